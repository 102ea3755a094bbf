#include "Core/base/Date.h"

#include <cmath>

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

} // namespace sorvane
