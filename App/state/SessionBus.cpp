#include "App/state/SessionBus.h"

#include <QByteArray>

#include <sys/stat.h>

namespace sorvane::SessionBus {

namespace {

const QString connectionName = QStringLiteral("sorvane-session-bus");
const char* const addressVariable = "DBUS_SESSION_BUS_ADDRESS";

bool isSocket(const QString& path) {
    struct stat status {};
    return ::stat(path.toLocal8Bit().constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

QString existingAddress(const QProcessEnvironment& environment) {
    const QString address = environment.value(QString::fromLatin1(addressVariable));
    if (!address.isEmpty() && !address.contains(QStringLiteral("autolaunch:"))) return address;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty() || !isSocket(runtime + QStringLiteral("/bus"))) return {};
    return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
}

QDBusConnection connection(const QProcessEnvironment& environment) {
    const QString address = existingAddress(environment);
    if (address.isEmpty()) return QDBusConnection(QString());
    return QDBusConnection::connectToBus(address, connectionName);
}

void refuseToStartOne(const QProcessEnvironment& environment) {
    if (!existingAddress(environment).isEmpty()) return;
    // An address of no known kind fails at once; Qt keeps that failed default
    // connection for the run, so nothing in the process tries again.
    const bool had = qEnvironmentVariableIsSet(addressVariable);
    const QByteArray previous = qgetenv(addressVariable);
    qputenv(addressVariable, "disabled:");
    QDBusConnection::sessionBus();
    if (had)
        qputenv(addressVariable, previous);
    else
        qunsetenv(addressVariable);
}

} // namespace sorvane::SessionBus
