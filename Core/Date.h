#pragma once

#include <chrono>
#include <optional>

namespace sorvane {

using Date = std::chrono::system_clock::time_point;

// Persisted dates are seconds since 2001-01-01 00:00:00 UTC.
inline constexpr double referenceDateUnixSeconds = 978307200.0;

double secondsSinceReferenceDate(Date date);

// Nothing for a value that is not finite or lies outside what the clock can hold.
std::optional<Date> dateFromReferenceSeconds(double seconds);

} // namespace sorvane
