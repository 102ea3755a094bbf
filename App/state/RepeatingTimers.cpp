/*
 * Backs RepeatingTimers with one owned QTimer per request, started at once and stopped when its
 * QtTimer is destroyed.
 */
#include "App/state/RepeatingTimers.h"

#include <QTimer>

namespace sorvane {

namespace {

class QtTimer final : public RepeatingTimers::Timer {
  public:
    QtTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(interval);
        // The timer is the connection's context object, so destroying it drops the connection and
        // no tick runs afterwards.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
        timer_.start();
    }

  private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<RepeatingTimers::Timer> SystemRepeatingTimers::repeat(std::chrono::milliseconds interval,
                                                                      std::function<void()> tick) {
    return std::make_unique<QtTimer>(interval, std::move(tick));
}

} // namespace sorvane
