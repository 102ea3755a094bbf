/*
 * Fake timers that tick only when a test fires them. Each timer is an Entry owned only by the
 * handle given to the caller and seen here through a weak pointer, so dropping the handle stops
 * the timer without any call back into this class.
 */
#include "support/FakeRepeatingTimers.h"

#include <algorithm>

namespace sorvane::test {

namespace {
class Handle final : public RepeatingTimers::Timer {
  public:
    // shared_ptr<void> still keeps the Entry alive and destroys it as an Entry while hiding its
    // type.
    explicit Handle(std::shared_ptr<void> entry) : entry_(std::move(entry)) {}

  private:
    std::shared_ptr<void> entry_;
};
} // namespace

std::unique_ptr<RepeatingTimers::Timer> FakeRepeatingTimers::repeat(std::chrono::milliseconds interval,
                                                                    std::function<void()> tick) {
    auto entry = std::make_shared<Entry>(Entry{interval, std::move(tick)});
    // Drops entries whose handles are gone, so the list keeps only live timers plus those stopped
    // since the last repeat.
    std::erase_if(entries_, [](const auto& weak) { return weak.expired(); });
    entries_.push_back(entry);
    return std::make_unique<Handle>(std::move(entry));
}

int FakeRepeatingTimers::fire(std::chrono::milliseconds interval) {
    // A tick may stop timers or start new ones; each timer running now ticks once.
    const auto snapshot = entries_;
    int ticked = 0;
    for (const auto& weak : snapshot) {
        const auto entry = weak.lock();
        // Skips timers stopped by an earlier tick and those of other intervals; intervals must
        // match exactly, so firing 500 ms leaves a 1000 ms timer alone.
        if (!entry || entry->interval != interval) continue;
        entry->tick();
        ++ticked;
    }
    return ticked;
}

int FakeRepeatingTimers::running(std::chrono::milliseconds interval) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const auto& weak) {
        const auto entry = weak.lock();
        return entry && entry->interval == interval;
    }));
}

} // namespace sorvane::test
