/*
 * Reports how long the user has been idle, in seconds, or NaN when it cannot tell. The reader is
 * chosen once, from the environment, at construction. Wayland sessions ask the session bus, first
 * the Mutter idle monitor and then the freedesktop screen saver. X sessions ask the X screen saver
 * through the DISPLAY value, and any other session is always unknown.
 */
#include "App/state/SystemIdleTime.h"

#include "App/state/SessionBus.h"
#include "App/state/XScreenSaverIdle.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <cmath>
#include <limits>

namespace sorvane {

namespace {

// Any comparison with NaN is false, so a test such as idle >= threshold fails when the idle time
// is unknown.
constexpr double unknown = std::numeric_limits<double>::quiet_NaN();

// Blocks the caller (the main thread) for at most the time-out. Never starts a
// service that is not running: the tick asks every 30 seconds.
QDBusMessage ask(const QDBusConnection& bus, const char* service, const char* path, const char* interface,
                 const char* method, std::chrono::milliseconds timeout) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setAutoStartService(false);
    return QDBusConnection(bus).call(call, QDBus::Block, static_cast<int>(timeout.count()));
}

// Milliseconds in the one argument of `reply`, when it has exactly type T.
template <class T> double secondsIn(const QDBusMessage& reply) {
    // An error reply, a time-out, or a reply with zero or several arguments all give unknown
    // rather than a guess.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return unknown;
    const QVariant& value = reply.arguments().constFirst();
    // The type must match exactly: GetIdletime is read as qulonglong and GetSessionIdleTime as
    // uint, with no conversion tried. For example, 90000 ms becomes 90.0 seconds.
    if (value.metaType() != QMetaType::fromType<T>()) return unknown;
    return static_cast<double>(value.value<T>()) / 1000.0;
}

} // namespace

SystemIdleTime::Reader SystemIdleTime::choose(const QProcessEnvironment& environment) {
    // Either variable marks a Wayland session, and it takes the session bus even when DISPLAY is
    // also set.
    if (!environment.value("WAYLAND_DISPLAY").isEmpty() ||
        environment.value("XDG_SESSION_TYPE") == QLatin1String("wayland")) {
        return Reader::sessionBus;
    }
    if (!environment.value("DISPLAY").isEmpty()) return Reader::xScreenSaver;
    return Reader::none;
}

SystemIdleTime::SystemIdleTime(const QProcessEnvironment& environment,
                               std::chrono::milliseconds mutterTimeout,
                               std::chrono::milliseconds screenSaverTimeout)
    : reader_(choose(environment)), display_(environment.value("DISPLAY").toLocal8Bit()),
      bus_(reader_ == Reader::sessionBus ? SessionBus::connection(environment) : QDBusConnection(QString())),
      mutterTimeout_(mutterTimeout), screenSaverTimeout_(screenSaverTimeout) {}

double SystemIdleTime::idleSeconds() {
    switch (reader_) {
    case Reader::sessionBus: {
        const double seconds = mutterIdleSeconds(bus_, mutterTimeout_);
        // NaN from Mutter, whether it is absent or did not answer, falls back to the screen saver,
        // so one reading can block for both time-outs in turn.
        return std::isnan(seconds) ? screenSaverIdleSeconds(bus_, screenSaverTimeout_) : seconds;
    }
    case Reader::xScreenSaver:
        return XScreenSaverIdle::seconds(display_.constData());
    case Reader::none:
        break;
    }
    return unknown;
}

double SystemIdleTime::mutterIdleSeconds(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
    if (!bus.isConnected()) return unknown;
    return secondsIn<qulonglong>(ask(bus, "org.gnome.Mutter.IdleMonitor",
                                     "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor",
                                     "GetIdletime", timeout));
}

double SystemIdleTime::screenSaverIdleSeconds(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
    if (!bus.isConnected()) return unknown;
    const char* const service = "org.freedesktop.ScreenSaver";
    QDBusMessage reply =
        ask(bus, service, "/org/freedesktop/ScreenSaver", service, "GetSessionIdleTime", timeout);
    // Older desktops serve it at /ScreenSaver only; a second call only after a
    // prompt "not here", never after a time-out.
    const QString error = reply.errorName();
    if (reply.type() == QDBusMessage::ErrorMessage &&
        (error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
         error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")))
        reply = ask(bus, service, "/ScreenSaver", service, "GetSessionIdleTime", timeout);
    // The second reply, if one was made, is judged the same way; another error or a time-out gives
    // unknown.
    return secondsIn<uint>(reply);
}

} // namespace sorvane
