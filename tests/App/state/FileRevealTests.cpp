/*
 * Tests SystemFileReveal, which asks the FileManager1 service on the session bus to show a path.
 * When that call fails, or no bus is connected, it hands the parent folder to an injected opener.
 * A FakeFileManager on a separate named connection records each ShowItems argument list and either
 * replies or sends an error. recorder() captures the folders the opener receives and its
 * later-failure callback. init() resets this shared state before every test, and onFailure
 * handlers collect the paths reported as not shown.
 */
#include "App/state/FileReveal.h"
#include "support/BusNames.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>

using namespace sorvane;

namespace {

// The service name doubles as the interface name; handleMessage checks the incoming interface
// against it.
const char* const service = "org.freedesktop.FileManager1";
const char* const objectPath = "/org/freedesktop/FileManager1";

// A stand-in file manager on its own bus connection: records ShowItems and
// answers or refuses.
class FakeFileManager final : public QDBusVirtualObject {
  public:
    // When true, each ShowItems call is still recorded in shown but answered with an error, which
    // sends the reveal down its parent-folder path.
    bool refuse = false;
    QList<QStringList> shown;

    // Introspection stays empty; dispatch depends only on the interface and member checks in
    // handleMessage.
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false for any other interface or member leaves that message unhandled by this
        // object.
        if (message.interface() != QLatin1String(service) || message.member() != QLatin1String("ShowItems"))
            return false;
        const auto arguments = message.arguments();
        // QList::value gives a default QVariant for a missing index, so a call without arguments
        // records an empty list instead of failing.
        shown.append(arguments.value(0).toStringList());
        if (refuse)
            connection.send(message.createErrorReply("org.freedesktop.DBus.Error.Failed", "cannot show"));
        else
            connection.send(message.createReply());
        return true;
    }
};

} // namespace

class FileRevealTests : public QObject {
    Q_OBJECT

    FakeFileManager fileManager_;
    QList<QUrl> opened_;
    bool opens_ = true;
    QStringList failed_;
    std::function<void()> failedLater_;

    // The opener records each folder and keeps only the latest failedLater callback, so a test can
    // fire it afterwards. It reports success or refusal from opens_ as read at call time.
    SystemFileReveal::FolderOpener recorder() {
        return [this](const QUrl& folder, std::function<void()> failedLater) {
            opened_.append(folder);
            failedLater_ = std::move(failedLater);
            return opens_;
        };
    }

    void recordFailures(SystemFileReveal& reveal) {
        reveal.onFailure([this](const std::string& path, const std::string&) {
            failed_.append(QString::fromStdString(path));
        });
    }

  private slots:
    // Every test below needs the session bus, so the whole case is skipped when it is unreachable.
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus: run under dbus-run-session");
    }

    void init() {
        opened_.clear();
        opens_ = true;
        failed_.clear();
        failedLater_ = nullptr;
        fileManager_.shown.clear();
        fileManager_.refuse = false;
    }

    void fileManagerGetsTheEncodedItem() {
        QDBusConnection bus = test::connectToSessionBus("file-manager");
        QVERIFY(bus.registerService(service) && bus.registerVirtualObject(objectPath, &fileManager_));
        SystemFileReveal reveal(recorder());
        // The space, '#' and '%' must each be percent-encoded in the file URL: space becomes %20,
        // # becomes %23 and % becomes %25, as the next comparison requires.
        reveal.reveal("/home/dev/a b/#x%y", {});
        // The reply arrives asynchronously, so QTRY_COMPARE runs the event loop until the fake has
        // recorded the call or the wait times out.
        QTRY_COMPARE(fileManager_.shown.size(), 1);
        QCOMPARE(fileManager_.shown.first(), QStringList{"file:///home/dev/a%20b/%23x%25y"});

        fileManager_.refuse = true;
        // This time the fake answers with an error, so the reveal falls back to the opener with
        // the parent folder "/home/dev/a b".
        reveal.reveal("/home/dev/a b/#x%y", {});
        QTRY_COMPARE(opened_.size(), 1);
        QCOMPARE(opened_.first(), QUrl::fromLocalFile("/home/dev/a b"));
        // A count of 2 proves the bus was still asked before the fallback, not skipped.
        QCOMPARE(fileManager_.shown.size(), 2);
        bus.unregisterObject(objectPath);
        // Frees the well-known name so the next test can claim it again on its own connection.
        QVERIFY(test::releaseBusName("file-manager", service));
    }

    // The name owned, nothing behind it: the same error path as a bus without a
    // file manager (an unowned name would start whatever file manager the
    // machine has installed).
    void anUnansweredCallOpensTheParentFolder() {
        QDBusConnection bus = test::connectToSessionBus("empty-file-manager");
        QVERIFY(bus.registerService(service));
        SystemFileReveal reveal(recorder());
        reveal.reveal("/home/dev/project/node_modules", {});
        QTRY_COMPARE(opened_.size(), 1);
        QCOMPARE(opened_.first(), QUrl::fromLocalFile("/home/dev/project"));
        QVERIFY(fileManager_.shown.isEmpty());
        QVERIFY(test::releaseBusName("empty-file-manager", service));
    }

    void withoutABusTheParentFolderOpens() {
        // A connection under a name that was never connected is not connected. The opener is
        // therefore called before reveal returns, which is why plain QCOMPARE suffices here.
        SystemFileReveal reveal(recorder(), QDBusConnection(QStringLiteral("never-connected")));
        recordFailures(reveal);
        reveal.reveal("/home/dev/build", {});
        QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile("/home/dev")});
        // The opener returned true, so nothing counts as failed.
        QVERIFY(failed_.isEmpty());
    }

    // No file manager on the bus and no opener for the folder either.
    void aRevealThatCannotHappenIsReported() {
        QDBusConnection bus = test::connectToSessionBus("empty-file-manager");
        QVERIFY(bus.registerService(service));
        opens_ = false;
        // The same expectation is checked with a bus whose named service never answers and with a
        // disconnected one. With opens_ false, both routes must end in exactly one failure for the
        // full path.
        for (const QDBusConnection& connection : {bus, QDBusConnection(QStringLiteral("never-connected"))}) {
            failed_.clear();
            SystemFileReveal reveal(recorder(), connection);
            recordFailures(reveal);
            reveal.reveal("/home/dev/project/node_modules", {});
            QTRY_COMPARE(failed_, QStringList{"/home/dev/project/node_modules"});
        }
        QVERIFY(test::releaseBusName("empty-file-manager", service));
    }

    // The opener took the folder and then ended without opening it: the one
    // who asked hears it, and so does the status.
    void anOpenerThatFailsLaterIsReported() {
        SystemFileReveal reveal(recorder(), QDBusConnection(QStringLiteral("never-connected")));
        recordFailures(reveal);
        QStringList told;
        reveal.reveal("/home/dev/project/node_modules", [&told](const std::string& sentence) {
            told.append(QString::fromStdString(sentence));
        });
        // At this point the opener has accepted the folder, and neither callback has been told
        // anything yet.
        QCOMPARE(opened_.size(), 1);
        QVERIFY(told.isEmpty() && failed_.isEmpty());
        QVERIFY(failedLater_);
        // Firing the stored callback is what turns the accepted request into a reported failure.
        failedLater_();
        // The caller's sentence names only the last path component, while onFailure below still
        // receives the full path.
        QCOMPARE(told, QStringList{"Could not show node_modules in a file manager."});
        QCOMPARE(failed_, QStringList{"/home/dev/project/node_modules"});
    }

    // In another user's home nothing is asked or started, though a file
    // manager answers on the bus: the caller hears why at once.
    void inAnotherUsersHomeNothingIsAskedOrStarted() {
        QDBusConnection bus = test::connectToSessionBus("file-manager");
        QVERIFY(bus.registerService(service) && bus.registerVirtualObject(objectPath, &fileManager_));
        SystemFileReveal reveal(recorder());
        // After refuseAll every reveal fails at once, without a ShowItems call and without the
        // opener.
        reveal.refuseAll();
        QStringList status;
        reveal.onFailure([this, &status](const std::string& path, const std::string& sentence) {
            failed_.append(QString::fromStdString(path));
            status.append(QString::fromStdString(sentence));
        });
        QStringList told;
        reveal.reveal("/home/dev/project/node_modules", [&told](const std::string& sentence) {
            told.append(QString::fromStdString(sentence));
        });
        // The caller gets othersHomeSentence, while onFailure receives a different status
        // sentence, checked below.
        QCOMPARE(told, QStringList{QString::fromUtf8(SystemFileReveal::othersHomeSentence.data(),
                                                     SystemFileReveal::othersHomeSentence.size())});
        QCOMPARE(failed_, QStringList{"/home/dev/project/node_modules"});
        QCOMPARE(
            status,
            QStringList{"This copy of Sorvane runs as another user, so it cannot open your file manager."});
        // Leaves 100 ms for any ShowItems call that was sent anyway to reach the fake before the
        // emptiness checks.
        QTest::qWait(100);
        QVERIFY(fileManager_.shown.isEmpty());
        QVERIFY(opened_.isEmpty());
        bus.unregisterObject(objectPath);
        QVERIFY(test::releaseBusName("file-manager", service));
    }
};

QTEST_GUILESS_MAIN(FileRevealTests)
#include "FileRevealTests.moc"
