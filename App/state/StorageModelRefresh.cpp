// The 30-second tick: keeps the free-space text current, stops an automatic scan
// when the user returns or power goes, and starts one when the computer has been
// idle on external power long enough.

#include "App/state/StorageModel.h"
#include "Core/policy/RefreshPolicy.h"

#include <limits>

namespace sorvane {

void StorageModel::refreshTick() {
    readCapacity();
    refreshIfEligible();
}

void StorageModel::refreshIfEligible() {
    const auto powered = [this] { return services_.externallyPowered && services_.externallyPowered(); };
    const auto idleSeconds = [this] {
        return services_.idle ? services_.idle->idleSeconds() : std::numeric_limits<double>::quiet_NaN();
    };

    if (scheduledScan_ && scanning_) {
        // An unknown idle time is no proof of an absent user: the scan stops.
        if (!powered() || !(idleSeconds() >= RefreshPolicy::minimumIdleSeconds)) stopScan();
        return;
    }
    if (interactionPresented_ || !selected_.empty() || plan_) return;
    // The rule would refuse anyway; the desktop is not asked for nothing.
    if (!automaticRefresh_ || busy_) return;

    const OptionalDate reference = lastAttempt_ ? lastAttempt_ : lastScan_;
    if (RefreshPolicy::shouldRefresh(automaticRefresh_, busy_, powered(), idleSeconds(), reference,
                                     services_.now()))
        scan(true);
}

} // namespace sorvane
