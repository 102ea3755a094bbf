#include "App/state/SingleInstance.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cstring>
#include <iostream>
#include <memory>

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
        std::cout << (instance.askToRaise() ? "second: acknowledged" : "second: unanswered") << std::endl;
        return 0;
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

QProcessEnvironment environment(const TempDir& dir) {
    QProcessEnvironment result = QProcessEnvironment::systemEnvironment();
    result.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.makeDir("run")));
    return result;
}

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

    void theSocketLivesInTheRuntimeFolderElseTheDataFolder() {
        TempDir dir;
        QProcessEnvironment withRuntime;
        withRuntime.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.makeDir("run")));
        QProcessEnvironment missingRuntime;
        missingRuntime.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir / "missing"));
        const QString inRuntime = SingleInstance::socketPath("/home/dev/.local/share/Sorvane", withRuntime);
        QVERIFY2(inRuntime.startsWith(QString::fromStdString(dir / "run/sorvane-")), qPrintable(inRuntime));
        QVERIFY(inRuntime.endsWith(".socket"));
        QVERIFY(SingleInstance::socketPath("/home/dev/.local/share/Sorvane", missingRuntime)
                    .startsWith("/home/dev/.local/share/Sorvane/sorvane-"));
        QVERIFY(SingleInstance::socketPath("/data/a", QProcessEnvironment()).startsWith("/data/a/sorvane-"));
        QVERIFY(SingleInstance::socketPath("/data/a", withRuntime) !=
                SingleInstance::socketPath("/data/b", withRuntime));

        // A deep data folder must not leave the first copy unable to listen.
        const std::string deep = "/home/" + std::string(120, 'd') + "/.local/share/Sorvane";
        const QString fitted = SingleInstance::socketPath(deep, QProcessEnvironment());
        QVERIFY2(fitted.toLocal8Bit().size() < 108, qPrintable(fitted));
        QVERIFY(fitted.endsWith(".socket"));
        QVERIFY(fitted != SingleInstance::socketPath(deep + "2", QProcessEnvironment()));
    }
};

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "--instance") == 0) return runInstance(argc, argv);
    QCoreApplication application(argc, argv);
    SingleInstanceTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "SingleInstanceTests.moc"
