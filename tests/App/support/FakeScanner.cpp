/*
 * Fake scanner whose settings the test changes from its thread while run executes on the model's
 * worker; one mutex guards all state and no callback is called while it is held. run records the
 * call, streams the items, may wait at the hold, then throws the set failure or returns the set
 * result. discover and progress reach the latest scan's callbacks, which run saves.
 */
#include "support/FakeScanner.h"

#include "Core/base/ScanCancellation.h"

#include <stdexcept>

namespace sorvane::test {

void FakeScanner::setItems(std::vector<StorageItem> items) {
    const std::lock_guard lock(mutex_);
    items_ = std::move(items);
}

void FakeScanner::setResult(ScanResult result) {
    const std::lock_guard lock(mutex_);
    result_ = std::move(result);
}

void FakeScanner::failWith(std::string message) {
    const std::lock_guard lock(mutex_);
    failure_ = std::move(message);
}

void FakeScanner::hold() {
    const std::lock_guard lock(mutex_);
    holding_ = true;
}

void FakeScanner::release() {
    const std::lock_guard lock(mutex_);
    holding_ = false;
    // Wakes a held run at once instead of at its next 2 ms poll.
    changed_.notify_all();
}

bool FakeScanner::waitUntilHeld(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return waiting_; });
}

void FakeScanner::discover(const StorageItem& item) {
    Scanner::ScanDiscovered discovered;
    {
        const std::lock_guard lock(mutex_);
        // Copied under the lock and called after it, so a callback that reaches back into this
        // scanner does not block on the mutex.
        discovered = discovered_;
    }
    // Before any scan has run there is no callback and nothing happens.
    if (discovered) discovered(item);
}

void FakeScanner::progress(const std::string& message) {
    Scanner::ScanProgress progress;
    {
        const std::lock_guard lock(mutex_);
        progress = progress_;
    }
    if (progress) progress(message);
}

std::vector<FakeScanner::Call> FakeScanner::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

std::function<ScanResult(Scanner::ScanRequest)> FakeScanner::function() {
    // Captures this, so the scanner must outlive every copy of the function.
    return [this](Scanner::ScanRequest request) { return run(request); };
}

ScanResult FakeScanner::run(const Scanner::ScanRequest& call) {
    std::vector<StorageItem> items;
    {
        const std::lock_guard lock(mutex_);
        // Only whether an auditor was given is recorded, not the auditor itself.
        calls_.push_back(Call{.configuration = call.configuration,
                              .devices = call.devices,
                              .cached = call.cached,
                              .changedPaths = call.changedPaths,
                              .audited = call.safetyAuditor != nullptr});
        progress_ = call.progress;
        discovered_ = call.discovered;
        // A copy, so items are streamed without the lock; setItems during a scan affects only
        // later scans.
        items = items_;
    }
    for (const auto& item : items)
        call.discovered(item);

    std::unique_lock lock(mutex_);
    // The hold stays on for every later scan until release().
    if (holding_) {
        waiting_ = true;
        changed_.notify_all();
        // A stop must end the wait: the model waits for its worker when it goes.
        while (holding_ && !call.cancellation.isCancelled())
            changed_.wait_for(lock, std::chrono::milliseconds(2));
        waiting_ = false;
    }
    // A failure from failWith is thrown after the hold and wins over the set result.
    if (failure_) throw std::runtime_error(*failure_);
    ScanResult result = result_;
    lock.unlock();
    // Like the scanner's loops: holds while paused, notices a stop.
    call.cancellation.checkpoint();
    // Stays true when the set result was already cancelled; otherwise true only if a stop is seen
    // after the checkpoint.
    result.cancelled = result.cancelled || call.cancellation.isCancelled();
    return result;
}

} // namespace sorvane::test
