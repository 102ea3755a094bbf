#include "App/state/SingleInstance.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace sorvane;
using test::TempDir;
using test::XServer;

namespace {

// The application itself, started as a user would, in a home of its own.
class Start {
  public:
    explicit Start(const TempDir& dir) : dir_(dir) {}

    QProcessEnvironment environment() const {
        QProcessEnvironment result = QProcessEnvironment::systemEnvironment();
        result.insert("HOME", QString::fromStdString(dir_.makeDir("home")));
        result.insert("XDG_DATA_HOME", QString::fromStdString(dir_.makeDir("data")));
        result.insert("XDG_RUNTIME_DIR", runtime());
        result.insert("QT_QPA_PLATFORM", "offscreen");
        return result;
    }

    std::unique_ptr<QProcess> run(const QProcessEnvironment& environment) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(SORVANE_EXECUTABLE), {});
        return process;
    }

    QString runtime() const {
        const QString path = QString::fromStdString(dir_.makeDir("run"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A running first start answers on its socket.
    bool listening() const {
        return !QDir(runtime()).entryList({QStringLiteral("sorvane-*.socket")}, QDir::System).isEmpty();
    }

    // Another process holds the data folder's lock.
    bool locked() const {
        const std::string path = dir_ / "data/Sorvane/sorvane.lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }

  private:
    const TempDir& dir_;
};

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished();
}

} // namespace

class ApplicationStartTests : public QObject {
    Q_OBJECT

  private slots:
    void withoutASessionBusNoneIsStarted_data() {
        QTest::addColumn<bool>("underX");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("desktop");
        QTest::newRow("no display") << false << QString() << QString();
        QTest::newRow("X, GTK theme") << true << QStringLiteral("gtk3") << QString();
        QTest::newRow("X, GTK-family desktop") << true << QString() << QStringLiteral("XFCE");
    }

    // With no session bus, neither Sorvane nor Qt nor the GTK its theme loads
    // may start one: libdbus and GIO would run dbus-launch, whose daemon and
    // accessibility bus outlive the window. A stand-in dbus-launch on the path
    // records what GIO would run; libdbus runs the real one by its full path
    // where dbus-x11 is installed, and under X it succeeds, so nothing the
    // start leaves may carry its environment.
    void withoutASessionBusNoneIsStarted() {
        QFETCH(bool, underX);
        QFETCH(QString, theme);
        QFETCH(QString, desktop);
        std::unique_ptr<XServer> x;
        if (underX) {
            const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
            if (!QFile::exists(plugins + "/platformthemes/libqgtk3.so"))
                QSKIP("no GTK platform theme for Qt (package qt6-gtk-platformtheme)");
            x = std::make_unique<XServer>();
            if (x->display().isEmpty()) QSKIP(qPrintable(x->problem()));
        }
        TempDir dir;
        Start start(dir);
        const std::string launched = dir / "launched";
        const std::string launcher =
            dir.writeFile("bin/dbus-launch", "#!/bin/sh\necho \"$*\" >> '" + launched +
                                                 "'\nsleep 30 </dev/null >/dev/null 2>&1 &\nexit 1\n");
        QFile::setPermissions(QString::fromStdString(launcher), QFile::ReadOwner | QFile::ExeOwner);
        const std::string mark = "SORVANE_START_TEST=" + dir.path();
        const auto leftovers = qScopeGuard([&mark] {
            for (const pid_t pid : test::processesWithEnvironment(mark))
                ::kill(pid, SIGKILL);
        });

        QProcessEnvironment environment = start.environment();
        for (const char* name :
             {"DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE",
              "QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY"})
            environment.remove(name);
        if (underX) {
            environment.insert("DISPLAY", x->display());
            environment.insert("QT_QPA_PLATFORM", "xcb");
        } else {
            environment.insert("DISPLAY", ":97");
            environment.insert("WAYLAND_DISPLAY", "wayland-97");
        }
        if (!theme.isEmpty()) environment.insert("QT_QPA_PLATFORMTHEME", theme);
        if (!desktop.isEmpty()) environment.insert("XDG_CURRENT_DESKTOP", desktop);
        environment.insert("PATH", QString::fromStdString(dir / "bin") + ":" + environment.value("PATH"));
        environment.insert("SORVANE_START_TEST", QString::fromStdString(dir.path()));
        auto first = start.run(environment);
        QTRY_VERIFY_WITH_TIMEOUT(start.listening(), 20'000);
        auto second = start.run(environment);
        QVERIFY(second->waitForFinished(10'000));
        QCOMPARE(second->exitCode(), 0);

        QCOMPARE(test::contentOf(launched), std::string());
        QCOMPARE(test::processesWithEnvironment(mark), std::vector<pid_t>{pid_t(first->processId())});
        stop(*first);
        QCOMPARE(test::processesLeftWithEnvironment(mark), std::vector<pid_t>{});
    }

    // Where no lock can be had, neither in the data folder nor beside the
    // socket, the start runs and says once that a second copy may run too.
    void withoutAnyLockItSaysTwoCopiesMayRun() {
        TempDir dir;
        Start start(dir);
        const std::string data = dir.makeDir("data/Sorvane");
        dir.makeDir("data/Sorvane/sorvane.lock");
        QString beside = SingleInstance::socketPath(data, start.environment());
        QVERIFY(QDir().mkpath(beside.replace(".socket", ".lock")));

        auto first = start.run(start.environment());
        first->setReadChannel(QProcess::StandardError);
        QTRY_VERIFY_WITH_TIMEOUT(first->canReadLine(), 20'000);
        QCOMPARE(first->readLine(),
                 "Sorvane could not take its lock (" + QByteArray::fromStdString(data) +
                     "/sorvane.lock: Is a directory); a second copy may run beside this one.\n");
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
        QVERIFY(!first->readAllStandardError().contains("could not take its lock"));
    }

    void aSecondStartEndsAndAKilledFirstDoesNotBlock() {
        TempDir dir;
        Start start(dir);
        auto first = start.run(start.environment());
        QTRY_VERIFY_WITH_TIMEOUT(start.listening(), 20'000);

        auto second = start.run(start.environment());
        QVERIFY(second->waitForFinished(10'000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        stop(*first); // SIGKILL
        QVERIFY(!start.locked());
        auto next = start.run(start.environment());
        QTRY_VERIFY_WITH_TIMEOUT(start.locked(), 20'000);
        auto another = start.run(start.environment());
        QVERIFY(another->waitForFinished(10'000));
        QCOMPARE(another->exitCode(), 0);
        QCOMPARE(next->state(), QProcess::Running);
        stop(*next);
    }
};

QTEST_GUILESS_MAIN(ApplicationStartTests)
#include "ApplicationStartTests.moc"
