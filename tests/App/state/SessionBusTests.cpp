/*
 * Tests SessionBus, which finds an existing session-bus address from an environment and, through
 * StartupGuard, changes the process environment while the application starts. existingAddress
 * takes DBUS_SESSION_BUS_ADDRESS unless it is an autolaunch address. Otherwise it takes a socket
 * named bus in XDG_RUNTIME_DIR, and otherwise nothing. The guard test sets variables with qputenv,
 * checks them while a guard is alive, calls end(), and finally restores the runner's own values.
 */
#include "App/state/SessionBus.h"
#include "support/TempDir.h"

#include <QLocalServer>
#include <QTest>

#include <optional>

using namespace sorvane;
using test::TempDir;

class SessionBusTests : public QObject {
    Q_OBJECT

  private slots:
    void onlyABusThatIsThereIsUsed() {
        TempDir dir;
        const QString withSocket = QString::fromStdString(dir.makeDir("socket"));
        QLocalServer bus;
        // A listening QLocalServer leaves a real socket file, unlike the plain file written to the
        // second folder.
        QVERIFY(bus.listen(withSocket + "/bus"));
        const QString withFile = QString::fromStdString(dir.makeDir("file"));
        dir.writeFile("file/bus", "");
        const QString empty = QString::fromStdString(dir.makeDir("empty"));

        // The variable wins even when the runtime folder holds a socket. An autolaunch address is
        // passed over for the runtime socket, and without one the result is a default QString.
        const struct {
            const char* name;
            QString address;
            QString runtime;
            QString expected;
        } cases[] = {
            {"address variable", "unix:path=/run/user/1000/bus", withSocket, "unix:path=/run/user/1000/bus"},
            {"runtime socket", {}, withSocket, "unix:path=" + withSocket + "/bus"},
            {"a plain file is no bus", {}, withFile, {}},
            {"no bus in the runtime folder", {}, empty, {}},
            {"nothing", {}, {}, {}},
            {"an address that would start one", "autolaunch:", withSocket,
             "unix:path=" + withSocket + "/bus"},
            {"only an address that would start one", "autolaunch:", empty, {}},
        };
        for (const auto& c : cases) {
            QProcessEnvironment environment;
            if (!c.address.isNull()) environment.insert("DBUS_SESSION_BUS_ADDRESS", c.address);
            if (!c.runtime.isNull()) environment.insert("XDG_RUNTIME_DIR", c.runtime);
            // Each case gets a fresh environment holding only the variables its row sets.
            QVERIFY2(SessionBus::existingAddress(environment) == c.expected, c.name);
        }
        // An empty environment yields a connection that is not connected.
        QVERIFY(!SessionBus::connection(QProcessEnvironment()).isConnected());
    }

    // While the application object is built, the process's own D-Bus code
    // (libdbus, GIO, GTK's accessibility bridge) finds an address that refuses
    // at once; then the commands Sorvane runs get the user's variables back.
    void withoutABusTheStartRefusesOneAndTheEnvironmentComesBack() {
        TempDir dir;
        const QByteArray noBus = QByteArray::fromStdString(dir.makeDir("empty"));
        const QByteArray withBus = QByteArray::fromStdString(dir.makeDir("socket"));
        QLocalServer bus;
        QVERIFY(bus.listen(QString::fromUtf8(withBus) + "/bus"));
        const QProcessEnvironment original = QProcessEnvironment::systemEnvironment();

        // With no usable bus, the guard must set an address that is not autolaunch and set
        // NO_AT_BRIDGE to 1. With a bus present it must change neither.
        const struct {
            const char* name;
            QByteArray runtime;
            std::optional<QByteArray> address, bridge;
            bool refused;
        } cases[] = {
            {"nothing set", noBus, {}, {}, true},
            {"an address that would start one", noBus, "autolaunch:", "0", true},
            {"a bus that is there", withBus, {}, {}, false},
        };
        // An empty optional unsets the variable, so "nothing set" really means absent, not empty.
        const auto put = [](const char* name, const std::optional<QByteArray>& value) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        };
        for (const auto& c : cases) {
            put("XDG_RUNTIME_DIR", c.runtime);
            put("DBUS_SESSION_BUS_ADDRESS", c.address);
            put("NO_AT_BRIDGE", c.bridge);
            // Snapshot taken after the row's variables are set and before the guard, to compare
            // against once end() has run.
            const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
            SessionBus::StartupGuard guard;
            const QByteArray during = qgetenv("DBUS_SESSION_BUS_ADDRESS");
            QVERIFY2(c.refused == (!during.isEmpty() && !during.contains("autolaunch:")), c.name);
            QVERIFY2(c.refused == (qgetenv("NO_AT_BRIDGE") == "1"), c.name);
            guard.end();
            // end() must bring back every variable exactly, including ones the guard set or unset.
            QVERIFY2(QProcessEnvironment::systemEnvironment() == before, c.name);
        }
        // Only the guard's variables were changed; the process must still not have connected to a
        // session bus.
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        // Puts back the runner's three variables, or unsets those it never had, so later tests see
        // the original environment.
        for (const char* name : {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "NO_AT_BRIDGE"})
            put(name,
                original.contains(name) ? std::optional(original.value(name).toLocal8Bit()) : std::nullopt);
    }
};

QTEST_GUILESS_MAIN(SessionBusTests)
#include "SessionBusTests.moc"
