/*
 * Two helpers around the session bus: one gives up a name and polls the bus until the name is
 * free, the other keeps asking for a named connection until it connects, no bus is set in the
 * environment, or time runs out. Both sleep between checks on the calling thread, so they block it
 * for as long as they wait.
 */
#include "support/BusNames.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QThread>

namespace sorvane::test {

bool releaseBusName(const QString& connection, const QString& service) {
    {
        // The inner scope ends this handle before disconnectFromBus closes the connection by its
        // name.
        QDBusConnection owner(connection);
        if (owner.isConnected()) owner.unregisterService(service);
    }
    QDBusConnection::disconnectFromBus(connection);
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // Without the bus's own interface there is no way to ask about the name, so this counts as
    // still owned.
    if (!bus) return false;
    const QDeadlineTimer deadline(5'000);
    // The release is not seen at once, so the name is checked every 10 ms for up to 5 seconds.
    while (bus->isServiceRegistered(service)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

QDBusConnection connectToSessionBus(const QString& name, std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    while (true) {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        // On a deadline that has passed, the caller gets back the connection that is not
        // connected.
        if (bus.isConnected() || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
            deadline.hasExpired())
            return bus;
        qWarning("session bus refused \"%s\": %s; asking again", qPrintable(name),
                 qPrintable(bus.lastError().message()));
        // Qt keeps a failed connection under its name until it is let go.
        QDBusConnection::disconnectFromBus(name);
        QThread::msleep(100);
    }
}

} // namespace sorvane::test
