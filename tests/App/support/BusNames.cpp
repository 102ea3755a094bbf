#include "support/BusNames.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

namespace sorvane::test {

bool releaseBusName(const QString& connection, const QString& service) {
    {
        QDBusConnection owner(connection);
        if (owner.isConnected()) owner.unregisterService(service);
    }
    QDBusConnection::disconnectFromBus(connection);
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) return false;
    const QDeadlineTimer deadline(5'000);
    while (bus->isServiceRegistered(service)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace sorvane::test
