#pragma once

#include "App/state/RepeatingTimers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace sorvane::test {

// Timers that tick only when a test fires them.
class FakeRepeatingTimers final : public RepeatingTimers {
  public:
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds interval, std::function<void()> tick) override;

    // One tick of every running timer with this interval; how many ticked.
    int fire(std::chrono::milliseconds interval);
    // Running timers with this interval.
    int running(std::chrono::milliseconds interval) const;

  private:
    struct Entry {
        std::chrono::milliseconds interval;
        std::function<void()> tick;
    };
    std::vector<std::weak_ptr<Entry>> entries_;
};

} // namespace sorvane::test
