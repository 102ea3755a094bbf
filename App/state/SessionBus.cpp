#include "App/state/SessionBus.h"

#include <QByteArray>

#include <sys/stat.h>

#include <utility>

namespace sorvane::SessionBus {

namespace {

const QString connectionName = QStringLiteral("sorvane-session-bus");
const char* const addressVariable = "DBUS_SESSION_BUS_ADDRESS";
// libdbus and GIO start a bus only when the address is missing or says
// "autolaunch:"; one of no known kind fails at once, and neither then looks
// for $XDG_RUNTIME_DIR/bus.
const char* const noAddress = "disabled:";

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

QProcessEnvironment withoutAutolaunch(const QProcessEnvironment& environment) {
    if (!existingAddress(environment).isEmpty()) return environment;
    QProcessEnvironment result = environment;
    result.insert(QString::fromLatin1(addressVariable), QString::fromLatin1(noAddress));
    return result;
}

StartupGuard::StartupGuard(const QProcessEnvironment& environment) {
    if (!existingAddress(environment).isEmpty()) return;
    // NO_AT_BRIDGE keeps GTK's accessibility bridge from looking for a bus.
    for (const auto& [name, value] : {std::pair<const char*, const char*>{addressVariable, noAddress},
                                      std::pair<const char*, const char*>{"NO_AT_BRIDGE", "1"}}) {
        saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, value);
    }
}

StartupGuard::~StartupGuard() {
    end();
}

void StartupGuard::end() {
    if (saved_.empty()) return;
    // Qt keeps this failed default connection for the run, and libdbus the
    // address it first read, so nothing in the process tries again.
    QDBusConnection::sessionBus();
    for (const Saved& variable : saved_) {
        if (variable.had)
            qputenv(variable.name.constData(), variable.value);
        else
            qunsetenv(variable.name.constData());
    }
    saved_.clear();
}

} // namespace sorvane::SessionBus
