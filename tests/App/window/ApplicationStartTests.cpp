#include "support/Processes.h"
#include "support/TempDir.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace sorvane;
using test::TempDir;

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
    // With no session bus, neither Sorvane nor Qt may start one: libdbus would
    // run dbus-launch, whose daemon outlives the window. A stand-in dbus-launch
    // on the path records any attempt and leaves a process behind as the real
    // one does (where dbus-x11 is installed, the real one is tried first and
    // finds no display here).
    void withoutASessionBusNoneIsStarted() {
        TempDir dir;
        Start start(dir);
        const std::string launched = dir / "launched";
        const std::string launcher =
            dir.writeFile("bin/dbus-launch", "#!/bin/sh\necho \"$*\" >> '" + launched +
                                                 "'\nsleep 30 </dev/null >/dev/null 2>&1 &\nexit 1\n");
        QFile::setPermissions(QString::fromStdString(launcher), QFile::ReadOwner | QFile::ExeOwner);
        const std::string mark = "SORVANE_START_TEST=" + dir.path();

        QProcessEnvironment environment = start.environment();
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.remove("DBUS_STARTER_ADDRESS");
        environment.insert("DISPLAY", ":97");
        environment.insert("WAYLAND_DISPLAY", "wayland-97");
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
