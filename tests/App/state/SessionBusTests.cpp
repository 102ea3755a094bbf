#include "App/state/SessionBus.h"
#include "support/TempDir.h"

#include <QLocalServer>
#include <QTest>

using namespace sorvane;
using test::TempDir;

class SessionBusTests : public QObject {
    Q_OBJECT

  private slots:
    void onlyABusThatIsThereIsUsed() {
        TempDir dir;
        const QString withSocket = QString::fromStdString(dir.makeDir("socket"));
        QLocalServer bus;
        QVERIFY(bus.listen(withSocket + "/bus"));
        const QString withFile = QString::fromStdString(dir.makeDir("file"));
        dir.writeFile("file/bus", "");
        const QString empty = QString::fromStdString(dir.makeDir("empty"));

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
            QVERIFY2(SessionBus::existingAddress(environment) == c.expected, c.name);
        }
        QVERIFY(!SessionBus::connection(QProcessEnvironment()).isConnected());
    }
};

QTEST_GUILESS_MAIN(SessionBusTests)
#include "SessionBusTests.moc"
