#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace sorvane {

// The stop-and-pause token of one long-running operation, shared by the thread
// that stops or pauses it and the loops that pass its checkpoints. Stopping is final.
class ScanCancellation final {
  public:
    ScanCancellation() = default;
    ScanCancellation(const ScanCancellation&) = delete;
    ScanCancellation& operator=(const ScanCancellation&) = delete;

    void cancel();
    void setPaused(bool paused);
    bool isCancelled() const;
    // Holds while paused (re-testing at least every 0.25 s); true to go on, false
    // once stopped. Every 256th checkpoint of a running token yields for 3 ms.
    bool checkpoint();

    std::int64_t checks() const;

    // What the periodic yield does. Tests and the benchmark swap it (nullptr: no
    // yield) to count or remove the pause; production never touches it.
    using YieldFunction = void (*)(std::chrono::microseconds);
    static void setYieldForTesting(YieldFunction yield);
    static void defaultYield(std::chrono::microseconds duration);

    static constexpr std::int64_t yieldInterval = 256;
    static constexpr std::chrono::microseconds yieldDuration{3000};
    static constexpr std::chrono::milliseconds pauseRecheck{250};

  private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    bool stopped_ = false;
    bool paused_ = false;
    std::int64_t checks_ = 0;
};

using ScanCancellationRef = std::shared_ptr<ScanCancellation>;

} // namespace sorvane
