#include "App/state/ScanArrivals.h"

#include <utility>

namespace sorvane {

void ScanArrivals::add(const StorageItem& item) {
    // Copied outside the lock: only the move into the list is guarded.
    StorageItem copy = item;
    const std::lock_guard guard(lock_);
    items_.push_back(std::move(copy));
}

std::vector<StorageItem> ScanArrivals::take() {
    std::vector<StorageItem> taken;
    const std::lock_guard guard(lock_);
    taken.swap(items_);
    return taken;
}

} // namespace sorvane
