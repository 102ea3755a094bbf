#include "App/state/StorageModel.h"

namespace sorvane {

void StorageModel::refreshTick() {
    readCapacity();
    refreshIfEligible();
}

// Automatic scans are not started yet; the tick keeps the free-space text current.
void StorageModel::refreshIfEligible() {}

} // namespace sorvane
