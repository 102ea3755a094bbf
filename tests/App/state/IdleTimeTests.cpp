/*
 * Tests SystemIdleTime, which picks an idle-time reader from the session's environment variables.
 * It reads idle seconds from Mutter's IdleMonitor or the freedesktop ScreenSaver over D-Bus,
 * giving NaN whenever no value can be had. FakeMutter and FakeScreenSaver live on a worker thread
 * and reply through their own bus connections, so the reader's blocking calls from the test thread
 * really cross the bus. The test thread sets their modes and the worker reads them, hence the
 * atomics. Mutter is registered once for the whole run, while each screen-saver test claims its
 * name afresh and cleanup releases it.
 */
#include "App/state/SystemIdleTime.h"
#include "support/BusNames.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>

using namespace sorvane;

namespace {

const char* const mutterService = "org.gnome.Mutter.IdleMonitor";
const char* const screenSaverService = "org.freedesktop.ScreenSaver";
// The fake Mutter object is registered only at this path, so a reader calling any other path gets
// no answer from it.
const char* const mutterPath = "/org/gnome/Mutter/IdleMonitor/Core";

using std::chrono::milliseconds;
// What a fake that answers is given to do so: a loaded machine may hold a bus
// round trip for seconds. A silent one costs the reader's own time-out.
constexpr milliseconds answerCap{30'000};
// A reader that forgot its time-out waits the bus's own 25 seconds.
constexpr qint64 farBelowTheBusDefault = 10'000;

// A stand-in for Mutter's idle monitor on its own bus connection and thread, so
// the blocking call of the reader under test really crosses the bus.
class FakeMutter final : public QDBusVirtualObject {
  public:
    // Each mode drives one outcome: a 64-bit value in milliseconds, an error reply, a reply of the
    // wrong integer width, or no reply at all.
    enum class Mode { value, error, wrongType, silent };
    // Atomic because the test thread writes it while handleMessage on the worker thread reads it.
    std::atomic<Mode> mode = Mode::value;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("GetIdletime")) return false;
        switch (mode.load()) {
        case Mode::value:
            // 123456 milliseconds as a 64-bit value, which the reader must turn into 123.456
            // seconds.
            connection.send(message.createReply(QVariant::fromValue(qulonglong(123'456))));
            break;
        case Mode::error:
            connection.send(message.createErrorReply("org.gnome.Mutter.Failed", "no monitor"));
            break;
        case Mode::wrongType:
            // The same number as a 32-bit uint; the reader must reject this type and give NaN.
            connection.send(message.createReply(QVariant::fromValue(uint(123'456))));
            break;
        case Mode::silent:
            break; // never answers
        }
        return true;
    }
};

// A stand-in for the freedesktop screen saver (as KDE Plasma serves it), at the
// object path given, on a connection of its own. It answers "Settle" at once in
// every mode: calls from one connection arrive in order, so once that answer is
// back, every call sent before it has been counted.
class FakeScreenSaver final : public QDBusVirtualObject {
  public:
    enum class Mode { value, error, wrongType, silent };
    std::atomic<Mode> mode = Mode::value;
    // Only GetSessionIdleTime calls are counted, never Settle, so after a Settle reply the count
    // is final.
    std::atomic<int> calls = 0;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("Settle")) {
            connection.send(message.createReply());
            return true;
        }
        if (message.member() != QLatin1String("GetSessionIdleTime")) return false;
        ++calls;
        switch (mode.load()) {
        case Mode::value:
            // Here the 32-bit uint is the accepted form: 42500 ms reads as 42.5 seconds. The
            // 64-bit form is the wrong type, the reverse of Mutter.
            connection.send(message.createReply(QVariant::fromValue(uint(42'500))));
            break;
        case Mode::error:
            connection.send(message.createErrorReply("org.freedesktop.DBus.Error.NotSupported", "not here"));
            break;
        case Mode::wrongType:
            connection.send(message.createReply(QVariant::fromValue(qulonglong(42'500))));
            break;
        case Mode::silent:
            break;
        }
        return true;
    }
};

// Builds an environment holding only the given variables, so the runner's own session does not
// leak into the choice of reader.
QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> variables) {
    QProcessEnvironment result;
    for (auto [name, value] : variables)
        result.insert(name, value);
    return result;
}

} // namespace

// Registers the enum with Qt's meta-type system so a QTest data column can hold it.
Q_DECLARE_METATYPE(SystemIdleTime::Reader)

class IdleTimeTests : public QObject {
    Q_OBJECT

    QThread thread_;
    FakeMutter* mutter_ = nullptr;
    FakeScreenSaver* screenSaver_ = nullptr;
    // False when the Mutter name or object could not be registered; every test that needs Mutter
    // then skips.
    bool registered_ = false;

    // Serves the screen saver at each path until the row ends.
    bool serveScreenSaver(const QStringList& paths) {
        // Every call reuses the connection named fake-screensaver. Once a registration fails, the
        // && skips the remaining paths and the result stays false.
        QDBusConnection bus = test::connectToSessionBus("fake-screensaver");
        bool served = bus.registerService(screenSaverService);
        for (const QString& path : paths)
            served = served && bus.registerVirtualObject(path, screenSaver_);
        return served;
    }

  private slots:
    void initTestCase() {
        thread_.start();
        mutter_ = new FakeMutter;
        // Moved to the worker thread so they handle calls there while the test thread blocks in a
        // synchronous read.
        mutter_->moveToThread(&thread_);
        screenSaver_ = new FakeScreenSaver;
        screenSaver_->moveToThread(&thread_);
        QDBusConnection bus = test::connectToSessionBus("fake-mutter");
        if (!bus.isConnected()) QSKIP("no session bus: run under dbus-run-session");
        // Mutter is served for every test from here on; mutterMissingFromTheBusIsUnknown later
        // releases the name.
        registered_ = bus.registerService(mutterService) && bus.registerVirtualObject(mutterPath, mutter_);
    }

    // The next row claims the screen saver's name again.
    void cleanup() { QVERIFY(test::releaseBusName("fake-screensaver", screenSaverService)); }

    // The connection is dropped and the thread joined before the deletes, so handleMessage cannot
    // be running while the objects are freed.
    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus("fake-mutter");
        thread_.quit();
        thread_.wait();
        delete mutter_;
        delete screenSaver_;
    }

    void readerFollowsTheSession_data() {
        QTest::addColumn<QProcessEnvironment>("env");
        QTest::addColumn<SystemIdleTime::Reader>("reader");
        using R = SystemIdleTime::Reader;
        // WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland selects the session-bus reader, even when
        // DISPLAY is also set, as the next row shows.
        QTest::newRow("wayland display") << environment({{"WAYLAND_DISPLAY", "wayland-0"}}) << R::sessionBus;
        QTest::newRow("wayland session") << environment({{"XDG_SESSION_TYPE", "wayland"}}) << R::sessionBus;
        QTest::newRow("xwayland is still wayland")
            << environment({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}})
            << R::sessionBus;
        // DISPLAY alone selects the X screen-saver reader, with or without a session type.
        QTest::newRow("x11") << environment({{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}})
                             << R::xScreenSaver;
        QTest::newRow("x11 without a session type") << environment({{"DISPLAY", ":1"}}) << R::xScreenSaver;
        // Set but empty variables count as absent, so this row, a tty session and an empty
        // environment all give no reader.
        QTest::newRow("empty display") << environment({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}) << R::none;
        QTest::newRow("console") << environment({{"XDG_SESSION_TYPE", "tty"}}) << R::none;
        QTest::newRow("nothing") << QProcessEnvironment() << R::none;
    }

    void readerFollowsTheSession() {
        QFETCH(QProcessEnvironment, env);
        QFETCH(SystemIdleTime::Reader, reader);
        QCOMPARE(SystemIdleTime::choose(env), reader);
    }

    void mutterReplies_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("seconds");
        QTest::newRow("milliseconds") << int(FakeMutter::Mode::value) << 123.456;
        QTest::newRow("error") << int(FakeMutter::Mode::error) << qQNaN();
        QTest::newRow("32-bit number") << int(FakeMutter::Mode::wrongType) << qQNaN();
        QTest::newRow("no answer") << int(FakeMutter::Mode::silent) << qQNaN();
    }

    void mutterReplies() {
        if (!registered_) QSKIP("could not stand in for Mutter on this bus");
        QFETCH(int, mode);
        QFETCH(double, seconds);
        mutter_->mode = FakeMutter::Mode(mode);
        const bool silent = FakeMutter::Mode(mode) == FakeMutter::Mode::silent;
        QElapsedTimer timer;
        timer.start();
        // The silent case leaves out the time-out, so the reader's own default is what the timing
        // checks below measure.
        double got = silent ? SystemIdleTime::mutterIdleSeconds(QDBusConnection::sessionBus())
                            : SystemIdleTime::mutterIdleSeconds(QDBusConnection::sessionBus(), answerCap);
        if (std::isnan(seconds)) {
            QVERIFY2(std::isnan(got), qPrintable(QString::number(got)));
        } else {
            QCOMPARE(got, seconds);
        }
        // A silent monitor costs all of the time-out, and no more than that.
        if (silent) {
            // At least 200 ms shows the reader really waited for the missing answer instead of
            // giving up at once.
            QVERIFY2(timer.elapsed() >= 200, qPrintable(QString::number(timer.elapsed())));
            QVERIFY2(timer.elapsed() < farBelowTheBusDefault, qPrintable(QString::number(timer.elapsed())));
        }
    }

    void waylandSessionAsksMutterOnly() {
        if (!registered_) QSKIP("could not stand in for Mutter on this bus");
        mutter_->mode = FakeMutter::Mode::value;
        // DISPLAY is present as well, yet 123.456 from Mutter shows the session-bus reader was
        // chosen.
        QProcessEnvironment wayland = environment({{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}});
        // Copies the runner's bus address into the reader's environment so it reaches the same bus
        // the fakes are on.
        wayland.insert("DBUS_SESSION_BUS_ADDRESS", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        // The first time-out bounds the Mutter call and the second the screen-saver call.
        SystemIdleTime idle(wayland, answerCap, answerCap);
        QCOMPARE(idle.idleSeconds(), 123.456);
    }

    void screenSaverReplies_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("seconds");
        const QStringList standard{"/org/freedesktop/ScreenSaver"};
        const QStringList older{"/ScreenSaver"};
        const QStringList both{"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
        using M = FakeScreenSaver::Mode;
        QTest::newRow("milliseconds") << standard << int(M::value) << 42.5;
        // Only /ScreenSaver is served: the call to /org/freedesktop/ScreenSaver finds no object,
        // and the reader retries at this older path.
        QTest::newRow("at /ScreenSaver") << older << int(M::value) << 42.5;
        // Both paths are served, but after an error the reader must not move on to /ScreenSaver,
        // which the call count checks.
        QTest::newRow("error") << both << int(M::error) << qQNaN();
        QTest::newRow("64-bit number") << standard << int(M::wrongType) << qQNaN();
        QTest::newRow("no answer") << both << int(M::silent) << qQNaN();
        QTest::newRow("no answer at /ScreenSaver") << older << int(M::silent) << qQNaN();
    }

    void screenSaverReplies() {
        QFETCH(QStringList, paths);
        QFETCH(int, mode);
        QFETCH(double, seconds);
        QVERIFY(serveScreenSaver(paths));
        screenSaver_->mode = FakeScreenSaver::Mode(mode);
        screenSaver_->calls = 0;
        const bool silent = FakeScreenSaver::Mode(mode) == FakeScreenSaver::Mode::silent;
        QElapsedTimer timer;
        timer.start();
        double got = silent
                         ? SystemIdleTime::screenSaverIdleSeconds(QDBusConnection::sessionBus())
                         : SystemIdleTime::screenSaverIdleSeconds(QDBusConnection::sessionBus(), answerCap);
        if (std::isnan(seconds))
            QVERIFY2(std::isnan(got), qPrintable(QString::number(got)));
        else
            QCOMPARE(got, seconds);
        // The second path is asked only after a prompt "not here", never after an
        // error or a time-out: one object is asked, once.
        QDBusMessage settle = QDBusMessage::createMethodCall(screenSaverService, paths.constLast(),
                                                             screenSaverService, "Settle");
        // The last path is served in every row, so this call cannot fail for want of an object.
        QCOMPARE(QDBusConnection::sessionBus().call(settle, QDBus::Block, int(answerCap.count())).type(),
                 QDBusMessage::ReplyMessage);
        // In the rows with only /ScreenSaver, the first attempt never reaches the fake, so a count
        // of 1 still means one call, made at the older path.
        QCOMPARE(screenSaver_->calls.load(), 1);
        if (silent)
            QVERIFY2(timer.elapsed() < farBelowTheBusDefault, qPrintable(QString::number(timer.elapsed())));
    }

    // Wayland: Mutter first; when it cannot say, the screen saver; when neither
    // can, unknown.
    void waylandSessionFallsBackToTheScreenSaver_data() {
        QTest::addColumn<int>("mutter");
        QTest::addColumn<bool>("screenSaver");
        QTest::addColumn<double>("seconds");
        QTest::newRow("mutter answers") << int(FakeMutter::Mode::value) << true << 123.456;
        // Mutter's error reply, or its silence in the next row, hands the read to the screen
        // saver, giving 42.5.
        QTest::newRow("mutter fails") << int(FakeMutter::Mode::error) << true << 42.5;
        QTest::newRow("mutter silent") << int(FakeMutter::Mode::silent) << true << 42.5;
        // Mutter fails and no screen-saver name is claimed, so both reads fail and the result is
        // NaN.
        QTest::newRow("neither") << int(FakeMutter::Mode::error) << false << qQNaN();
    }

    void waylandSessionFallsBackToTheScreenSaver() {
        if (!registered_) QSKIP("could not stand in for Mutter on this bus");
        QFETCH(int, mutter);
        QFETCH(bool, screenSaver);
        QFETCH(double, seconds);
        mutter_->mode = FakeMutter::Mode(mutter);
        screenSaver_->mode = FakeScreenSaver::Mode::value;
        if (screenSaver) QVERIFY(serveScreenSaver({"/org/freedesktop/ScreenSaver"}));
        QProcessEnvironment wayland = environment({{"WAYLAND_DISPLAY", "wayland-0"}});
        wayland.insert("DBUS_SESSION_BUS_ADDRESS", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        // A silent Mutter is let time out as in use; the screen saver then has all the time it needs.
        const milliseconds mutterTimeout =
            FakeMutter::Mode(mutter) == FakeMutter::Mode::silent ? SystemIdleTime::busTimeout : answerCap;
        // In the silent row Mutter's wait lasts SystemIdleTime::busTimeout before the screen saver
        // is asked.
        const double got = SystemIdleTime(wayland, mutterTimeout, answerCap).idleSeconds();
        if (std::isnan(seconds))
            QVERIFY2(std::isnan(got), qPrintable(QString::number(got)));
        else
            QCOMPARE(got, seconds);
    }

    void withoutAReaderIdleTimeIsUnknown() {
        // An empty environment gives no reader, and idleSeconds reports NaN without asking
        // anything.
        QVERIFY(std::isnan(SystemIdleTime(QProcessEnvironment()).idleSeconds()));
        // An X screen that is not there, even where another program serves display 97.
        SystemIdleTime x11(environment({{"DISPLAY", ":97.99"}, {"XDG_SESSION_TYPE", "x11"}}));
        // The reader is chosen from DISPLAY alone; only the read itself fails.
        QCOMPARE(x11.reader(), SystemIdleTime::Reader::xScreenSaver);
        QVERIFY(std::isnan(x11.idleSeconds()));
    }

    void mutterMissingFromTheBusIsUnknown() {
        QDBusConnection bus = test::connectToSessionBus("no-mutter");
        if (!bus.isConnected()) QSKIP(qPrintable("no session bus: " + bus.lastError().message()));
        // Drops the Mutter name held since initTestCase, leaving it unowned. QTest runs slots in
        // declaration order, so no later test needs it.
        QVERIFY(test::releaseBusName("fake-mutter", mutterService));
        // With no owner for the name, the call fails and the read gives NaN.
        QVERIFY(std::isnan(SystemIdleTime::mutterIdleSeconds(bus)));
        QDBusConnection::disconnectFromBus("no-mutter");
    }
};

QTEST_GUILESS_MAIN(IdleTimeTests)
#include "IdleTimeTests.moc"
