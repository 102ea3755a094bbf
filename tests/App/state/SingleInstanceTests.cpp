#include "App/state/SingleInstance.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sorvane;
using test::TempDir;

namespace {

// Run as `<this test> --instance <data folder>`: one start of the application
// as far as the instance is concerned. Says what it became on standard output.
int runInstance(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    SingleInstance instance(argv[2]);
    switch (instance.role()) {
    case SingleInstance::Role::second:
        if (instance.askToRaise()) {
            std::cout << "second: acknowledged" << std::endl;
            return 0;
        }
        if (instance.role() == SingleInstance::Role::second) {
            std::cout << "second: unanswered" << std::endl;
            return 0;
        }
        break; // the first ended meanwhile
    case SingleInstance::Role::alone:
        std::cout << "alone" << std::endl;
        return 2;
    case SingleInstance::Role::first:
        break;
    }
    QObject::connect(&instance, &SingleInstance::raiseRequested, [] { std::cout << "raised" << std::endl; });
    if (!instance.listen()) return 3;
    std::cout << "first" << std::endl;
    return QCoreApplication::exec();
}

std::string folder(const TempDir& dir, const char* name, mode_t mode) {
    const std::string path = dir.makeDir(name);
    ::chmod(path.c_str(), mode);
    return path;
}

QProcessEnvironment environment(const TempDir& dir) {
    QProcessEnvironment result = QProcessEnvironment::systemEnvironment();
    result.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder(dir, "run", 0700)));
    return result;
}

// A listening socket bound at `path`, not yet listening.
int boundSocket(const QString& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Waits for the peer to go, at most `ms`; false when it went.
bool peerStays(int peer, int ms) {
    pollfd watched{peer, POLLRDHUP, 0};
    return ::poll(&watched, 1, ms) == 0;
}

// Something of this user's that took the first's socket and answers badly:
// `behave` gets the accepted connection and says how many bytes it wrote.
class FakeFirst {
  public:
    FakeFirst(const QString& path, std::function<std::size_t(int peer)> behave)
        : listener_(boundSocket(path)) {
        ::listen(listener_, 4);
        thread_ = std::thread([this, behave = std::move(behave)] {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 10'000) != 1) return;
            const int peer = ::accept(listener_, nullptr, nullptr);
            if (peer < 0) return;
            written_ = behave(peer);
            ::close(peer);
        });
    }
    ~FakeFirst() {
        written();
        ::close(listener_);
    }
    std::size_t written() {
        if (thread_.joinable()) thread_.join();
        return written_;
    }

  private:
    int listener_;
    std::thread thread_;
    std::size_t written_ = 0;
};

std::unique_ptr<QProcess> start(const TempDir& dir, const std::string& dataFolder) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment(dir));
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--instance"), QString::fromStdString(dataFolder)});
    return process;
}

// Waits for the next line the child writes.
QByteArray nextLine(QProcess& process) {
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine() && timer.elapsed() < 10'000)
        process.waitForReadyRead(100);
    return process.readLine().trimmed();
}

} // namespace

class SingleInstanceTests : public QObject {
    Q_OBJECT

  private slots:
    void aSecondStartRaisesTheFirstAndEnds() {
        TempDir dir;
        const std::string data = dir / "data/Sorvane";
        auto first = start(dir, data);
        QCOMPARE(nextLine(*first), QByteArray("first"));

        auto second = start(dir, data);
        QVERIFY(second->waitForFinished(10'000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(second->readAll().trimmed(), QByteArray("second: acknowledged"));
        QCOMPARE(nextLine(*first), QByteArray("raised"));
        QCOMPARE(test::modeOf(data + "/sorvane.lock") & 0777, mode_t(0600));
        first->kill();
        first->waitForFinished();
    }

    // The kernel drops the lock of a killed process; the socket file it left
    // behind is taken over.
    void aKilledFirstNeverBlocksTheNextStart() {
        TempDir dir;
        const std::string data = dir / "data/Sorvane";
        auto killed = start(dir, data);
        QCOMPARE(nextLine(*killed), QByteArray("first"));
        killed->kill(); // SIGKILL: nothing is cleaned up
        QVERIFY(killed->waitForFinished());

        auto next = start(dir, data);
        QCOMPARE(nextLine(*next), QByteArray("first"));
        auto another = start(dir, data);
        QVERIFY(another->waitForFinished(10'000));
        QCOMPARE(another->exitCode(), 0);
        QCOMPARE(another->readAll().trimmed(), QByteArray("second: acknowledged"));
        QCOMPARE(nextLine(*next), QByteArray("raised"));
        next->kill();
        next->waitForFinished();
    }

    // A copy past its loop (its window closed) or being dumped after a crash
    // still holds the lock and the socket but answers nobody. A start that asks
    // it meanwhile takes its place once it has gone, instead of ending with no
    // window shown anywhere.
    void aFirstThatEndsWithoutAnsweringLeavesItsPlace() {
        TempDir dir;
        const std::string data = dir.makeDir("data/Sorvane");
        const int held = ::open((data + "/sorvane.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        const QString socketPath = SingleInstance::socketPath(data, environment(dir));
        const int listener = boundSocket(socketPath);
        QCOMPARE(::listen(listener, 4), 0);

        auto later = start(dir, data);
        pollfd asking{listener, POLLIN, 0};
        QCOMPARE(::poll(&asking, 1, 10'000), 1); // its request waits, unanswered
        ::close(listener);
        QFile::remove(socketPath);
        ::close(held);
        QCOMPARE(nextLine(*later), QByteArray("first"));
        auto another = start(dir, data);
        QVERIFY(another->waitForFinished(10'000));
        QCOMPARE(another->readAll().trimmed(), QByteArray("second: acknowledged"));
        QCOMPARE(nextLine(*later), QByteArray("raised"));
        later->kill();
        later->waitForFinished();
    }

    void eachDataFolderHasItsOwnInstance() {
        TempDir dir;
        auto one = start(dir, dir / "one/Sorvane");
        auto other = start(dir, dir / "other/Sorvane");
        QCOMPARE(nextLine(*one), QByteArray("first"));
        QCOMPARE(nextLine(*other), QByteArray("first"));
        for (QProcess* process : {one.get(), other.get()}) {
            process->kill();
            process->waitForFinished();
        }
    }

    void withoutAUsableDataFolderItRunsUnguarded() {
        TempDir dir;
        const std::string file = dir.writeFile("file", "");
        for (const std::string& folder : {std::string(), file + "/Sorvane"}) {
            SingleInstance instance(folder, environment(dir));
            QCOMPARE(instance.role(), SingleInstance::Role::alone);
            QVERIFY(!instance.listen());
            QVERIFY(!instance.askToRaise(std::chrono::milliseconds(0)));
        }
    }

    // Another user can bind the name first in a folder others may write to, so
    // only the user's own runtime folder, closed to everyone else, is used.
    void theSocketLivesInAPrivateRuntimeFolderElseTheDataFolder() {
        TempDir dir;
        const std::string data = "/home/dev/.local/share/Sorvane";
        const std::string own = folder(dir, "run", 0700);
        std::vector<std::pair<const char*, std::string>> elsewhere = {
            {"open to all", folder(dir, "shared", 0777)},
            {"sticky like /tmp", folder(dir, "tmp", 01777)},
            {"readable by others", folder(dir, "readable", 0755)},
            {"a link to the user's own", dir.symlink(own, "link")},
            {"missing", dir / "missing"},
            {"unset", {}},
        };
        const std::string foreign = folder(dir, "foreign", 0700);
        if (::chown(foreign.c_str(), 65534, 65534) == 0) elsewhere.push_back({"another user's", foreign});
        const auto socketFor = [&](const std::string& runtime) {
            QProcessEnvironment environment;
            if (!runtime.empty()) environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
            return SingleInstance::socketPath(data, environment);
        };
        const QString inRuntime = socketFor(own);
        QVERIFY2(inRuntime.startsWith(QString::fromStdString(own + "/sorvane-")), qPrintable(inRuntime));
        QVERIFY(inRuntime.endsWith(".socket"));
        for (const auto& [name, runtime] : elsewhere)
            QVERIFY2(socketFor(runtime) == QString::fromStdString(data) + inRuntime.mid(int(own.size())),
                     name);
        QProcessEnvironment withRuntime;
        withRuntime.insert("XDG_RUNTIME_DIR", QString::fromStdString(own));
        QVERIFY(SingleInstance::socketPath("/data/a", withRuntime) !=
                SingleInstance::socketPath("/data/b", withRuntime));

        // A deep data folder must not leave the first copy unable to listen.
        const std::string deep = "/home/" + std::string(120, 'd') + "/.local/share/Sorvane";
        const QString fitted = SingleInstance::socketPath(deep, QProcessEnvironment());
        QVERIFY2(fitted.toLocal8Bit().size() < 108, qPrintable(fitted));
        QVERIFY(fitted.endsWith(".socket"));
        QVERIFY(fitted != SingleInstance::socketPath(deep + "2", QProcessEnvironment()));

        // Where Qt refuses its own runtime folder too, the socket is not put in
        // the root folder: the data folder's, too long, fails to listen and says so.
        const passwd* user = ::getpwuid(::geteuid());
        QVERIFY(user);
        dir.writeFile(std::string("tmp/runtime-") + user->pw_name, "");
        const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
        qputenv("TMPDIR", QByteArray::fromStdString(dir / "tmp"));
        qunsetenv("XDG_RUNTIME_DIR");
        const QString refused = SingleInstance::socketPath(deep, QProcessEnvironment());
        for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
            if (before.contains(name))
                qputenv(name, before.value(name).toLocal8Bit());
            else
                qunsetenv(name);
        }
        QVERIFY2(refused.startsWith(QString::fromStdString(deep + "/sorvane-")), qPrintable(refused));
    }

    // A "sorvane.lock" that cannot be opened (a folder, a link; one left by
    // root) must not let two copies run: the lock is taken beside the socket.
    void aLockThatCannotBeOpenedIsTakenElsewhere() {
        for (const bool privateRuntime : {true, false}) {
            for (const char* obstacle : {"folder", "link"}) {
                TempDir dir;
                const std::string data = dir.makeDir("data/Sorvane");
                if (std::strcmp(obstacle, "folder") == 0)
                    dir.makeDir("data/Sorvane/sorvane.lock");
                else
                    dir.symlink(dir.writeFile("elsewhere", ""), "data/Sorvane/sorvane.lock");
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert("XDG_RUNTIME_DIR",
                                   QString::fromStdString(folder(dir, "run", privateRuntime ? 0700 : 0755)));
                SingleInstance first(data, environment);
                SingleInstance second(data, environment);
                QVERIFY2(first.role() == SingleInstance::Role::first, obstacle);
                QVERIFY2(second.role() == SingleInstance::Role::second, obstacle);
                QVERIFY(first.lockFailure().isEmpty());
            }
        }
    }

    void aLockThatCannotBeTakenAnywhereIsNamed() {
        TempDir dir;
        const std::string data = dir.makeDir("data/Sorvane");
        dir.makeDir("data/Sorvane/sorvane.lock");
        QString beside = SingleInstance::socketPath(data, environment(dir));
        beside.replace(".socket", ".lock");
        QVERIFY(QDir().mkpath(beside));
        SingleInstance instance(data, environment(dir));
        QCOMPARE(instance.role(), SingleInstance::Role::alone);
        QCOMPARE(instance.lockFailure(), QString::fromStdString(data + "/sorvane.lock: Is a directory"));
    }

    // A first that answers a byte at a time, or without end, is given up on by
    // the caller's patience and never read past the few bytes of an answer.
    void aPeerThatTricklesOrFloodsIsLetGoInTime() {
        constexpr std::size_t flood = 64 << 20;
        const struct {
            const char* name;
            std::function<std::size_t(int)> behave;
        } cases[] = {
            {"trickles",
             [](int peer) {
                 std::size_t written = 0;
                 for (const char byte : std::string("ok") + std::string(100, ' ')) {
                     if (!peerStays(peer, 200) || ::send(peer, &byte, 1, MSG_NOSIGNAL) != 1) break;
                     ++written;
                 }
                 return written;
             }},
            {"floods",
             [](int peer) {
                 const std::string chunk(64 << 10, 'x');
                 std::size_t written = 0;
                 while (written < flood) {
                     const ssize_t sent = ::send(peer, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                     if (sent <= 0) break;
                     written += static_cast<std::size_t>(sent);
                 }
                 return written;
             }},
        };
        constexpr std::chrono::milliseconds patience(500);
        for (const auto& c : cases) {
            TempDir dir;
            const std::string data = dir / "data/Sorvane";
            SingleInstance first(data, environment(dir));
            SingleInstance second(data, environment(dir));
            QCOMPARE(second.role(), SingleInstance::Role::second);
            FakeFirst fake(SingleInstance::socketPath(data, environment(dir)), c.behave);
            QElapsedTimer timer;
            timer.start();
            QVERIFY2(!second.askToRaise(patience), c.name);
            // Reading the trickle to its end would take some twenty seconds.
            QVERIFY2(timer.elapsed() < patience.count() + 5'000, c.name);
            // What the peer got in is what the socket holds, not what it sent.
            QVERIFY2(fake.written() < flood / 16, c.name);
        }
    }

    // Only a first of this user is believed; root can listen as another.
    void aPeerOfAnotherUserIsNotBelieved() {
        if (::geteuid() != 0) QSKIP("needs root to listen as another user");
        TempDir dir;
        const std::string data = dir / "data/Sorvane";
        SingleInstance first(data, environment(dir));
        SingleInstance second(data, environment(dir));
        const int listener = boundSocket(SingleInstance::socketPath(data, environment(dir)));
        QVERIFY(listener >= 0);
        const pid_t other = ::fork();
        if (other == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(listener, 4) != 0) ::_exit(1);
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 10'000) != 1) ::_exit(1);
            const int peer = ::accept(listener, nullptr, nullptr);
            if (::write(peer, "ok\n", 3) != 3) ::_exit(1);
            peerStays(peer, 10'000);
            ::_exit(0);
        }
        ::close(listener);
        QVERIFY(other > 0);
        const bool raised = second.askToRaise(std::chrono::seconds(2));
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        QVERIFY(!raised);
    }
};

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "--instance") == 0) return runInstance(argc, argv);
    QCoreApplication application(argc, argv);
    SingleInstanceTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "SingleInstanceTests.moc"
