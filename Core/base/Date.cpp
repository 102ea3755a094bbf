#include "Core/base/Date.h"

#include "Core/base/UserLocale.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unicode/calendar.h>

namespace sorvane {

using namespace std::chrono;

double secondsSinceReferenceDate(Date date) {
    const auto sinceUnix = duration_cast<duration<double>>(date.time_since_epoch()).count();
    return sinceUnix - referenceDateUnixSeconds;
}

std::optional<Date> dateFromReferenceSeconds(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double sinceUnix = seconds + referenceDateUnixSeconds;
    // The clock counts nanoseconds in 64 bits: about ±292 years around 1970. A fraction
    // after the last whole second may round up to the next one in a double.
    constexpr double limit = static_cast<double>(dateLimitSeconds + 1);
    if (!(sinceUnix <= limit && sinceUnix >= -limit)) return std::nullopt;
    const auto ticks = duration_cast<system_clock::duration>(duration<double>(sinceUnix));
    return Date(ticks);
}

Date daysBefore(Date date, std::int64_t days) {
    const auto fallback = [&] {
        const auto shift = std::clamp<std::int64_t>(days, -100'000, 100'000);
        return date - hours(24 * shift);
    };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(userLocale(), status));
    if (U_FAILURE(status) || !calendar) return fallback();
    calendar->setTime(static_cast<UDate>(duration_cast<milliseconds>(date.time_since_epoch()).count()),
                      status);
    // Beyond about 270 years a Date cannot hold the result anyway.
    calendar->add(UCAL_DATE, -static_cast<std::int32_t>(std::clamp<std::int64_t>(days, -100'000, 100'000)),
                  status);
    const UDate shifted = calendar->getTime(status);
    if (U_FAILURE(status)) return fallback();
    // The calendar counts whole milliseconds in a double; the part below them is kept aside.
    const auto remainder = date.time_since_epoch() - duration_cast<milliseconds>(date.time_since_epoch());
    return Date(milliseconds(std::llround(shifted)) + remainder);
}

} // namespace sorvane
