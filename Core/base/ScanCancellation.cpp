/*
 * A stop-and-pause token built on one mutex. cancel and setPaused change their flag and wake any
 * waiting checkpoints. A checkpoint counts every pass and holds while paused. It calls a
 * process-wide yield function outside the lock.
 */
#include "Core/base/ScanCancellation.h"

#include <atomic>
#include <thread>

namespace sorvane {

namespace {

// Every token shares this pointer, so setYieldForTesting changes them all.
std::atomic<ScanCancellation::YieldFunction> currentYield{&ScanCancellation::defaultYield};

} // namespace

void ScanCancellation::defaultYield(std::chrono::microseconds duration) {
    std::this_thread::sleep_for(duration);
}

void ScanCancellation::setYieldForTesting(YieldFunction yield) {
    currentYield.store(yield);
}

void ScanCancellation::cancel() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    condition_.notify_all();
}

void ScanCancellation::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
    condition_.notify_all();
}

bool ScanCancellation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::int64_t ScanCancellation::checks() const {
    std::lock_guard lock(mutex_);
    return checks_;
}

bool ScanCancellation::checkpoint() {
    bool stopped;
    std::int64_t checks;
    {
        std::unique_lock lock(mutex_);
        if (paused_) {
            while (!stopped_) {
                // The timed wait ends the hold on notify or after 250 ms. The loop ends once
                // unpaused or stopped.
                condition_.wait_for(lock, pauseRecheck);
                if (!paused_) break;
            }
        }
        checks = ++checks_;
        stopped = stopped_;
    }
    // The yield runs after the lock is released, so cancel does not wait on it. Checks 256 and 512
    // yield, and a null function skips the yield.
    if (!stopped && checks % yieldInterval == 0) {
        if (const auto yield = currentYield.load(std::memory_order_relaxed)) yield(yieldDuration);
    }
    return !stopped;
}

} // namespace sorvane
