#include "App/sheets/DetailSheet.h"
#include "App/sheets/LocationsSheet.h"
#include "App/sheets/PlanSheet.h"
#include "App/sheets/ReviewSheet.h"
#include "App/sheets/SheetScrollArea.h"
#include "App/state/StorageModel.h"
#include "App/window/ContentView.h"
#include "App/window/ResultsListModel.h"
#include "App/window/ResultsView.h"
#include "Core/base/ScanCancellation.h"
#include "Core/files/FileInspection.h"
#include "support/AppTestSupport.h"
#include "support/ModelHarness.h"
#include "support/WindowFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <memory>
#include <set>
#include <string>

using namespace sorvane;
using test::find;
using test::ModelHarness;

namespace {

// The window, its sheets and its buttons by identifier.
struct Window : test::WindowFixture {
    QDialog* sheet(ContentView::Sheet which) const { return view->sheet(which); }

    // Clicks a toolbar button or a window button by its identifier.
    void press(const char* id) const {
        auto* button = find<QAbstractButton>(view.get(), QLatin1String(id));
        QVERIFY2(button && button->isVisible() && button->isEnabled(), id);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

// Every identifier in `ids` names an object under `root`.
void expectIdentifiers(const QObject* root, std::initializer_list<const char*> ids) {
    for (const char* id : ids)
        QVERIFY2(root->findChild<QObject*>(QLatin1String(id)), id);
}

StorageItem simulatorDevice(const ModelHarness& harness) {
    auto device = harness.item("Devices/5C1A");
    device.kind = StorageKind::simulators;
    device.deviceID = "5C1A";
    return device;
}

StorageItem workFolder(const ModelHarness& harness) {
    auto folder = harness.item(".claude/worktrees/fix");
    folder.kind = StorageKind::workspaces;
    folder.workspaceGroup = "Claude";
    return folder;
}

// What a control is called in a failure message and the tables: its
// identifier, or a button's text where it has none.
QString called(const QWidget* widget) {
    if (!widget) return QStringLiteral("(nothing)");
    if (!widget->objectName().isEmpty()) return widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    return QString::fromLatin1(widget->metaObject()->className());
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
    return read ? read->text(QAccessible::Name).trimmed() : QString();
}

// Clicks the details button `item`'s row paints.
void openDetails(const Window& window, const StorageItem& item) {
    auto* list = window.view->findChild<ResultsView*>();
    QVERIFY(list);
    const int row = window.view->results().rowOf(QString::fromStdString("select-" + item.url));
    QVERIFY(row >= 0);
    list->scrollTo(window.view->results().index(row));
    const QRect details = list->controlRect(row, ResultsView::Control::details);
    QVERIFY(!details.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, details.center());
}

// A key pressed where the keyboard focus is, or on the active window when
// nothing has it, as a user presses it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QVERIFY2(at, "no window takes keys");
    QTest::keyClick(at, static_cast<Qt::Key>(key), modifiers);
}

// Tab pressed until the focus reaches the control `id` names, at most 40 times.
bool tabTo(const QString& id) {
    for (int presses = 0;
         presses < 40 && QApplication::focusWidget() && called(QApplication::focusWidget()) != id; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return called(QApplication::focusWidget()) == id;
}

// Makes `window` the active window, as a window manager does; the offscreen
// platform has none.
bool activate(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitFor([window] { return window->isActiveWindow(); });
}

} // namespace

class WindowSheetsTests : public QObject {
    Q_OBJECT

  private slots:
    // Every identifier of the window, its rows and its four sheets, each sheet
    // opened as the user opens it.
    void everyIdentifierIsThere() {
        Window window;
        const auto folder = window.harness.dir.makeDir("projects");
        window.model->save(std::vector<std::string>{folder});
        window.model->setKept({"/elsewhere/kept"});
        expectIdentifiers(window.view.get(),
                          {"total-size", "locations", "pause-scan", "stop-scan", "scan", "search",
                           "select-visible", "suggested-locations", "start-scan", "scan-coverage", "status",
                           "low-space-notice", "capacity-unavailable", "view-plan", "review"});

        const auto build = window.harness.item("app/build");
        const auto device = simulatorDevice(window.harness);
        const auto work = workFolder(window.harness);
        QVERIFY(window.scan(ModelHarness::result({build, device, work})));
        const ResultsListModel& results = window.view->results();
        for (const std::string& id : {"select-" + build.url, "safety-status-" + build.url,
                                      "select-" + work.url, std::string("workspace-group-Claude")})
            QVERIFY2(results.rowOf(QString::fromStdString(id)) >= 0, id.c_str());

        window.press("locations");
        QDialog* settings = window.sheet(ContentView::Sheet::settings);
        QVERIFY(qobject_cast<LocationsSheet*>(settings) && settings->isVisible());
        QCOMPARE(settings->windowModality(), Qt::WindowModal);
        expectIdentifiers(settings,
                          {"scan-scope", "find-project-locations", "remove-root-0", "automatic-refresh",
                           "low-space-warnings", "show-kept", "locations-cancel", "locations-save"});
        // An identifier names one control in the window, the sheet's included.
        const auto showKept = window.view->findChildren<QPushButton*>(QStringLiteral("show-kept"));
        QCOMPARE(showKept.size(), 1);
        QCOMPARE(showKept.first()->text(), QStringLiteral("Show all kept items"));
        QTest::keyClick(settings, Qt::Key_Escape);
        QVERIFY(!window.view->settings());

        // The row's details button.
        auto* list = window.view->findChild<ResultsView*>();
        QVERIFY(list);
        const int row = results.rowOf(QString::fromStdString("select-" + build.url));
        list->scrollTo(results.index(row));
        const QRect details = list->controlRect(row, ResultsView::Control::details);
        QVERIFY(!details.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, details.center());
        QDialog* detail = window.sheet(ContentView::Sheet::detail);
        QVERIFY(qobject_cast<DetailSheet*>(detail) && detail->isVisible());
        expectIdentifiers(detail, {"check-safety", "safety-evidence", "safety-verdict"});
        QTest::keyClick(detail, Qt::Key_Escape);
        QVERIFY(!window.view->inspecting());

        window.model->setSelected({build.url, device.url});
        window.press("review");
        QDialog* review = window.sheet(ContentView::Sheet::review);
        QVERIFY(qobject_cast<ReviewSheet*>(review) && review->isVisible());
        QCOMPARE(qobject_cast<ReviewSheet*>(review)->items().size(), std::size_t(2));
        expectIdentifiers(review, {"erase-ack", "cleanup-cancel", "confirm-cleanup"});
        find<QCheckBox>(review, QStringLiteral("erase-ack"))->click();
        QTest::mouseClick(find<QPushButton>(review, QStringLiteral("confirm-cleanup")), Qt::LeftButton);
        QVERIFY(!window.view->review());

        // The plan the confirmation built opens in the plan sheet.
        QTRY_VERIFY(window.model->plan().has_value() && !window.model->busy());
        window.press("view-plan");
        QVERIFY(qobject_cast<PlanSheet*>(window.sheet(ContentView::Sheet::plan)));
        QCOMPARE(qobject_cast<PlanSheet*>(window.sheet(ContentView::Sheet::plan))->plan(),
                 *window.model->plan());
    }

    // The acknowledgement given in the review reaches the planner: the device is
    // then refused only because the simulator tool knows no such device.
    void reviewAsksForThePlanWithTheAcknowledgement() {
        Window window;
        window.model->save(std::vector<std::string>{window.harness.home}, ScanScope::folders);
        const std::string udid = "0D2B2C4E-8B4A-4E4B-9C1D-3E8F2A6B7C10";
        const std::string devices = "/Library/Developer/CoreSimulator/Devices/";
        window.harness.dir.writeFile("home" + devices + udid + "/device.plist", "p");
        const std::string path = window.harness.home + devices + udid;
        ScanCancellation token;
        const auto item = StorageItem::make({.url = path,
                                             .kind = StorageKind::simulators,
                                             .title = "iPhone",
                                             .measurement = FileInspection::measure(path, token, Date::max()),
                                             .deviceID = udid});
        QVERIFY(window.scan(ModelHarness::result({item})));
        window.model->setSelected({item.url});
        window.press("review");
        QDialog* review = window.sheet(ContentView::Sheet::review);
        QVERIFY(review);
        find<QCheckBox>(review, QStringLiteral("erase-ack"))->click();
        QTest::mouseClick(find<QPushButton>(review, QStringLiteral("confirm-cleanup")), Qt::LeftButton);
        QTRY_VERIFY(window.model->plan().has_value() && !window.model->busy());
        QCOMPARE(
            window.model->plan()->kept,
            std::vector<std::string>{"iPhone: The simulator inventory is unavailable. Nothing was deleted."});
    }

    // A re-check started in the detail sheet keeps the sheet, disables what could
    // interfere while it runs (the toolbar's buttons stay in place), and shows
    // its result in the same sheet.
    void recheckFromTheDetailSheet() {
        Window window;
        window.harness.dir.writeFile("home/app/build/out.o", "12345678");
        const auto build = window.harness.item("app/build", 1'000'000);
        QVERIFY(window.scan(ModelHarness::result({build})));
        window.view->setInspecting(build);
        QDialog* detail = window.sheet(ContentView::Sheet::detail);
        QVERIFY(detail);
        auto* check = find<QPushButton>(detail, QStringLiteral("check-safety"));
        auto* scan = find<QToolButton>(window.view.get(), QStringLiteral("scan"));
        auto* locations = find<QToolButton>(window.view.get(), QStringLiteral("locations"));
        QVERIFY(check && scan && locations);
        // The toolbar lays its buttons out on its next pass.
        QTRY_VERIFY(scan->isVisible() && scan->isEnabled());

        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(window.model->busy());
        QVERIFY(!check->isEnabled());
        QVERIFY(scan->isVisible() && !scan->isEnabled());
        QVERIFY(locations->isVisible() && !locations->isEnabled());

        QTRY_VERIFY(!window.model->busy());
        QCOMPARE(window.sheet(ContentView::Sheet::detail), detail);
        QVERIFY(detail->isVisible() && check->isEnabled());
        QCOMPARE(find<QLabel>(detail, QStringLiteral("safety-verdict"))->text(),
                 QStringLiteral("Keep until checks are resolved"));
        QVERIFY(scan->isEnabled() && locations->isEnabled());
    }

    // Each sheet, opened as the user opens it, has the focus on its first
    // control in sight, its content at the top; content taller than its area
    // scrolls from the keyboard all the same. Tab visits only controls that a
    // screen reader can call by name and that show when they have the focus.
    void sheetsOpenOnTheirFirstControl_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("scrolls");
        const auto row = [](const char* name, const char* sheet, const char* content, const char* first,
                            bool scrolls) {
            QTest::newRow(name) << QString(sheet) << QString(content) << QString::fromUtf8(first) << scrolls;
        };
        row("settings", "settings", "", "This computer", false);
        row("settings, folders chosen", "settings", "folders", "Selected folders", false);
        row("review", "review", "", "cleanup-cancel", false);
        row("review, a simulator", "review", "simulator", "erase-ack", false);
        row("review, many items", "review", "many", "cleanup-cancel", true);
        row("plan", "plan", "", "Copy plan as JSON", false);
        row("detail", "detail", "", "check-safety", false);
        // Its button lies below what shows, so the first control in sight is the footer's.
        row("detail, long", "detail", "long", "Show in File Manager", true);
        row("detail, nothing to check", "detail", "review", "Show in File Manager", false);
    }
    void sheetsOpenOnTheirFirstControl() {
        QFETCH(QString, sheet);
        QFETCH(QString, content);
        QFETCH(QString, first);
        QFETCH(bool, scrolls);
        Window window;
        if (content == "folders")
            window.model->save(std::vector<std::string>{window.harness.home}, ScanScope::folders);
        std::vector<StorageItem> items{window.harness.item("app/build")};
        if (content == "simulator") items.push_back(simulatorDevice(window.harness));
        if (content == "many")
            for (int more = 0; more < 8; ++more)
                items.push_back(window.harness.item("app" + std::to_string(more) + "/build"));
        if (content == "long") {
            QStringList lines;
            for (int line = 0; line < 40; ++line)
                lines << QStringLiteral("A line of explanation, number %1.").arg(line);
            items.front().explanation = lines.join(QLatin1Char('\n')).toStdString();
        }
        if (content == "review") items.front().kind = StorageKind::review;
        QVERIFY(window.scan(ModelHarness::result(items)));
        std::set<std::string> selected;
        for (const auto& item : items)
            selected.insert(item.url);

        QDialog* shown = nullptr;
        if (sheet == "settings") {
            window.press("locations");
            shown = window.sheet(ContentView::Sheet::settings);
        } else if (sheet == "review") {
            window.model->setSelected(selected);
            window.press("review");
            shown = window.sheet(ContentView::Sheet::review);
        } else if (sheet == "plan") {
            window.model->setSelected(selected);
            window.model->createPlan(false);
            QTRY_VERIFY(window.model->plan().has_value() && !window.model->busy());
            window.press("view-plan");
            shown = window.sheet(ContentView::Sheet::plan);
        } else {
            openDetails(window, items.front());
            shown = window.sheet(ContentView::Sheet::detail);
        }
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        // What a window manager does; the offscreen platform has none.
        shown->activateWindow();
        QTRY_VERIFY(shown->isActiveWindow());
        QCOMPARE(called(QApplication::focusWidget()), first);

        auto* area = shown->findChild<SheetScrollArea*>();
        QVERIFY(area);
        QScrollBar* bar = area->verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        if (scrolls) {
            QVERIFY(bar->maximum() > 0);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
            QVERIFY(bar->value() > 0);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
            QCOMPARE(bar->value(), 0);
            QCOMPARE(called(QApplication::focusWidget()), first);
        }

        // Round the Tab chain and back to the first control, at most 40 stops.
        QWidget* start = QApplication::focusWidget();
        QStringList faults;
        QHash<QWidget*, QImage> focused;
        QWidget* at = start;
        for (int presses = 0; presses < 40 && at; ++presses) {
            QTest::keyClick(at, Qt::Key_Tab);
            at = QApplication::focusWidget();
            if (!at || at->window() != shown) break;
            if (accessibleName(at).isEmpty()) faults << called(at) + " has no name";
            focused.insert(at, at->grab().toImage());
            if (at == start) break;
        }
        QCOMPARE(called(at), called(start));
        // Each stop against itself without the focus: the others now, the first
        // once the focus has moved on.
        const auto signless = [&](QWidget* stop) {
            if (stop->grab().toImage() == focused.value(stop)) faults << called(stop) + " shows no focus";
        };
        for (auto stop = focused.cbegin(); stop != focused.cend(); ++stop)
            if (stop.key() != start) signless(stop.key());
        QTest::keyClick(start, Qt::Key_Tab);
        signless(start);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!window.model->interactionPresented());
    }

    // Opened from a window worked with the keyboard, a sheet shows its focus at
    // once; opened with the mouse it shows it from the first key on, as the
    // window does.
    void sheetOpenedFromTheKeyboardShowsItsFocus() {
        for (const bool keyboard : {true, false}) {
            Window window;
            QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
            if (keyboard) {
                for (int presses = 0; presses < 30 && called(QApplication::focusWidget()) != "locations";
                     ++presses)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(called(QApplication::focusWidget()), QStringLiteral("locations"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            } else {
                window.press("locations");
            }
            QDialog* sheet = window.sheet(ContentView::Sheet::settings);
            QVERIFY(sheet);
            sheet->activateWindow();
            QTRY_VERIFY(sheet->isActiveWindow());
            QWidget* first = QApplication::focusWidget();
            QCOMPARE(called(first), QStringLiteral("This computer"));
            const QImage focused = first->grab().toImage();
            first->clearFocus();
            QCOMPARE(first->grab().toImage() != focused, keyboard);
            QTest::keyClick(sheet, Qt::Key_Escape);
        }
    }

    // Return on "Check safety again" disables it while the check runs. The focus
    // stays with it rather than going on to "Show in File Manager": Return and
    // Space meanwhile press nothing, and when the check ends the focus is on the
    // button again.
    void recheckKeepsTheFocusOnItsButton() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        window.harness.dir.writeFile("home/app/build/out.o", "12345678");
        const auto build = window.harness.item("app/build", 1'000'000);
        QVERIFY(window.scan(ModelHarness::result({build})));
        QTRY_COMPARE(called(QApplication::focusWidget()), QStringLiteral("search"));
        QVERIFY2(tabTo(QStringLiteral("results")), qPrintable(called(QApplication::focusWidget())));
        press(Qt::Key_Return);
        QDialog* detail = window.sheet(ContentView::Sheet::detail);
        QVERIFY(detail);
        QVERIFY(activate(detail));
        auto* check = find<QPushButton>(detail, QStringLiteral("check-safety"));
        QVERIFY(check);
        QCOMPARE(QApplication::focusWidget(), check);

        window.harness.safetyRunner->hold();
        press(Qt::Key_Return);
        QVERIFY(window.harness.safetyRunner->waitUntilHeld());
        QVERIFY(window.model->busy() && !check->isEnabled());
        QWidget* waiting = QApplication::focusWidget();
        QVERIFY2(!qobject_cast<QAbstractButton*>(waiting) || waiting == check, qPrintable(called(waiting)));
        for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            press(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(window.reveal.asked, std::vector<std::string>{});
        QVERIFY(detail->isVisible());
        QVERIFY(window.model->kept().empty());

        window.model->stopScan();
        QTRY_VERIFY(!window.model->busy());
        QVERIFY(check->isEnabled());
        QCOMPARE(called(QApplication::focusWidget()), QStringLiteral("check-safety"));
        QCOMPARE(window.reveal.asked, std::vector<std::string>{});
    }

    // A sheet opened from the keyboard gives the focus back, when it closes, to
    // the control it was opened from, however the window changed meanwhile: a
    // re-check that ends with the sheet open moves the window's focus to the
    // filter, and its item to another row. The results list keeps that item
    // current.
    void closedSheetGivesTheFocusBack_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("recheck");
        QTest::addColumn<QString>("close");
        const auto row = [](const char* name, const char* sheet, const char* opener, bool recheck,
                            const char* close) {
            QTest::newRow(name) << QString(sheet) << QString(opener) << recheck << QString(close);
        };
        row("settings", "settings", "locations", false, "Escape");
        row("review", "review", "review", false, "Escape");
        row("plan", "plan", "view-plan", false, "Done");
        row("detail", "detail", "results", false, "Escape");
        row("detail, re-checked, Escape", "detail", "results", true, "Escape");
        row("detail, re-checked, Done", "detail", "results", true, "Done");
    }
    void closedSheetGivesTheFocusBack() {
        QFETCH(QString, sheet);
        QFETCH(QString, opener);
        QFETCH(bool, recheck);
        QFETCH(QString, close);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        window.harness.dir.writeFile("home/b/build/out.o", "12345678");
        const std::vector<StorageItem> items{window.harness.item("a/build", 3'000'000),
                                             window.harness.item("b/build", 2'000'000),
                                             window.harness.item("c/build", 1'000'000)};
        QVERIFY(window.scan(ModelHarness::result(items)));
        // The filter takes the focus once the scan has ended; from there the user goes on.
        QTRY_COMPARE(called(QApplication::focusWidget()), QStringLiteral("search"));
        if (sheet == "review" || sheet == "plan") window.model->setSelected({items[0].url});
        if (sheet == "plan") {
            window.model->createPlan(false);
            QTRY_VERIFY(window.model->plan().has_value() && !window.model->busy());
        }
        const auto which = sheet == "settings" ? ContentView::Sheet::settings
                           : sheet == "review" ? ContentView::Sheet::review
                           : sheet == "plan"   ? ContentView::Sheet::plan
                                               : ContentView::Sheet::detail;

        QVERIFY2(tabTo(opener), qPrintable(called(QApplication::focusWidget())));
        QWidget* from = QApplication::focusWidget();
        auto* list = window.view->findChild<ResultsView*>();
        QVERIFY(list);
        if (from == list) press(Qt::Key_Down);
        const auto currentItem = [&] {
            const StorageItem* item = window.view->results().itemAt(list->currentIndex().row());
            return item ? QString::fromStdString(item->url) : QStringLiteral("(none)");
        };
        const QString current = currentItem();
        press(from == list ? Qt::Key_Return : Qt::Key_Space);
        QDialog* shown = window.sheet(which);
        QVERIFY(shown);
        if (from == list) QCOMPARE(QString::fromStdString(window.view->inspecting()->url), current);
        QVERIFY(activate(shown));

        if (recheck) {
            QVERIFY2(tabTo(QStringLiteral("check-safety")), qPrintable(called(QApplication::focusWidget())));
            press(Qt::Key_Return);
            QTRY_VERIFY(!window.model->busy());
            // What the window does when an operation ends has had its turn.
            QCoreApplication::processEvents();
        }
        if (close == "Done") {
            QVERIFY2(tabTo(QStringLiteral("Done")), qPrintable(called(QApplication::focusWidget())));
            press(Qt::Key_Return);
        } else {
            press(Qt::Key_Escape);
        }
        QVERIFY(!window.view->sheetShown());
        QCOMPARE(called(window.view->focusWidget()), called(from));
        QCOMPARE(currentItem(), current);
        QTRY_VERIFY(!window.sheet(which));
        QVERIFY(activate(window.view.get()));
        QCOMPARE(called(QApplication::focusWidget()), called(from));
        QCOMPARE(currentItem(), current);
        QCOMPARE(window.reveal.asked, std::vector<std::string>{});
    }

    // Confirmed, the review closes as the plan is made, and "Review" is disabled
    // until the plan is ready: the focus goes to the results rather than on to
    // whatever follows the button.
    void confirmedReviewGivesTheFocusToTheResults() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        const auto build = window.harness.item("app/build");
        QVERIFY(window.scan(ModelHarness::result({build})));
        QTRY_COMPARE(called(QApplication::focusWidget()), QStringLiteral("search"));
        window.model->setSelected({build.url});
        QVERIFY2(tabTo(QStringLiteral("review")), qPrintable(called(QApplication::focusWidget())));
        press(Qt::Key_Space);
        QDialog* review = window.sheet(ContentView::Sheet::review);
        QVERIFY(review);
        QVERIFY(activate(review));
        QVERIFY2(tabTo(QStringLiteral("confirm-cleanup")), qPrintable(called(QApplication::focusWidget())));
        press(Qt::Key_Return);

        QVERIFY(!window.view->review());
        QVERIFY(window.model->busy());
        QVERIFY(!find<QPushButton>(window.view.get(), QStringLiteral("review"))->isEnabled());
        QCOMPARE(called(window.view->focusWidget()), QStringLiteral("results"));
        QTRY_VERIFY(window.model->plan().has_value() && !window.model->busy());
    }

    // Without a plan the plan sheet is an empty panel that Escape closes.
    void emptyPlanSheetCloses() {
        Window window;
        window.view->setShowPlan(true);
        QDialog* sheet = window.sheet(ContentView::Sheet::plan);
        QVERIFY(sheet && sheet->isVisible() && !qobject_cast<PlanSheet*>(sheet));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!window.view->showPlan());
        QVERIFY(!window.model->interactionPresented());
    }
};

SORVANE_APP_TEST_MAIN(WindowSheetsTests)
#include "WindowSheetsTests.moc"
