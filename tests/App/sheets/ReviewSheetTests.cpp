/*
 * Tests ReviewSheet, which lists storage items before a plan is made and reports the confirmation
 * through a Perform callback taking one bool. A checkbox named "erase-ack" appears only when an
 * item has a device id, and "confirm-cleanup" stays disabled until it is checked. Calls records
 * every argument the callback receives, so each test compares the whole sequence; an empty
 * sequence means the sheet closed without asking. Widgets are found by object name. The last test
 * changes the application palette and sets it back to light.
 */
#include "App/sheets/ReviewSheet.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandButtons.h"
#include "support/AppTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <optional>

using namespace sorvane;

namespace {

// A device id makes the item a simulator; without one it is a build. Every url starts with
// "/home/dev/", which the label count below relies on.
StorageItem item(const std::string& name, std::optional<std::string> deviceID = std::nullopt) {
    return StorageItem{.url = "/home/dev/" + name,
                       .kind = deviceID ? StorageKind::simulators : StorageKind::builds,
                       .title = name,
                       .explanation = "Build output",
                       .rebuild = "Run the build again",
                       .measurement = {.bytes = 2'000'000,
                                       .logicalBytes = 2'000'000,
                                       .files = 1,
                                       .modified = std::nullopt,
                                       .fingerprint = {},
                                       .complete = true},
                       .deviceID = std::move(deviceID)};
}

// What the sheet passed to `perform`, call by call.
struct Calls {
    // One entry per call of the callback, in call order.
    std::vector<bool> received;
    // The lambda keeps a pointer to this Calls, so each test declares Calls before the sheet and
    // it outlives the sheet.
    ReviewSheet::Perform perform() {
        return [this](bool allow) { received.push_back(allow); };
    }
};

} // namespace

class ReviewSheetTests : public QObject {
    Q_OBJECT

  private slots:
    // Without a simulator there is nothing to acknowledge: the plan is asked for at once, without simulators.
    // A bidi control in a name shows as a mark, so its title and path keep their order.
    void withoutSimulatorConfirmsAtOnce() {
        Calls calls;
        // None of the three items has a device id.
        ReviewSheet sheet({item("a"), item("b"), item("rtl-\u202Edcba")}, calls.perform());
        sheet.show();
        // With no simulator the checkbox does not exist at all, not merely hidden.
        QVERIFY(!sheet.findChild<QCheckBox*>(QStringLiteral("erase-ack")));
        QPushButton* confirm;
        FIND(confirm, &sheet, "confirm-cleanup");
        QVERIFY(confirm->isEnabled());
        int blocks = 0;
        // Titles such as "a" do not start with the folder prefix, so only path labels are counted:
        // one per item, three in all.
        for (const auto* label : sheet.findChildren<QLabel*>())
            if (label->text().startsWith(QLatin1String("/home/dev/"))) ++blocks;
        QCOMPARE(blocks, 3);
        // Both the title and the path show the mark in place of the bidi control.
        QVERIFY(test::withText<QLabel>(sheet, QStringLiteral("rtl-\uFFFDdcba")));
        QVERIFY(test::withText<QLabel>(sheet, QStringLiteral("/home/dev/rtl-\uFFFDdcba")));
        const QString caution = QStringLiteral(
            "Changed items are kept. Close builds and development servers first. Disk-space estimates can "
            "differ because of shared blocks (reflinks, snapshots) and hard links.");
        bool cautioned = false;
        for (const auto* label : sheet.findChildren<QLabel*>())
            cautioned = cautioned || label->text() == caution;
        QVERIFY(cautioned);

        confirm->click();
        // One call with false: nothing was acknowledged, so simulators are not allowed.
        QCOMPARE(calls.received, std::vector<bool>{false});
        QVERIFY(!sheet.isVisible());
    }

    // A simulator device asks for the acknowledgement, in the warning colour,
    // before the plan can be asked for; what was acknowledged is passed on.
    void simulatorNeedsTheAcknowledgement() {
        Calls calls;
        // Only the middle item has a device id, and that alone brings in the acknowledgement.
        ReviewSheet sheet({item("a"), item("Devices/1", "1"), item("c")}, calls.perform());
        sheet.show();
        QCheckBox* acknowledgement;
        FIND(acknowledgement, &sheet, "erase-ack");
        QPushButton* confirm;
        FIND(confirm, &sheet, "confirm-cleanup");
        QVERIFY(acknowledgement->isVisible());
        // Compared with the light value, because the application palette is light here; the last
        // test restores it to light.
        QCOMPARE(acknowledgement->palette().color(QPalette::WindowText),
                 Woodland::warning.resolved(ColorScheme::light));
        QVERIFY(!confirm->isEnabled());

        // Clicking the box three times shows that the button's enabled state follows each check
        // and uncheck.
        acknowledgement->click();
        QVERIFY(confirm->isEnabled());
        acknowledgement->click();
        QVERIFY(!confirm->isEnabled());
        acknowledgement->click();
        confirm->click();
        // One call with true, made after the box was checked.
        QCOMPARE(calls.received, std::vector<bool>{true});
        QVERIFY(!sheet.isVisible());
    }

    // Return confirms nothing from anywhere but the button itself; Cancel and
    // Escape close without asking for a plan.
    void onlyTheButtonConfirms() {
        // A single Calls is shared by both sheets, so the empty check at the end covers both.
        Calls calls;
        {
            // The inner scope destroys this sheet before the second one is built.
            ReviewSheet sheet({item("a")}, calls.perform());
            sheet.show();
            QVERIFY(QTest::qWaitForWindowActive(&sheet));
            QLabel* path = test::withText<QLabel>(sheet, QStringLiteral("/home/dev/a"));
            QVERIFY(path);
            QTest::mouseClick(path, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), path);
            // Neither Return nor keypad Enter on a focused label confirms, and the sheet stays
            // open.
            QTest::keyClick(path, Qt::Key_Return);
            QTest::keyClick(path, Qt::Key_Enter, Qt::KeypadModifier);
            QVERIFY(sheet.isVisible());
            QTest::keyClick(&sheet, Qt::Key_Escape);
            QVERIFY(!sheet.isVisible());
        }
        ReviewSheet sheet({item("a")}, calls.perform());
        sheet.show();
        QPushButton* cancel;
        FIND(cancel, &sheet, "cleanup-cancel");
        // Cancel closes the sheet without calling the callback.
        cancel->click();
        QVERIFY(!sheet.isVisible());
        QVERIFY(calls.received.empty());
    }

    // Return or Enter on a focused button or toggle presses it, as Space does.
    void returnPressesTheFocusedControl_data() {
        // Each row gives a control's object name, the key pressed on it and a summary of the state
        // after the press.
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        QTest::newRow("Create preview plan")
            << "confirm-cleanup" << int(Qt::Key_Return) << "closed; asked [no]";
        QTest::newRow("Create preview plan, Enter")
            << "confirm-cleanup" << int(Qt::Key_Enter) << "closed; asked [no]";
        QTest::newRow("Cancel") << "cleanup-cancel" << int(Qt::Key_Return) << "closed; asked []";
        // This row needs a simulator item so that the checkbox exists; Return toggles it, and the
        // sheet stays open without a call.
        QTest::newRow("acknowledgement")
            << "erase-ack" << int(Qt::Key_Return) << "open; acknowledged; asked []";
    }
    void returnPressesTheFocusedControl() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, after);
        Calls calls;
        // Only the acknowledgement row adds a device id, so in the other rows confirm starts
        // enabled.
        const bool simulator = control == QLatin1String("erase-ack");
        ReviewSheet sheet(
            {item("a"), item("iPhone", simulator ? std::optional<std::string>("device") : std::nullopt)},
            calls.perform());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        // QAbstractButton covers both push buttons and the checkbox.
        QAbstractButton* pressed = nullptr;
        FIND(pressed, &sheet, control);
        pressed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pressed, static_cast<Qt::Key>(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QStringList asked;
        for (const bool allow : calls.received)
            asked << (allow ? QStringLiteral("yes") : QStringLiteral("no"));
        auto* acknowledgement = sheet.findChild<QCheckBox*>(QStringLiteral("erase-ack"));
        // "%1;%2 asked [%3]" builds, for example, "closed;" + "" + " asked [no]" = "closed; asked
        // [no]", or "open;" + " acknowledged;" + " asked []".
        QCOMPARE(QStringLiteral("%1;%2 asked [%3]")
                     .arg(sheet.isVisible() ? "open" : "closed",
                          acknowledgement && acknowledgement->isChecked() ? QStringLiteral(" acknowledged;")
                                                                          : QString(),
                          asked.join(", ")),
                 after);
    }

    // "Create preview plan" is filled with the action colour itself, not a
    // style's shading of it, and its text keeps clear of the edges.
    void confirmIsFilledWithTheActionColour_data() {
        // The pixel check runs once per colour scheme.
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void confirmIsFilledWithTheActionColour() {
        QFETCH(ColorScheme, scheme);
        // The application palette decides which value of the Woodland colours the button uses.
        QApplication::setPalette(Woodland::palette(scheme));
        Calls calls;
        ReviewSheet sheet({item("a")}, calls.perform());
        sheet.show();
        QPushButton* confirm;
        FIND(confirm, &sheet, "confirm-cleanup");
        // Renders the button alone, so pixel coordinates are relative to the button.
        const QImage pixels = confirm->grab().toImage();
        const QRgb fill = Woodland::actionFill.resolved(scheme).rgb();
        const int width = pixels.width();
        const int height = pixels.height();
        // Four points, three to five pixels in from the middle of each edge, must equal the fill
        // colour exactly. A style's gradient or shading would change them.
        for (const QPoint at : {QPoint(width / 2, 3), QPoint(width / 2, height - 4), QPoint(4, height / 2),
                                QPoint(width - 5, height / 2)})
            QCOMPARE(QColor(pixels.pixel(at)).name(), QColor(fill).name());
        // Start values for the text's column range; if no pixel differs from the fill, last stays
        // -1 and the check below fails.
        int first = width;
        int last = -1;
        // Skips a margin of two columns and three rows, then records the leftmost and rightmost
        // columns holding any pixel that differs from the fill, which is the text.
        for (int x = 2; x < width - 2; ++x)
            for (int y = 3; y < height - 3; ++y)
                if (pixels.pixel(x, y) != fill) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        QVERIFY(last > first);
        // With a width of 120 and a room of 10, the text must lie within columns 10 to 109.
        const int room = WoodlandButtons::filledPadding - 2;
        QVERIFY2(first >= room && last < width - room,
                 qPrintable(QStringLiteral("text from %1 to %2 of %3").arg(first).arg(last).arg(width)));
        // Restores the light palette so that tests run after this one see the light colours.
        QApplication::setPalette(Woodland::palette(ColorScheme::light));
    }
};

SORVANE_APP_TEST_MAIN(ReviewSheetTests)
#include "ReviewSheetTests.moc"
