#include "Core/policy/LowSpacePolicy.h"

#include <chrono>

namespace sorvane::LowSpacePolicy {

State evaluate(bool enabled, const std::optional<StorageCapacityObservation>& observation, Date now) {
    if (!enabled) return State::disabled;
    if (!observation) return State::unknown;
    if (observation->availableBytes < 0) return State::unknown;
    if (observation->totalBytes <= 0 || observation->totalBytes < observation->availableBytes)
        return State::unknown;
    // A Date counts whole clock ticks, so both dates are finite. Ticks compare
    // exactly at the one-minute boundary; a difference too large to hold is stale.
    using Ticks = Date::duration::rep;
    Ticks age = 0;
    if (__builtin_sub_overflow(now.time_since_epoch().count(), observation->date.time_since_epoch().count(),
                               &age))
        return State::unknown;
    const auto maximumAge = std::chrono::duration_cast<Date::duration>(
        std::chrono::seconds(static_cast<long long>(maximumAgeSeconds)));
    if (age < 0 || age > maximumAge.count()) return State::unknown;
    return observation->availableBytes < thresholdBytes ? State::low : State::sufficient;
}

} // namespace sorvane::LowSpacePolicy
