/*
 * Checks how DisplaySettings learns the desktop's appearance: the mapping from a portal ReadAll
 * answer to a Desktop value, the precedence of environment variables over the desktop, and live
 * following of a portal over D-Bus. For the live tests, initTestCase puts FakePortal on its own
 * session-bus connection named "fake-portal", under the portal's service name and object path.
 * DisplaySettings then watches through separate connections, and `change` emits SettingChanged
 * from the portal's connection. Those tests skip when `bus_` records that the bus or the
 * registration was not available.
 */
#include "App/theme/DisplaySettings.h"
#include "support/AppTestSupport.h"
#include "support/BusNames.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QSignalSpy>

using namespace sorvane;
using Desktop = DisplaySettings::Desktop;
using PortalSettings = DisplaySettings::PortalSettings;

namespace {

// Namespaces read by the mapping, and the path and interface that both the ReadAll handler and
// `change` use.
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnome = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeAccessibility = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// A stand-in for the desktop portal's Settings interface.
class FakePortal final : public QDBusVirtualObject {
  public:
    // Sent back as the next ReadAll answer; each test sets it before DisplaySettings asks.
    PortalSettings settings;
    // When false, ReadAll is still claimed but never answered, so the caller's call stays pending.
    bool answers = true;

    QString introspect(const QString&) const override { return {}; }
    // Only ReadAll on the Settings interface is taken; returning false declines any other call.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != settingsInterface || message.member() != QLatin1String("ReadAll"))
            return false;
        if (answers) connection.send(message.createReply(QVariant::fromValue(settings)));
        return true;
    }
};

// An empty optional in the Desktop rows: the desktop said nothing about that setting, as against
// an explicit true or false.
std::optional<bool> no;

} // namespace

// Lets Desktop serve as a QTest data column.
Q_DECLARE_METATYPE(sorvane::DisplaySettings::Desktop)

class DisplaySettingsTests : public QObject {
    Q_OBJECT

    FakePortal portal_;
    // Whether the fake portal's service and object were registered; the bus-bound tests skip
    // without it.
    bool bus_ = false;

    // The value is wrapped in a QDBusVariant so it travels as a D-Bus variant inside the signal.
    void change(const QString& space, const QString& key, const QVariant& value) {
        auto signal =
            QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        signal << space << key << QVariant::fromValue(QDBusVariant(value));
        QDBusConnection(QStringLiteral("fake-portal")).send(signal);
    }

  private slots:
    void initTestCase() {
        // Must come before the fake portal can put PortalSettings into a reply.
        qDBusRegisterMetaType<PortalSettings>();
        QDBusConnection bus = test::connectToSessionBus("fake-portal");
        // The && chain stops at the first failure, so with no connection nothing is registered and
        // `bus_` stays false.
        bus_ = bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) &&
               bus.registerVirtualObject(portalPath, &portal_);
    }

    // Drops the connection named in initTestCase, along with the service registered on it.
    void cleanupTestCase() { QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal")); }

    // Each row pairs a ReadAll answer with the Desktop it must map to; the fields are, in order,
    // dark, increasedContrast and reducedMotion.
    void portalValues_data() {
        QTest::addColumn<PortalSettings>("settings");
        QTest::addColumn<Desktop>("desktop");
        const auto wrapped = [](const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); };
        QTest::newRow("nothing") << PortalSettings{} << Desktop{};
        QTest::newRow("prefers dark")
            << PortalSettings{{appearance, {{"color-scheme", 1u}}}} << Desktop{true, no, no};
        // The portal's explicit preference wins over GNOME's key; in the next row, 0 leaves the
        // choice to GNOME's "prefer-dark".
        QTest::newRow("prefers light over GNOME's dark")
            << PortalSettings{{appearance, {{"color-scheme", 2u}}},
                              {gnome, {{"color-scheme", "prefer-dark"}}}}
            << Desktop{false, no, no};
        QTest::newRow("no preference, GNOME dark")
            << PortalSettings{{appearance, {{"color-scheme", 0u}}},
                              {gnome, {{"color-scheme", "prefer-dark"}}}}
            << Desktop{true, no, no};
        // A 0 with nothing else sets no field, so the result is an empty Desktop.
        QTest::newRow("no preference alone")
            << PortalSettings{{appearance, {{"color-scheme", 0u}}}} << Desktop{};
        // Values nested in a second variant are unwrapped, so contrast 1 still gives
        // increasedContrast true.
        QTest::newRow("older portal wraps values")
            << PortalSettings{{appearance, {{"color-scheme", wrapped(1u)}, {"contrast", wrapped(1u)}}}}
            << Desktop{true, true, no};
        // GNOME's enable-animations is inverted: false becomes reducedMotion true.
        QTest::newRow("GNOME high contrast, animations off")
            << PortalSettings{{gnomeAccessibility, {{"high-contrast", true}}},
                              {gnome, {{"enable-animations", false}}}}
            << Desktop{no, true, true};
        // Contrast 0 gives false despite GNOME's high contrast, and reduced-motion 1 gives true
        // despite animations being on.
        QTest::newRow("portal contrast and motion win over GNOME's")
            << PortalSettings{{appearance, {{"contrast", 0u}, {"reduced-motion", 1u}}},
                              {gnomeAccessibility, {{"high-contrast", true}}},
                              {gnome, {{"enable-animations", true}}}}
            << Desktop{no, false, true};
        // A string or a bool where a number is read, and a number where GNOME's bool or string is
        // read, are each dropped rather than converted.
        QTest::newRow("values of the wrong type count as absent")
            << PortalSettings{{appearance, {{"color-scheme", "1"}, {"contrast", true}}},
                              {gnome, {{"enable-animations", 0u}, {"color-scheme", 1u}}}}
            << Desktop{};
    }

    void portalValues() {
        QFETCH(PortalSettings, settings);
        QFETCH(Desktop, desktop);
        QVERIFY(DisplaySettings::desktopFromPortal(settings) == desktop);
    }

    // An appearance of "light" in the environment pins dark to false, so darkChanged never fires.
    // Reduced motion is not pinned, so it follows the desktop and signals once per real change.
    // The transparency variable outlasts an empty desktop.
    void environmentOverridesTheDesktop() {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("SORVANE_APPEARANCE"), QStringLiteral("light"));
        environment.insert(QStringLiteral("SORVANE_REDUCE_TRANSPARENCY"), QStringLiteral("1"));
        DisplaySettings display(environment);
        QVERIFY(display.reducedTransparency());
        QSignalSpy dark(&display, &DisplaySettings::darkChanged);
        QSignalSpy motion(&display, &DisplaySettings::reducedMotionChanged);
        display.setDesktop({.dark = true, .increasedContrast = {}, .reducedMotion = true});
        QVERIFY(!display.dark());
        QVERIFY(display.reducedMotion());
        QCOMPARE(dark.size(), 0);
        QCOMPARE(motion.size(), 1);
        display.setDesktop({.dark = true, .increasedContrast = {}, .reducedMotion = true});
        QCOMPARE(motion.size(), 1); // no change, no signal
        display.setDesktop({});
        QVERIFY(!display.reducedMotion()); // the desktop said nothing: the default
        QVERIFY(display.reducedTransparency());
    }

    // The portal is asked without waiting; its answer and later changes switch
    // the settings live.
    void followsThePortalWithoutWaiting() {
        if (!bus_) QSKIP("no session bus: run under dbus-run-session");
        portal_.answers = true;
        // color-scheme 1 should turn dark on once the answer arrives.
        portal_.settings = {{appearance, {{"color-scheme", 1u}}}, {gnome, {{"enable-animations", true}}}};
        DisplaySettings display{QProcessEnvironment()};
        QSignalSpy changed(&display, &DisplaySettings::changed);
        // Watches through a connection apart from the portal's, so the call and its answer pass
        // through the bus.
        display.watchDesktop(test::connectToSessionBus("display-a"));
        QVERIFY(!display.dark()); // not yet answered
        // QTRY runs the event loop until the asynchronous answer is handled; that answer gives
        // exactly one `changed`.
        QTRY_VERIFY(display.dark());
        QCOMPARE(changed.size(), 1);

        change(appearance, QStringLiteral("color-scheme"), 2u);
        QTRY_VERIFY(!display.dark());
        change(gnome, QStringLiteral("enable-animations"), false);
        QTRY_VERIFY(display.reducedMotion());
        // The same key under a namespace that is not read; the check after the contrast change
        // shows it did not turn dark on.
        change(QStringLiteral("org.example.other"), QStringLiteral("color-scheme"), 1u);
        change(gnomeAccessibility, QStringLiteral("high-contrast"), true);
        QTRY_VERIFY(display.increasedContrast());
        QVERIFY(!display.dark());
        // Closes this test's connection so the next test watches through a fresh one.
        QDBusConnection::disconnectFromBus(QStringLiteral("display-a"));
    }

    void aPortalThatNeverAnswersHoldsNothingUp() {
        if (!bus_) QSKIP("no session bus: run under dbus-run-session");
        // ReadAll is claimed but never answered, so any caller that waited would hang until the
        // bus's own time-out.
        portal_.answers = false;
        DisplaySettings display{QProcessEnvironment()};
        const QDBusConnection bus = test::connectToSessionBus("display-b");
        QElapsedTimer timer;
        timer.start();
        display.watchDesktop(bus);
        // Waiting for the portal would take the bus's own 25 seconds.
        QVERIFY2(timer.elapsed() < 10'000, qPrintable(QString::number(timer.elapsed())));
        // Defaults stand while the answer is pending, yet a SettingChanged signal is still
        // followed.
        QVERIFY(!display.dark());
        change(appearance, QStringLiteral("color-scheme"), 1u);
        QTRY_VERIFY(display.dark());
        QDBusConnection::disconnectFromBus(QStringLiteral("display-b"));
    }
};

SORVANE_APP_TEST_MAIN(DisplaySettingsTests)
#include "DisplaySettingsTests.moc"
