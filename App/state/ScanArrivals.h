#pragma once

#include "Core/model/StorageItem.h"

#include <mutex>
#include <vector>

namespace sorvane {

// Carries found items from the scan thread to the main thread, one buffer per
// scan. The lock is held only to append one item or to swap the list, so the
// scan never waits for the window.
class ScanArrivals {
  public:
    // Scan thread.
    void add(const StorageItem& item);
    // Main thread: everything added since the last take, in arrival order.
    std::vector<StorageItem> take();

  private:
    std::mutex lock_;
    std::vector<StorageItem> items_;
};

} // namespace sorvane
