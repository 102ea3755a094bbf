#pragma once

#include "App/state/IdleTime.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QProcessEnvironment>

#include <chrono>

namespace sorvane {

// The desktop's idle time. On Wayland the session bus: GNOME Mutter's idle
// monitor, then the freedesktop screen saver (KDE Plasma answers it); never the
// X screen-saver extension, which under XWayland sees X11 input alone and would
// call a typing user idle. On X11 the screen-saver extension. Elsewhere unknown.
class SystemIdleTime final : public IdleTime {
  public:
    enum class Reader { sessionBus, xScreenSaver, none };

    // Each call on the bus waits at most this long.
    static constexpr std::chrono::milliseconds busTimeout{250};

    // Which reader the session given by these variables allows.
    static Reader choose(const QProcessEnvironment& environment);

    // Each reader on the bus waits its own time-out, so that a test can let a
    // silent Mutter time out and still give the screen saver time to answer.
    explicit SystemIdleTime(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                            std::chrono::milliseconds mutterTimeout = busTimeout,
                            std::chrono::milliseconds screenSaverTimeout = busTimeout);

    double idleSeconds() override;
    Reader reader() const { return reader_; }

    // Mutter's GetIdletime on `bus`: milliseconds as an unsigned 64-bit number.
    // NaN for an error, any other reply type, or no answer within `timeout`.
    static double mutterIdleSeconds(const QDBusConnection& bus,
                                    std::chrono::milliseconds timeout = busTimeout);

    // org.freedesktop.ScreenSaver's GetSessionIdleTime on `bus`: milliseconds as
    // an unsigned 32-bit number, at /org/freedesktop/ScreenSaver, else at
    // /ScreenSaver when the service answered that the first object or method is
    // not there. NaN for any other error or reply type, or no answer in time.
    static double screenSaverIdleSeconds(const QDBusConnection& bus,
                                         std::chrono::milliseconds timeout = busTimeout);

  private:
    Reader reader_;
    QByteArray display_;
    // The session bus the environment names; not connected when there is none.
    QDBusConnection bus_;
    std::chrono::milliseconds mutterTimeout_;
    std::chrono::milliseconds screenSaverTimeout_;
};

} // namespace sorvane
