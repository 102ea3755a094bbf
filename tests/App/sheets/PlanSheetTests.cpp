/*
 * Drives a PlanSheet built from a fixed cleanup plan and checks the labels it shows, what its copy
 * button leaves on the clipboard, and how Return, Enter and Escape act on it. Each test builds a
 * new sheet with "/home/dev" as the home folder and the application clipboard, passed by
 * reference. Tests that read the clipboard first put a known value on it. That way a copy, or the
 * lack of one, shows in what is read back.
 */
#include "App/sheets/PlanSheet.h"
#include "support/AppTestSupport.h"

#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

using namespace sorvane;

namespace {

// Builds the QString from the view's explicit length, so the view need not be null-terminated;
// used to compare the clipboard with the plan's JSON.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "/home/developer/x" begins with the characters "/home/dev" but is not below that folder, so it
// shows that only a whole path component counts as inside home. The kept entry is text the sheet
// must not show.
CleanupPlan plan() {
    return CleanupPlan{.id = Uuid::random(),
                       .items = {{.path = "/home/dev/Projects/app/build",
                                  .title = "app build",
                                  .operation = PlannedOperation::moveFolderToTrash,
                                  .estimatedBytes = 500'000'000},
                                 {.path = "/home/dev",
                                  .title = "home",
                                  .operation = PlannedOperation::moveFolderToTrash,
                                  .estimatedBytes = 1},
                                 {.path = "/home/developer/x",
                                  .title = "iPhone 15",
                                  .operation = PlannedOperation::eraseSimulator,
                                  .estimatedBytes = 2'000},
                                 {.path = "/home/dev/rtl-\u202Edcba/node_modules",
                                  .title = "rtl-\u202Edcba / node_modules",
                                  .operation = PlannedOperation::moveFolderToTrash,
                                  .estimatedBytes = 3'000}},
                       .kept = {"other: refused"}};
}

} // namespace

class PlanSheetTests : public QObject {
    Q_OBJECT

  private slots:
    // Paths below the home folder start with "~", others and the home itself are
    // whole; the full path is always the hover help. A bidi control in a name
    // shows as a mark, so the letters keep their order; the copied JSON keeps it.
    void showsEachPlannedItem() {
        PlanSheet sheet(plan(), "/home/dev", *QGuiApplication::clipboard());
        // Each pair is the label text and its tooltip; the tooltip of the fourth item also has the
        // mark in place of the control.
        const std::pair<const char*, const char*> paths[] = {
            {"~/Projects/app/build", "/home/dev/Projects/app/build"},
            {"/home/dev", "/home/dev"},
            {"/home/developer/x", "/home/developer/x"},
            {"~/rtl-\uFFFDdcba/node_modules", "/home/dev/rtl-\uFFFDdcba/node_modules"},
        };
        for (const auto& [shown, full] : paths) {
            // QVERIFY2 prints the expected text when no label carries it.
            QLabel* label = test::withText<QLabel>(sheet, QString::fromUtf8(shown));
            QVERIFY2(label, shown);
            QCOMPARE(label->toolTip(), QString::fromUtf8(full));
        }
        QVERIFY(test::withText<QLabel>(sheet, QStringLiteral("rtl-\uFFFDdcba / node_modules")));
        QVERIFY(test::withText<QLabel>(sheet, QStringLiteral("Would move this folder to Trash")));
        QVERIFY(test::withText<QLabel>(sheet, QStringLiteral("Would permanently erase this simulator")));
        // 500'000'000 bytes shows as "500 MB", so sizes here are in powers of 1000; in 1024-based
        // units it would be about 477.
        QVERIFY(test::withText<QLabel>(sheet, QStringLiteral("Estimated on disk: 500 MB")));
        QVERIFY(test::withText<QLabel>(sheet, QStringLiteral("Preview only. Nothing changed.")));
        // Entries in kept are not listed on the sheet.
        QVERIFY(!test::withText<QLabel>(sheet, QStringLiteral("other: refused")));
    }

    // The clipboard holds the plan's JSON alone, however often it is copied and
    // whatever it held before; an empty plan copies its empty list.
    void copyReplacesTheClipboard() {
        QClipboard& clipboard = *QGuiApplication::clipboard();
        for (const CleanupPlan& shown :
             {plan(), CleanupPlan{.id = Uuid::random(), .items = {}, .kept = {}}}) {
            // The earlier contents carry both HTML and text, so the hasHtml check below can tell
            // replaced data from text set alongside it.
            auto* before = new QMimeData;
            before->setHtml(QStringLiteral("<b>earlier</b>"));
            before->setText(QStringLiteral("earlier"));
            clipboard.setMimeData(before);
            PlanSheet sheet(shown, "/home/dev", clipboard);
            sheet.show();
            QPushButton* copy = test::withText<QPushButton>(sheet, QStringLiteral("Copy plan as JSON"));
            QVERIFY(copy);
            // Clicking twice shows that a second copy leaves the same JSON rather than adding to
            // it.
            copy->click();
            copy->click();
            QCOMPARE(clipboard.text(), qt(shown.json()));
            // No HTML left means the whole earlier mime data was replaced.
            QVERIFY(!clipboard.mimeData()->hasHtml());
            // Copying does not close the sheet.
            QVERIFY(sheet.isVisible());
        }
    }

    // Return presses Done from a path a click put the focus on; Escape closes too.
    void returnAndEscapeClose() {
        for (const auto key : {Qt::Key_Return, Qt::Key_Escape}) {
            // Sentinel text; the check at the end shows that neither key copied anything.
            QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
            PlanSheet sheet(plan(), "/home/dev", *QGuiApplication::clipboard());
            sheet.show();
            // Waiting for activation lets the click below move focus and lets key events reach the
            // sheet.
            QVERIFY(QTest::qWaitForWindowActive(&sheet));
            QLabel* path = test::withText<QLabel>(sheet, QStringLiteral("~/Projects/app/build"));
            QVERIFY(path);
            // The label must take focus from a mouse click, so Return starts from a widget other
            // than a button.
            QTest::mouseClick(path, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), path);
            QTest::keyClick(path, key);
            QVERIFY(!sheet.isVisible());
            // Return ends with Accepted, as Done does; Escape ends with Rejected.
            QCOMPARE(sheet.result(), int(key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected));
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
        }
    }

    // Return or Enter on the focused "Copy plan as JSON" copies, as Space does,
    // and the sheet stays.
    void returnPressesTheFocusedCopy() {
        // Enter is the keypad key, so it is sent with KeypadModifier below.
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
            const CleanupPlan shown = plan();
            PlanSheet sheet(shown, "/home/dev", *QGuiApplication::clipboard());
            sheet.show();
            QVERIFY(QTest::qWaitForWindowActive(&sheet));
            QPushButton* copy = test::withText<QPushButton>(sheet, QStringLiteral("Copy plan as JSON"));
            QVERIFY(copy);
            // Focus given as if reached with Tab, the way a keyboard user would reach the button.
            copy->setFocus(Qt::TabFocusReason);
            QTest::keyClick(copy, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            // The focused copy button takes the key, so the sheet's Done action does not fire and
            // the sheet stays open.
            QVERIFY(sheet.isVisible());
            QCOMPARE(QGuiApplication::clipboard()->text(), qt(shown.json()));
        }
    }
};

SORVANE_APP_TEST_MAIN(PlanSheetTests)
#include "PlanSheetTests.moc"
