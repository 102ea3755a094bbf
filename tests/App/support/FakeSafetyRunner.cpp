/*
 * Fake safety-command runner: the test sets replies and the hold from its thread while the model's
 * worker calls run, all under one mutex, and the condition variable lets waitUntilHeld see a run
 * reach the hold.
 */
#include "support/FakeSafetyRunner.h"

namespace sorvane::test {

void FakeSafetyRunner::reply(const std::string& executable, std::string output) {
    const std::lock_guard lock(mutex_);
    // A second reply for the same executable replaces the first.
    replies_[executable] = std::move(output);
}

void FakeSafetyRunner::hold() {
    const std::lock_guard lock(mutex_);
    holding_ = true;
}

bool FakeSafetyRunner::waitUntilHeld(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // False when no run is at the hold within the timeout; waiting_ is cleared when a held run
    // ends, so one that has already finished is not seen.
    return changed_.wait_for(lock, timeout, [&] { return waiting_; });
}

std::vector<std::string> FakeSafetyRunner::executables() const {
    const std::lock_guard lock(mutex_);
    return executables_;
}

StorageSafetyCommandResult FakeSafetyRunner::run(const std::string& executable,
                                                 const std::vector<std::string>&, const CommandEnvironment&,
                                                 Date deadline, const ScanCancellation& cancellation) {
    std::unique_lock lock(mutex_);
    // Recorded before any answer, so held and unanswered runs are listed too.
    executables_.push_back(executable);
    // holding_ is never reset here, so every run after hold() waits.
    if (holding_) {
        waiting_ = true;
        changed_.notify_all();
        // The token has no way to wake us; its state is polled, up to the deadline.
        while (!cancellation.isCancelled() && std::chrono::system_clock::now() < deadline)
            changed_.wait_for(lock, std::chrono::milliseconds(2));
        waiting_ = false;
        // A held run fails with empty output whether it was stopped or reached the deadline.
        return {"", false, std::chrono::system_clock::now()};
    }
    const auto found = replies_.find(executable);
    if (found == replies_.end()) return {"", false, std::chrono::system_clock::now()};
    return {found->second, true, std::chrono::system_clock::now()};
}

} // namespace sorvane::test
