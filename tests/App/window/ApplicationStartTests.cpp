// The application itself, started as a user would, over and over in a home of
// its own: one copy at a time, and its lock only where it is the user's own.

#include "App/state/SingleInstance.h"
#include "support/ApplicationStart.h"
#include "support/TempDir.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace sorvane;
using test::hangMilliseconds;
using test::Start;
using test::stop;
using test::TempDir;

class ApplicationStartTests : public QObject {
    Q_OBJECT

  private slots:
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
        QTRY_VERIFY_WITH_TIMEOUT(first->canReadLine(), hangMilliseconds);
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
        QTRY_VERIFY_WITH_TIMEOUT(start.listening(), hangMilliseconds);

        auto second = start.run(start.environment());
        QVERIFY(second->waitForFinished(hangMilliseconds));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        stop(*first); // SIGKILL
        QVERIFY(!start.locked());
        auto next = start.run(start.environment());
        QTRY_VERIFY_WITH_TIMEOUT(start.locked(), hangMilliseconds);
        auto another = start.run(start.environment());
        QVERIFY(another->waitForFinished(hangMilliseconds));
        QCOMPARE(another->exitCode(), 0);
        QCOMPARE(next->state(), QProcess::Running);
        stop(*next);
    }

    // A copy on its way out (its window closed, a crash being dumped) still
    // holds the lock and the socket but answers nobody. A start meanwhile
    // waits for it to go and then runs with a window of its own, instead of
    // ending as if a copy were there to show one.
    void aStartWhileTheCopyEndsRunsInItsPlace() {
        TempDir dir;
        Start start(dir);
        const QProcessEnvironment environment = start.environment();
        const std::string data = dir.makeDir("data/Sorvane");
        const int held = ::open((data + "/sorvane.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        const QString socketPath = SingleInstance::socketPath(data, environment);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = socketPath.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 4), 0);

        auto next = start.run(environment);
        QVERIFY(next->waitForStarted(hangMilliseconds));
        const auto running = qScopeGuard([&next] { stop(*next); });
        pollfd asking{listener, POLLIN, 0};
        QCOMPARE(::poll(&asking, 1, hangMilliseconds), 1); // its request waits, unanswered
        ::close(listener);
        QFile::remove(socketPath);
        ::close(held);
        QTRY_VERIFY_WITH_TIMEOUT(start.listening() || next->state() != QProcess::Running, hangMilliseconds);
        QVERIFY2(next->state() == QProcess::Running, next->readAllStandardError().constData());
        QVERIFY(start.locked());
        auto another = start.run(environment);
        QVERIFY(another->waitForFinished(hangMilliseconds));
        QCOMPARE(another->exitCode(), 0);
        QCOMPARE(another->readAllStandardError(), QByteArray());
        QCOMPARE(next->state(), QProcess::Running);
    }

    void theDataFolderIsUsedOnlyWhenItIsTheUsersOwn_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("privateRuntime");
        QTest::addColumn<QByteArray>("warning"); // what follows "could not take its lock (<dir>/"
        QTest::newRow("own, 0700") << "own 0700" << true << QByteArray();
        QTest::newRow("own, 0755") << "own 0755" << true << QByteArray();
        QTest::newRow("another user's") << "another user's" << true << QByteArray();
        QTest::newRow("another user's, no private runtime folder")
            << "another user's" << false << QByteArray("data/Sorvane belongs to another user");
        QTest::newRow("another user's in a shared folder, locked")
            << "shared, locked" << true << QByteArray();
        QTest::newRow("none") << "none" << true
                              << QByteArray("loop/Sorvane: Too many levels of symbolic links");
    }

    // A folder of another user's (the user's own under sudo -E, one made first
    // in a shared XDG_DATA_HOME) gets no file, and a lock in it is no copy of
    // this user's: the start is never refused. One of the user's own is
    // narrowed to 0700.
    void theDataFolderIsUsedOnlyWhenItIsTheUsersOwn() {
        QFETCH(QString, folder);
        QFETCH(bool, privateRuntime);
        QFETCH(QByteArray, warning);
        const bool others = folder == "another user's" || folder == "shared, locked";
        if (others && ::geteuid() != 0) QSKIP("needs root to make a folder of another user's");
        TempDir dir;
        Start start(dir);
        QProcessEnvironment environment = start.environment();
        const std::string data = dir.makeDir("data/Sorvane");
        ::chmod(data.c_str(), folder == "own 0700" ? 0700 : 0755);
        int held = -1;
        const auto release = qScopeGuard([&held] {
            if (held >= 0) ::close(held);
        });
        if (others) {
            QCOMPARE(::chown(data.c_str(), 65534, 65534), 0);
            if (folder == "shared, locked") {
                ::chmod((dir / "data").c_str(), 01777);
                const std::string lock = dir.writeFile("data/Sorvane/sorvane.lock", "");
                QCOMPARE(::chown(lock.c_str(), 65534, 65534), 0);
                held = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
                QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
            }
        }
        if (folder == "none") {
            dir.symlink(dir / "loop", "loop");
            environment.insert("XDG_DATA_HOME", QString::fromStdString(dir / "loop"));
        }
        if (!privateRuntime) ::chmod(environment.value("XDG_RUNTIME_DIR").toLocal8Bit().constData(), 0755);
        const auto entries = [&] {
            return QDir(QString::fromStdString(data))
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        const QStringList before = entries();

        auto first = start.run(environment);
        QVERIFY(first->waitForStarted(hangMilliseconds));
        first->setReadChannel(QProcess::StandardError);
        if (warning.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(start.listening() || first->state() != QProcess::Running,
                                     hangMilliseconds);
            QVERIFY2(first->state() == QProcess::Running, first->readAllStandardError().constData());
            auto second = start.run(environment);
            QVERIFY(second->waitForFinished(hangMilliseconds));
            QCOMPARE(second->exitCode(), 0);
            QCOMPARE(second->readAllStandardError(), QByteArray());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(first->canReadLine(), hangMilliseconds);
            QCOMPARE(first->readLine(), "Sorvane could not take its lock (" +
                                            QByteArray::fromStdString(dir.path()) + '/' + warning +
                                            "); a second copy may run beside this one.\n");
        }
        QCOMPARE(first->state(), QProcess::Running);
        if (others) {
            QCOMPARE(entries(), before);
            QCOMPARE(test::modeOf(data), mode_t(0755)); // another user's folder is not narrowed
        } else if (folder != "none") {
            QCOMPARE(test::modeOf(data), mode_t(0700));
            QVERIFY(start.locked());
        }
        stop(*first);
        QVERIFY(!first->readAllStandardError().contains("already running"));
    }
};

QTEST_GUILESS_MAIN(ApplicationStartTests)
#include "ApplicationStartTests.moc"
