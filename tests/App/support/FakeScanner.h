#pragma once

#include "App/state/ModelServices.h"
#include "Core/model/ScanResult.h"
#include "Core/model/StorageItem.h"
#include "Core/scan/ScanConfiguration.h"
#include "Core/simulators/SimulatorDevice.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace sorvane::test {

// Stands in for the scanner: streams the given items, optionally waits until
// released (or stopped), passes one checkpoint (held there while paused) and
// returns the given result, cancelled when stopped.
// Records what each scan was given. Thread-safe: scans run on the model's worker.
class FakeScanner {
  public:
    struct Call {
        ScanConfiguration configuration;
        std::optional<std::vector<SimulatorDevice>> devices;
        std::vector<StorageItem> cached;
        std::optional<std::unordered_set<std::string>> changedPaths;
        bool audited = false;
    };

    // Streamed through `discovered` at the start of every scan.
    void setItems(std::vector<StorageItem> items);
    // Returned by every scan; a stopped scan returns it with `cancelled` set.
    void setResult(ScanResult result);
    // Scans from now on throw std::runtime_error with this text where they
    // would return, after streaming and any hold.
    void failWith(std::string message);
    // Scans from now on wait after streaming until release() or a stop.
    void hold();
    void release();
    // Whether a scan reached the hold point within the time.
    bool waitUntilHeld(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Through the latest scan's callbacks, from the test's thread: more items
    // while it is held, progress at any time (also after it ended).
    void discover(const StorageItem& item);
    void progress(const std::string& message);

    std::vector<Call> calls() const;

    // The function to put into ModelServices::scanner; the scanner must outlive it.
    std::function<ScanResult(Scanner::ScanRequest)> function();

  private:
    ScanResult run(const Scanner::ScanRequest& call);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<StorageItem> items_;
    ScanResult result_;
    std::optional<std::string> failure_;
    bool holding_ = false;
    bool waiting_ = false;
    std::vector<Call> calls_;
    Scanner::ScanProgress progress_;
    Scanner::ScanDiscovered discovered_;
};

} // namespace sorvane::test
