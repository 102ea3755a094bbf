#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace sorvane {

// How the model schedules its repeating main-thread work (the refresh tick, the
// arrival poll), so tests can fire a tick instead of waiting for it.
class RepeatingTimers {
  public:
    // Destroying a timer stops it: no tick runs afterwards.
    class Timer {
      public:
        virtual ~Timer() = default;
    };

    virtual ~RepeatingTimers() = default;

    // Calls `tick` on the calling (main) thread every `interval`.
    virtual std::unique_ptr<Timer> repeat(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
};

// Qt timers on the main event loop, precise to the millisecond (no coarse
// grouping), and firing while menus and modal dialogs run their own loops.
class SystemRepeatingTimers final : public RepeatingTimers {
  public:
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds interval, std::function<void()> tick) override;
};

} // namespace sorvane
