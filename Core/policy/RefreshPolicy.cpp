#include "Core/policy/RefreshPolicy.h"

#include <chrono>

namespace sorvane::RefreshPolicy {

bool shouldRefresh(bool enabled, bool busy, bool externallyPowered, double idleSeconds,
                   std::optional<Date> lastScan, Date now) {
    if (!enabled || busy || !externallyPowered) return false;
    if (!(idleSeconds >= minimumIdleSeconds)) return false; // also refuses NaN
    if (!lastScan) return true;
    // A last scan dated after now means the clock stepped back (or the saved date is
    // wrong): waiting for that date could hold the refresh off for years.
    if (*lastScan > now) return true;
    // Integer ticks compare exactly at the boundary; the subtraction may overflow only
    // for dates centuries apart, which are long enough ago either way.
    using Ticks = Date::duration::rep;
    Ticks age = 0;
    if (__builtin_sub_overflow(now.time_since_epoch().count(), lastScan->time_since_epoch().count(), &age))
        return true;
    const auto interval = std::chrono::duration_cast<Date::duration>(
        std::chrono::seconds(static_cast<long long>(refreshIntervalSeconds)));
    return age >= interval.count();
}

} // namespace sorvane::RefreshPolicy
