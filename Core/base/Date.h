#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace sorvane {

using Date = std::chrono::system_clock::time_point;

// Persisted dates are seconds since 2001-01-01 00:00:00 UTC.
inline constexpr double referenceDateUnixSeconds = 978307200.0;

double secondsSinceReferenceDate(Date date);

// Whole seconds around 1970 that a Date can hold with room for a fraction: every
// date the file walks keep must also be readable back from JSON.
inline constexpr std::int64_t dateLimitSeconds =
    std::numeric_limits<Date::rep>::max() / (Date::period::den / Date::period::num) - 1;

// The same local time `days` calendar days earlier, in the user's calendar and the
// process's time zone (so a day across a clock change is 23 or 25 hours).
Date daysBefore(Date date, std::int64_t days);

// Nothing for a value that is not finite or lies outside what the clock can hold.
std::optional<Date> dateFromReferenceSeconds(double seconds);

} // namespace sorvane
