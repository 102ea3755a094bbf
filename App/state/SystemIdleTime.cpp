#include "App/state/SystemIdleTime.h"

#include "App/state/SessionBus.h"
#include "App/state/XScreenSaverIdle.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <limits>

namespace sorvane {

namespace {
constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
}

SystemIdleTime::Reader SystemIdleTime::choose(const QProcessEnvironment& environment) {
    if (!environment.value("WAYLAND_DISPLAY").isEmpty() ||
        environment.value("XDG_SESSION_TYPE") == QLatin1String("wayland")) {
        return Reader::mutter;
    }
    if (!environment.value("DISPLAY").isEmpty()) return Reader::xScreenSaver;
    return Reader::none;
}

SystemIdleTime::SystemIdleTime(const QProcessEnvironment& environment)
    : reader_(choose(environment)), display_(environment.value("DISPLAY").toLocal8Bit()),
      bus_(reader_ == Reader::mutter ? SessionBus::connection(environment) : QDBusConnection(QString())) {}

double SystemIdleTime::idleSeconds() {
    switch (reader_) {
    case Reader::mutter:
        return mutterIdleSeconds(bus_);
    case Reader::xScreenSaver:
        return XScreenSaverIdle::seconds(display_.constData());
    case Reader::none:
        break;
    }
    return unknown;
}

double SystemIdleTime::mutterIdleSeconds(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
    if (!bus.isConnected()) return unknown;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                       "org.gnome.Mutter.IdleMonitor", "GetIdletime");
    // Blocks the caller (the main thread) for at most the time-out.
    QDBusMessage reply = QDBusConnection(bus).call(call, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return unknown;
    const QVariant& value = reply.arguments().constFirst();
    if (value.metaType() != QMetaType::fromType<qulonglong>()) return unknown;
    return static_cast<double>(value.toULongLong()) / 1000.0;
}

} // namespace sorvane
