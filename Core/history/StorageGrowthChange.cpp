/*
 * Turns one path's size change into per-day rates: interval() gives the seconds between the two
 * dates, and both rate methods pass their delta and that interval to perDay.
 */
#include "Core/history/StorageGrowthChange.h"

#include <chrono>
#include <cmath>

namespace sorvane {

namespace {

std::optional<double> perDay(std::int64_t delta, double interval) {
    // Also refuses a negative interval, which occurs when date is earlier than previousDate.
    if (!std::isfinite(interval) || !(interval >= StorageGrowthChange::minimumRateInterval))
        return std::nullopt;
    // Example: a delta of 86,400,000 bytes over 172,800 seconds is 500 bytes a second, times
    // 86,400 gives 43,200,000 a day.
    const double rate = static_cast<double>(delta) / interval * 86'400;
    if (!std::isfinite(rate)) return std::nullopt;
    return rate;
}

} // namespace

double StorageGrowthChange::interval() const {
    using Ticks = Date::duration::rep;
    const Ticks later = date.time_since_epoch().count();
    const Ticks earlier = previousDate.time_since_epoch().count();
    Ticks difference = 0;
    // Exact in integer ticks (a minute stays a minute); only dates centuries apart need doubles.
    if (!__builtin_sub_overflow(later, earlier, &difference))
        return std::chrono::duration<double>(Date::duration(difference)).count();
    return std::chrono::duration<double>(Date::duration(1)).count() *
           (static_cast<double>(later) - static_cast<double>(earlier));
}

std::optional<double> StorageGrowthChange::allocatedBytesPerDay() const {
    return perDay(allocatedDelta, interval());
}

std::optional<double> StorageGrowthChange::logicalBytesPerDay() const {
    return perDay(logicalDelta, interval());
}

} // namespace sorvane
