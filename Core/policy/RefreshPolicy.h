#pragma once

#include "Core/base/Date.h"

#include <optional>

namespace sorvane::RefreshPolicy {

inline constexpr double minimumIdleSeconds = 120;
inline constexpr double refreshIntervalSeconds = 21'600;

// Whether an automatic scan may start now: switched on, nothing else running,
// on external power, the user idle for at least two minutes, and no scan in the
// last six hours. A last scan dated after `now` counts as due.
bool shouldRefresh(bool enabled, bool busy, bool externallyPowered, double idleSeconds,
                   std::optional<Date> lastScan, Date now);

} // namespace sorvane::RefreshPolicy
