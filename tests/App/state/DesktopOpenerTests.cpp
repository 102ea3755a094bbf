/*
 * Tests DesktopOpener against a shell script named xdg-open placed first on a constructed PATH.
 * The script records its arguments, the session bus address it received and how many of its open
 * descriptors name "held", then exits with a chosen status. It writes the record to a .part file
 * and renames it, so a polling test sees either nothing or the whole text. The cases cover how
 * folders and pages are passed, which bus reaches the child, failure reporting, and refusal in
 * another user's home or without an opener.
 */
#include "App/state/DesktopOpener.h"
#include "support/TempDir.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace sorvane;
using test::TempDir;

namespace {

// A stand-in opener: writes what it was given, then ends with `status`.
std::string standIn(const TempDir& dir, int status) {
    const std::string record = dir / "record";
    const std::string program =
        dir.writeFile("bin/xdg-open", "#!/bin/sh\n{ printf 'args=%s|' \"$@\"; echo\n"
                                      "  echo \"bus=${DBUS_SESSION_BUS_ADDRESS-unset}\"\n"
                                      "  echo \"held=$(ls -l /proc/$$/fd | grep -c held)\"\n"
                                      "} > '" +
                                          record + ".part'\nmv '" + record + ".part' '" + record +
                                          "'\nexit " + std::to_string(status) + "\n");
    // Owner read and execute only, so the script can run when found on PATH.
    QFile::setPermissions(QString::fromStdString(program), QFile::ReadOwner | QFile::ExeOwner);
    return record;
}

// The environment starts empty. PATH falls back to system folders for printf, ls and mv, and a
// null bus leaves the variable unset.
QProcessEnvironment environmentWith(const TempDir& dir, const QString& bus) {
    QProcessEnvironment environment;
    environment.insert("PATH", QString::fromStdString(dir / "bin") + ":/usr/bin:/bin");
    environment.insert("HOME", QString::fromStdString(dir.path()));
    if (!bus.isNull()) environment.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    return environment;
}

} // namespace

class DesktopOpenerTests : public QObject {
    Q_OBJECT

  private slots:
    void theOpenerCannotStartABus_data() {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("given");
        // A real bus address passes unchanged, while none or autolaunch: becomes disabled:, so the
        // child cannot start a bus of its own.
        QTest::newRow("the user's bus") << "unix:path=/run/user/1000/bus"
                                        << "unix:path=/run/user/1000/bus";
        QTest::newRow("no bus") << QString() << "disabled:";
        QTest::newRow("a bus to be started") << "autolaunch:"
                                             << "disabled:";
    }

    // The folder goes as its path, the environment is the user's but for a
    // bus that cannot be started, and no descriptor of Sorvane's goes along.
    void theOpenerCannotStartABus() {
        QFETCH(QString, bus);
        QFETCH(QString, given);
        TempDir dir;
        const std::string record = standIn(dir, 0);
        // Left open across exec, as a lock of Sorvane's might be.
        const int held = ::open((dir / "held").c_str(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(held >= 0);
        const auto closing = qScopeGuard([held] { ::close(held); });
        DesktopOpener opener(false, environmentWith(dir, bus));
        bool failed = false;
        // printf writes one '|' per argument, so a single '|' proves the path with its space and
        // leading-dash part arrived as one argument.
        QVERIFY(opener.open(QUrl::fromLocalFile("/home/dev/a b/-x"), [&failed] { failed = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(!test::contentOf(record).empty(), 30'000);
        QCOMPARE(QString::fromStdString(test::contentOf(record)),
                 "args=/home/dev/a b/-x|\nbus=" + given + "\nheld=0\n");
        QVERIFY(!failed);
    }

    void aPageGoesAsItsAddress() {
        TempDir dir;
        const std::string record = standIn(dir, 0);
        DesktopOpener opener(false, environmentWith(dir, QString()));
        // The quotes in the query reach the script percent-encoded as %22, within a single
        // argument.
        QVERIFY(opener.open(QUrl("https://sorvane.example/r?a=1&b=\"2\"")));
        QTRY_VERIFY_WITH_TIMEOUT(!test::contentOf(record).empty(), 30'000);
        QVERIFY(test::contentOf(record).starts_with("args=https://sorvane.example/r?a=1&b=%222%22|\n"));
    }

    // xdg-open ends with a failure when nothing on the desktop opens the target.
    void anOpenerThatFailsIsTold() {
        TempDir dir;
        const std::string record = standIn(dir, 3);
        DesktopOpener opener(false, environmentWith(dir, QString()));
        bool failed = false;
        QVERIFY(opener.open(QUrl::fromLocalFile("/home/dev"), [&failed] { failed = true; }));
        // Exit status 3 triggers the failure callback, and the written record shows the script
        // really ran.
        QTRY_VERIFY_WITH_TIMEOUT(failed, 30'000);
        QVERIFY(!test::contentOf(record).empty());
    }

    void nothingStartsInAnotherUsersHomeOrWithoutAnOpener() {
        TempDir dir;
        const std::string record = standIn(dir, 0);
        // true marks another user's home, where open refuses and returns false.
        DesktopOpener others(true, environmentWith(dir, QString()));
        QVERIFY(others.inAnotherUsersHome());
        QVERIFY(!others.open(QUrl::fromLocalFile("/home/dev")));
        QProcessEnvironment noOpener = environmentWith(dir, QString());
        // PATH holds only a missing folder, so no opener is found and open returns false.
        noOpener.insert("PATH", QString::fromStdString(dir / "nowhere"));
        QVERIFY(!DesktopOpener(false, noOpener).open(QUrl::fromLocalFile("/home/dev")));
        // A stand-in started by mistake would have written by now many times over.
        QTest::qWait(200);
        QCOMPARE(test::contentOf(record), std::string());
    }
};

QTEST_GUILESS_MAIN(DesktopOpenerTests)
#include "DesktopOpenerTests.moc"
