// The main window over a real StorageModel, in order: its identified controls;
// the toolbar during a scan and Ctrl+R; header, sidebar and footer; the
// low-space notice; View plan and the selection bar; sheets stopping the leaves.

#include "App/state/StorageModel.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandMotion.h"
#include "App/window/ContentView.h"
#include "App/window/ResultsListModel.h"
#include "App/window/ResultsView.h"
#include "Core/base/Formatting.h"
#include "support/AppTestSupport.h"
#include "support/ModelHarness.h"
#include "support/WindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using namespace sorvane;
using namespace std::chrono_literals;
using test::contrast;
using test::find;
using test::ModelHarness;

namespace {

// 2026-01-05 15:04:00 UTC.
const Date finishDate = std::chrono::system_clock::from_time_t(1767625440);

// The window, looked into by identifier.
struct Window : test::WindowFixture {
    // Looks a control up among the view's descendants by its object name, as a widget of type T
    // (QWidget unless asked). text and shownNow treat a null result as "not there", so a missing
    // identifier fails a comparison instead of crashing.
    template <class T = QWidget> T* at(const char* id) const {
        return find<T>(view.get(), QLatin1String(id));
    }
    // Gives an empty string when no QLabel carries the identifier. A test expecting some text then
    // fails on the comparison and shows the empty value.
    QString text(const char* id) const {
        auto* label = at<QLabel>(id);
        return label ? label->text() : QString();
    }
    // isVisibleTo(view) asks whether the widget would show if the window did. It therefore works
    // in tests that never wait for the window to be exposed, such as the header and footer checks.
    bool shownNow(const char* id) const {
        auto* widget = at(id);
        return widget && widget->isVisibleTo(view.get());
    }

    // The key is sent to the window itself, not to the focused control, so the shortcut must be
    // caught at window level. ctrlRNeverReachesPastASheet also sends it to the sheet to cover both
    // routes.
    void pressCtrlR() const { QTest::keyClick(view.get(), Qt::Key_R, Qt::ControlModifier); }
};

// The identifier of the widget with the keyboard focus, or its class when it has none.
QString focusName() {
    // Falls back to the class name, for example a bare "QScrollBar", so failure messages from
    // tabTo still say where the focus went. "(nothing)" never equals a control identifier, so a
    // lost focus never counts as a match.
    const QWidget* focused = QApplication::focusWidget();
    if (!focused) return QStringLiteral("(nothing)");
    return focused->objectName().isEmpty() ? QString::fromLatin1(focused->metaObject()->className())
                                           : focused->objectName();
}

// A key pressed where the keyboard focus is, as a user presses it.
void press(int key) {
    // A failed QVERIFY2 records the failure and returns from press alone, without sending a key.
    // The caller's later checks then report what the missing press left behind.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY2(focused, "nothing has the keyboard focus");
    QTest::keyClick(focused, static_cast<Qt::Key>(key));
}

// Tab pressed until the focus reaches the control named `id`, at most 30 times.
bool tabTo(const QString& id) {
    // Stops early if no widget has the focus. The answer comes only from the final comparison, so
    // a cycle that never reaches `id` returns false after 30 presses. Callers pass focusName() as
    // the failure message, naming where the focus ended.
    for (int presses = 0; presses < 30 && QApplication::focusWidget() && focusName() != id; ++presses)
        press(Qt::Key_Tab);
    return focusName() == id;
}

// What Tab visits from the filter field until it comes back there, at most 40 presses.
QStringList tabCycle(const Window& window) {
    // TabFocusReason makes the filter field act as if Tab had reached it. The start appears once
    // at the head of the list and is not added again when the cycle closes. If the focus never
    // returns, the list grows to 41 entries and fails the comparison.
    QWidget* start = window.at("search");
    start->setFocus(Qt::TabFocusReason);
    QStringList visited{focusName()};
    for (int presses = 0; presses < 40 && QApplication::focusWidget(); ++presses) {
        press(Qt::Key_Tab);
        if (QApplication::focusWidget() == start) break;
        visited << focusName();
    }
    return visited;
}

// Rows of the Tab-order test. idle means a finished scan with results and opened notes; paused is
// a held scan paused through the model.
enum class ScanState { idle, scanning, paused };

// Counts the paint events of the object it watches.
class PaintCounter : public QObject {
  public:
    // The count lives with the caller, which must outlive the filter. The filter only increments
    // it and owns nothing.
    explicit PaintCounter(int& count) : count_(count) {}
    // Returning false lets every event, paints included, reach the watched object unchanged. The
    // filter only observes.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count_;
        return false;
    }

  private:
    int& count_;
};

} // namespace

// Each slot builds its own Window, so no model or view state carries from one test to the next.
// focusedToolButtonShowsIt changes the application palette and sets it back to light before it
// finishes.
class ContentViewTests : public QObject {
    Q_OBJECT

  private slots:
    // Checks only that each control exists. Several of them, such as the pause and stop buttons or
    // the low-space notice, are hidden while idle. They are built up front and only shown or
    // hidden later.
    void everyIdentifiedControlIsThere() {
        Window window;
        for (const char* id : {"total-size", "locations", "pause-scan", "stop-scan", "scan", "scan-coverage",
                               "status", "low-space-notice", "capacity-unavailable", "view-plan", "review"})
            QVERIFY2(window.at(id), id);
        QCOMPARE(window.view->windowTitle(), QString("Developer storage"));
    }

    // Settings and scan while idle; settings (disabled), pause and stop while scanning.
    void toolbarFollowsTheScan() {
        Window window;
        // The toolbar's visibility checks and the window-level Ctrl+R need the window shown and
        // active first.
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        auto* locations = window.at<QToolButton>("locations");
        auto* pause = window.at<QToolButton>("pause-scan");
        auto* stop = window.at<QToolButton>("stop-scan");
        auto* scan = window.at<QToolButton>("scan");
        QVERIFY(locations && pause && stop && scan);
        // Runs twice: on a fresh window, and again after a stopped scan, to show the toolbar
        // returns fully to its idle form.
        const auto idle = [&] {
            // The toolbar lays its buttons out on its next pass.
            QTRY_VERIFY(!pause->isVisible() && !stop->isVisible() && scan->isVisible());
            QVERIFY(locations->isVisible() && locations->isEnabled());
            QVERIFY(scan->isEnabled());
            QCOMPARE(scan->text(), QString("Scan this computer"));
        };
        idle();

        // hold keeps the scan from finishing, so the scanning toolbar can be inspected. In this
        // test the Stop button ends the scan rather than a release.
        window.harness.scanner->setItems({window.harness.item("a/build")});
        window.harness.scanner->hold();
        window.pressCtrlR();
        // scanning() is already true right after the key press, before the scanner has reached its
        // held point.
        QVERIFY(window.model->scanning());
        // Waiting until the scanner is held makes sure the pause and stop clicks act on a running
        // scan.
        QVERIFY(window.harness.scanner->waitUntilHeld());
        QTRY_VERIFY(pause->isVisible() && stop->isVisible() && !scan->isVisible());
        QVERIFY(locations->isVisible() && !locations->isEnabled());
        QVERIFY(pause->isEnabled() && stop->isEnabled());
        QCOMPARE(pause->text(), QString("Pause"));
        QCOMPARE(stop->text(), QString("Stop scan"));

        // Pausing switches the label to "Resume" and sets the status line at once, with no wait. A
        // second click brings "Pause" back.
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(pause->text(), QString("Resume"));
        QCOMPARE(window.text("status"), QString("Scan paused."));
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(pause->text(), QString("Pause"));

        // Stop shows its interim status at once. The "partial results" status appears only after
        // the model stops being busy, hence the QTRY wait in between.
        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(window.text("status"), QString("Stopping after the current operation…"));
        QTRY_VERIFY(!window.model->busy());
        QCOMPARE(window.text("status"), QString("Scan stopped. Showing partial results."));
        idle();

        // Saving a folders scope changes the idle scan button's label from "Scan this computer" to
        // "Scan folders".
        window.model->save(std::vector<std::string>{window.harness.home}, ScanScope::folders);
        QCOMPARE(scan->text(), QString("Scan folders"));
    }

    // Tab reaches the toolbar's shown, enabled controls in their order, right
    // before the sidebar and the filter, and the opened notes' text after their toggle.
    void tabReachesTheToolbarAndTheNotes_data() {
        // Expected Tab cycles, starting from the filter. Only the idle row has select-visible, the
        // notes controls, settings and scan. While scanning or paused, the disabled settings
        // button and the hidden scan button are skipped, and pause and stop take their place after
        // the results.
        QTest::addColumn<ScanState>("state");
        QTest::addColumn<QStringList>("cycle");
        QTest::newRow("results shown")
            << ScanState::idle << QStringList{"search",          "sort",      "age",
                                              "select-visible",  "results",   "scan-notes-toggle",
                                              "scan-notes-text", "locations", "scan",
                                              "categories"};
        QTest::newRow("scanning") << ScanState::scanning
                                  << QStringList{"search",     "sort",      "age",       "results",
                                                 "pause-scan", "stop-scan", "categories"};
        QTest::newRow("paused") << ScanState::paused
                                << QStringList{"search",     "sort",      "age",       "results",
                                               "pause-scan", "stop-scan", "categories"};
    }
    void tabReachesTheToolbarAndTheNotes() {
        QFETCH(ScanState, state);
        QFETCH(QStringList, cycle);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        if (state == ScanState::idle) {
            // Two notes make the toggle and its text part of the page. The toggle is opened so its
            // text joins the Tab order.
            ScanResult result = ModelHarness::result({window.harness.item("a/build")});
            result.notes = {"First note", "Second note"};
            QVERIFY(window.scan(result));
            window.at<QToolButton>("scan-notes-toggle")->click();
            // The toolbar lays out its buttons on a later pass, so the scan button is waited for
            // before the cycle is walked.
            QTRY_VERIFY(window.shownNow("scan"));
        } else {
            window.harness.scanner->setItems({window.harness.item("a/build")});
            window.harness.scanner->hold();
            window.model->scan();
            QVERIFY(window.harness.scanner->waitUntilHeld());
            // Pausing through the model must leave the Tab order the same as scanning. Only the
            // pause button's label changes, to "Resume".
            if (state == ScanState::paused) window.model->togglePause();
            QTRY_VERIFY(window.shownNow("pause-scan"));
            QCOMPARE(window.at<QToolButton>("pause-scan")->text(),
                     state == ScanState::paused ? QString("Resume") : QString("Pause"));
        }
        // Both lists are joined so that a failure prints the whole visited order next to the
        // expected one.
        QCOMPARE(tabCycle(window).join(" > "), cycle.join(" > "));
        // The scanning and paused rows leave a held scan running. Stopping it and waiting ensures
        // nothing is still busy when the window is destroyed.
        if (window.model->busy()) {
            window.model->stopScan();
            QTRY_VERIFY(!window.model->busy());
        }
    }

    // Space or Return on a focused toolbar button presses it: the settings open,
    // a scan starts, pauses, resumes and stops, all from the keyboard.
    void keysPressTheFocusedToolbarButton_data() {
        // The key travels as an int and is cast back to Qt::Key inside press.
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
    }
    void keysPressTheFocusedToolbarButton() {
        QFETCH(int, key);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        // One finished scan gives the page results, which puts the focus in the filter; the wait
        // below relies on that.
        QVERIFY(window.scan(ModelHarness::result({window.harness.item("a/build")})));
        QTRY_COMPARE(focusName(), QString("search"));

        // From the filter, Tab passes the list and notes before reaching the settings button.
        QVERIFY2(tabTo("locations"), qPrintable(focusName()));
        press(key);
        QVERIFY(window.view->settings());
        // A QPointer becomes null once the dialog is deleted, which lets QTRY_VERIFY(!sheet) wait
        // for the sheet to be fully gone.
        QPointer<QDialog> sheet = window.view->sheet(ContentView::Sheet::settings);
        // Escape closes the sheet, and the view's focus goes back to the button that opened it.
        // This holds before the window is active again.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!window.view->settings());
        QCOMPARE(window.view->focusWidget(), window.at("locations"));
        // The offscreen platform leaves no window active once the sheet is gone.
        QTRY_VERIFY(!sheet);
        // The window is activated again so that the application focus, not just the view's own
        // focus widget, returns to the settings button.
        window.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        QCOMPARE(focusName(), QString("locations"));

        // A new held scan, so the key started from the focused scan button leaves the scan running
        // to be paused and stopped.
        window.harness.scanner->setItems({window.harness.item("b/build")});
        window.harness.scanner->hold();
        QVERIFY2(tabTo("scan"), qPrintable(focusName()));
        press(key);
        QVERIFY(window.model->scanning());
        QVERIFY(window.harness.scanner->waitUntilHeld());

        // The focus stays in the toolbar, on the button that took the scan button's place.
        auto* pause = window.at<QToolButton>("pause-scan");
        QTRY_VERIFY(pause->isVisible());
        QCOMPARE(focusName(), QString("pause-scan"));
        // Two presses on the pause button pause and then resume. Both are checked against the
        // model and the label.
        press(key);
        QVERIFY(window.model->paused());
        QCOMPARE(pause->text(), QString("Resume"));
        press(key);
        QVERIFY(!window.model->paused());
        QCOMPARE(pause->text(), QString("Pause"));

        QVERIFY2(tabTo("stop-scan"), qPrintable(focusName()));
        press(key);
        QCOMPARE(window.text("status"), QString("Stopping after the current operation…"));
        QTRY_VERIFY(!window.model->busy());
        // The count is two: the scan through window.scan at the start, and the one started from
        // the keyboard.
        QCOMPARE(window.harness.scanner->calls().size(), std::size_t(2));
    }

    // A scan started with Ctrl+R disables "Scan settings" while the focus is on
    // it: the focus stays with it rather than going on to another control
    // ("Pause", "Stop scan", the filter), so Space and Return do nothing, and
    // Tab goes on from there.
    void disabledToolbarButtonKeepsTheFocus_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
    }
    // The settings button has the focus when Ctrl+R disables it. The two presses afterwards must
    // then reach nothing.
    void disabledToolbarButtonKeepsTheFocus() {
        QFETCH(int, key);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        QVERIFY(window.scan(ModelHarness::result({window.harness.item("a/build")})));
        QTRY_COMPARE(focusName(), QString("search"));
        QVERIFY2(tabTo("locations"), qPrintable(focusName()));

        window.harness.scanner->setItems({window.harness.item("b/build")});
        window.harness.scanner->hold();
        window.pressCtrlR();
        QVERIFY(window.harness.scanner->waitUntilHeld());
        QTRY_VERIFY(window.shownNow("pause-scan"));
        QVERIFY(!window.at("locations")->isEnabled());
        // A stray press could open settings, stop the scan, type into the filter or toggle pause.
        // Two presses toggle pause back, so the Tab check at the end confirms the focus never left
        // the disabled button. From there, Tab lands on pause-scan, the next enabled control.
        press(key);
        press(key);
        QVERIFY(window.model->scanning() && !window.model->paused());
        QVERIFY(!window.view->settings());
        QVERIFY(window.text("status") != QString("Stopping after the current operation…"));
        QCOMPARE(window.at<QLineEdit>("search")->text(), QString());
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), QString("pause-scan"));

        // The held scan is stopped so the test ends with nothing busy.
        window.model->stopScan();
        QTRY_VERIFY(!window.model->busy());
    }

    // Return or Enter on a focused button or toggle of the window presses it, as
    // Space does: the empty page's two buttons, the all-kept page's, the notes'.
    void returnPressesTheFocusedWindowButton_data() {
        // "after" is the state string built in the test body. One text comparison checks scans
        // started, settings, kept count and notes together.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        // Enter is the keypad key; the test body sends it with KeypadModifier. back is the main
        // Return key.
        const int enter = Qt::Key_Enter;
        const int back = Qt::Key_Return;
        QTest::newRow("Scan folders")
            << "empty"
            << "start-scan" << back << "scans 1; settings closed; kept 0; notes closed";
        QTest::newRow("Scan folders, Enter")
            << "empty"
            << "start-scan" << enter << "scans 1; settings closed; kept 0; notes closed";
        QTest::newRow("Scan settings…")
            << "empty"
            << "empty-scan-settings" << back << "scans 0; settings open; kept 0; notes closed";
        // The all-kept page keeps the only result, so nothing matches. Its button clears the kept
        // list (kept 0) without starting a new scan; the single scan counted is the setup's.
        QTest::newRow("Show kept items")
            << "all kept"
            << "no-matches-show-kept" << back << "scans 1; settings closed; kept 0; notes closed";
        QTest::newRow("Scan notes") << "notes"
                                    << "scan-notes-toggle" << back
                                    << "scans 1; settings closed; kept 0; notes open";
    }
    void returnPressesTheFocusedWindowButton() {
        QFETCH(QString, page);
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, after);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        // A saved folder list gives the empty page its "Scan folders" and "Scan settings…"
        // buttons. A scan started there uses the scanner result set below.
        const auto folder = window.harness.dir.makeDir("projects");
        window.model->save(std::vector<std::string>{folder}, ScanScope::folders);
        const auto item = window.harness.item("a/build");
        ScanResult result = ModelHarness::result({item});
        if (page == QLatin1String("notes")) result.notes = {"First note"};
        // The empty page runs no scan at all, so its rows count 0 scans unless the pressed button
        // starts one.
        if (page != QLatin1String("empty")) QVERIFY(window.scan(result));
        if (page == QLatin1String("all kept")) window.model->keep(item);
        // A scan started from the keyboard returns this same result without holding, so it
        // finishes on its own.
        window.harness.scanner->setResult(result);
        const auto state = [&] {
            return QStringLiteral("scans %1; settings %2; kept %3; notes %4")
                .arg(window.harness.scanner->calls().size())
                .arg(window.view->settings() ? "open" : "closed")
                .arg(window.model->kept().size())
                .arg(window.shownNow("scan-notes-text") ? "open" : "closed");
        };

        QVERIFY2(tabTo(control), qPrintable(focusName()));
        // Enter goes with KeypadModifier, as it arrives from a real keypad. Return goes with no
        // modifier.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // A scan started by the press is waited out before the state string is read.
        QTRY_VERIFY(!window.model->busy());
        QCOMPARE(state(), after);
    }

    // Focus on a toolbar button, or the notes' toggle beside the text Tab reaches
    // next, shows: drawn with the keyboard's focus, the button is ringed in the
    // theme's accent, 3:1 from how those pixels are without it, in both appearances.
    void focusedToolButtonShowsIt_data() {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QString>("id");
        for (const char* id : {"locations", "scan-notes-toggle"}) {
            QTest::addRow("%s light", id) << ColorScheme::light << QString(id);
            QTest::addRow("%s dark", id) << ColorScheme::dark << QString(id);
        }
    }
    void focusedToolButtonShowsIt() {
        QFETCH(ColorScheme, scheme);
        QFETCH(QString, id);
        // The palette is set before the window is built, so the window draws in the row's scheme.
        // It is set back to light further down.
        QApplication::setPalette(Woodland::palette(scheme));
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        ScanResult result = ModelHarness::result({window.harness.item("a/build")});
        result.notes = {"First note"};
        QVERIFY(window.scan(result));
        auto* button = find<QToolButton>(window.view.get(), id);
        QVERIFY2(tabTo(id), qPrintable(focusName()));
        // The same button is grabbed with the focus and again after Tab moves on. The two images
        // differ only by the focus drawing.
        const QImage focused = button->grab().toImage();
        press(Qt::Key_Tab);
        QVERIFY(!button->hasFocus());
        const QImage unfocused = button->grab().toImage();
        QApplication::setPalette(Woodland::palette(ColorScheme::light));
        // The images must match in size because the comparison goes pixel by pixel, at the same
        // coordinates.
        QCOMPARE(focused.size(), unfocused.size());
        const QColor accent = Woodland::accent.resolved(scheme);
        // A pixel counts toward the ring when it nearly matches the accent (contrast under 1.15)
        // and differs from the same unfocused pixel by at least 3:1. An accent pixel has contrast
        // 1 with the accent, so it counts if the unfocused pixel there was, say, 3.5 away.
        int ring = 0;
        for (int y = 0; y < focused.height(); ++y)
            for (int x = 0; x < focused.width(); ++x) {
                const QColor shown = focused.pixelColor(x, y);
                if (contrast(shown, accent) < 1.15 && contrast(shown, unfocused.pixelColor(x, y)) >= 3)
                    ++ring;
            }
        // At least once around the button's length.
        QVERIFY2(ring >= focused.width(), qPrintable(QString::number(ring)));
    }

    // The opened notes' text takes the focus and scrolls by key to its last note and back.
    void notesScrollByKey() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        ScanResult result = ModelHarness::result({window.harness.item("a/build")});
        // Twelve long notes overflow the text area, which the scroll bar maximum check confirms.
        for (int note = 1; note <= 12; ++note)
            result.notes.push_back("Location could not be read. /elsewhere/locked-" + std::to_string(note));
        QVERIFY(window.scan(result));
        QVERIFY2(tabTo("scan-notes-toggle"), qPrintable(focusName()));
        // Space on the focused toggle opens the notes. The next Tab then moves into their text.
        press(Qt::Key_Space);
        QVERIFY(window.shownNow("scan-notes-text"));
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), QString("scan-notes-text"));
        auto* notes = window.at<QTextEdit>("scan-notes-text");
        QScrollBar* bar = notes->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        // The cursor sits at the document's end. lastShows asks whether its rectangle lies within
        // the viewport, meaning the last note is on screen.
        QTextCursor last(notes->document());
        last.movePosition(QTextCursor::End);
        const auto lastShows = [&] { return notes->viewport()->rect().contains(notes->cursorRect(last)); };
        QVERIFY(!lastShows());

        // Each loop is capped at 12 presses and stops as soon as its goal is met. A key that does
        // nothing then ends in a failed check rather than an endless loop.
        for (int presses = 0; presses < 12 && bar->value() == 0; ++presses)
            press(Qt::Key_Down);
        QVERIFY(bar->value() > 0);
        for (int presses = 0; presses < 12 && !lastShows(); ++presses)
            press(Qt::Key_PageDown);
        QVERIFY(lastShows());
        for (int presses = 0; presses < 12 && bar->value() > 0; ++presses)
            press(Qt::Key_PageUp);
        QCOMPARE(bar->value(), 0);
        // Scrolling by key must leave the focus in the notes' text.
        QCOMPARE(focusName(), QString("scan-notes-text"));
    }

    // Ctrl+R starts a scan only when the scan button could: shown, enabled and no sheet over the window.
    void ctrlRNeverReachesPastASheet() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        // The settings sheet is opened directly, so Ctrl+R meets it with no scan button reachable.
        window.view->setSettings(true);
        QDialog* sheet = window.view->sheet(ContentView::Sheet::settings);
        QVERIFY(sheet && sheet->isVisible());
        // Ctrl+R goes to both the window and the sheet. Neither route may start a scan or call the
        // scanner.
        window.pressCtrlR();
        QTest::keyClick(sheet, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!window.model->busy());
        QVERIFY(window.harness.scanner->calls().empty());

        sheet->reject();
        QVERIFY(!window.view->settings());
        // The shortcut is sent to the window only after it is active again.
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        // No items are set; the hold alone keeps this scan running while the scan button is
        // hidden.
        window.harness.scanner->hold();
        window.pressCtrlR();
        QVERIFY(window.model->scanning());
        // Hidden while scanning: a second Ctrl+R starts nothing more.
        QVERIFY(window.harness.scanner->waitUntilHeld());
        window.pressCtrlR();
        // Releasing lets the one held scan finish. The call count of one shows the second Ctrl+R
        // started nothing.
        window.harness.scanner->release();
        QTRY_VERIFY(!window.model->busy());
        QCOMPARE(window.harness.scanner->calls().size(), std::size_t(1));
    }

    // Totals and counts come from the items not kept; filters and the sidebar never change them.
    void headerAndSidebarCountVisibleItems() {
        Window window;
        // Before any scan the header reads zero bytes and zero items.
        QCOMPARE(window.text("total-size"), QString("0 bytes"));
        QCOMPARE(window.text("total-count"), QString("estimated on disk · 0 items"));

        // 2,000,000,000 + 500,000,000 + 250,000,000 bytes make 2,750,000,000, shown as "2.75 GB".
        // The cache counts under caches, and the two other items count under builds.
        StorageItem cache = window.harness.item("cache", 2'000'000'000);
        cache.kind = StorageKind::caches;
        const std::vector<StorageItem> items{window.harness.item("a/build", 500'000'000),
                                             window.harness.item("b/build", 250'000'000), cache};
        QVERIFY(window.scan(ModelHarness::result(items)));
        QCOMPARE(window.text("total-size"), QString("2.75 GB"));
        QCOMPARE(window.text("total-count"), QString("estimated on disk · 3 items"));
        QCOMPARE(window.text("count-builds"), QString("2"));
        QCOMPARE(window.text("count-caches"), QString("1"));
        QCOMPARE(window.text("count-review"), QString("0"));

        // The query, age and category narrow the list to no rows, yet the header and sidebar keep
        // counting every item.
        window.view->results().setQuery("nothing matches this");
        window.view->results().setAge(90);
        window.view->setCategory(std::string("simulators"));
        QCOMPARE(window.view->results().filteredCount(), std::size_t(0));
        QCOMPARE(window.text("total-size"), QString("2.75 GB"));
        QCOMPARE(window.text("count-builds"), QString("2"));

        // Keeping the 500 MB item gives 2.75 − 0.5 = 2.25 GB and 2 items. Keeping the second item
        // leaves the singular "1 item".
        window.model->keep(items[0]);
        QCOMPARE(window.text("total-size"), QString("2.25 GB"));
        QCOMPARE(window.text("total-count"), QString("estimated on disk · 2 items"));
        QCOMPARE(window.text("count-builds"), QString("1"));
        window.model->keep(items[1]);
        QCOMPARE(window.text("total-count"), QString("estimated on disk · 1 item"));

        // Clearing the kept list brings every item back into the totals.
        window.model->setKept({});
        QCOMPARE(window.text("total-size"), QString("2.75 GB"));
    }

    // The total and its count line stand on one baseline: the lowest well-inked
    // row of each, as neither text has a descender.
    void totalAndCountShareABaseline() {
        Window window;
        // A single 2.75 GB item makes both texts free of descenders, so each lowest inked row is
        // its baseline.
        QVERIFY(window.scan(ModelHarness::result({window.harness.item("a/build", 2'750'000'000)})));
        auto* total = window.at<QLabel>("total-size");
        auto* count = window.at<QLabel>("total-count");
        QVERIFY(total && count);
        // A shared parent puts both label geometries in the grabbed image's coordinates.
        QCOMPARE(total->parentWidget(), count->parentWidget());
        const QImage image = total->parentWidget()->grab().toImage();
        // The ground colour is taken from the label's top-left pixel. A pixel is ink when its
        // channel differences add up to more than 200 of a possible 765. The result is the lowest
        // such row, or −1 when none is found, which the check below rejects.
        const auto lowestInk = [&](const QLabel& label) {
            const QRect area = label.geometry();
            const QColor ground = image.pixelColor(area.topLeft());
            int lowest = -1;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor at = image.pixelColor(x, y);
                    if (std::abs(at.red() - ground.red()) + std::abs(at.green() - ground.green()) +
                            std::abs(at.blue() - ground.blue()) >
                        200)
                        lowest = y;
                }
            return lowest;
        };
        const int totalBase = lowestInk(*total);
        const int countBase = lowestInk(*count);
        QVERIFY(totalBase > 0 && countBase > 0);
        // One pixel of difference is allowed, for rounding between the two fonts.
        QVERIFY2(std::abs(totalBase - countBase) <= 1,
                 qPrintable(QStringLiteral("total %1, count %2").arg(totalBase).arg(countBase)));
    }

    // A Ctrl+click on the chosen row leaves no category; a plain click chooses one.
    void sidebarChoosesAndDeselects() {
        Window window;
        auto* list = window.at<QListWidget>("categories");
        QVERIFY(list);
        // Rows are matched by the category key stored under UserRole + 1. The result is null when
        // no row has that key.
        const auto rowOf = [&](const QString& category) {
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->data(Qt::UserRole + 1).toString() == category) return list->item(row);
            return static_cast<QListWidgetItem*>(nullptr);
        };
        const auto click = [&](const QString& category, Qt::KeyboardModifiers modifiers = {}) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                              list->visualItemRect(rowOf(category)).center());
        };
        // A new window starts on the "all" category. A Ctrl+click on the chosen row clears it to
        // no category at all, not back to "all".
        QCOMPARE(window.view->filters().category, std::optional<std::string>("all"));
        click("review");
        QCOMPARE(window.view->filters().category, std::optional<std::string>("review"));
        click("review", Qt::ControlModifier);
        QCOMPARE(window.view->filters().category, std::nullopt);
        // The section heading is not a category.
        QVERIFY(!(list->item(1)->flags() & Qt::ItemIsSelectable));

        // Choosing a category through the view selects its row in the list too.
        window.view->setCategory(std::string("builds"));
        QVERIFY(rowOf("builds")->isSelected());
    }

    // A row left by Ctrl+click or by a click beside the rows looks as it did before it was chosen.
    void deselectedRowLooksUnchosen_data() {
        QTest::addColumn<bool>("besideTheRows");
        QTest::newRow("Ctrl+click on the row") << false;
        QTest::newRow("click beside the rows") << true;
    }
    void deselectedRowLooksUnchosen() {
        QFETCH(bool, besideTheRows);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        auto* list = window.at<QListWidget>("categories");
        QListWidgetItem* review = nullptr;
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->data(Qt::UserRole + 1).toString() == "review") review = list->item(row);
        QVERIFY(review);
        const QRect rect = list->visualItemRect(review);
        // The point keeps the row's x but sits 4 pixels above the viewport's bottom. The check
        // confirms it falls on no row.
        const QPoint away(rect.center().x(), list->viewport()->height() - 4);
        QVERIFY(list->indexAt(away) == QModelIndex());
        // Focus and the pointer as the clicks below leave them.
        list->setFocus();
        QTest::mouseMove(list->viewport(), away);
        const QImage before = list->viewport()->grab(rect).toImage();

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QVERIFY(review->isSelected());
        // The chosen row must look different, or the final equality would prove nothing.
        QVERIFY(list->viewport()->grab(rect).toImage() != before);
        if (besideTheRows)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, away);
        else
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
        QCOMPARE(window.view->filters().category, std::nullopt);
        // The pointer moves off the row again, so hover plays no part in the final comparison.
        QTest::mouseMove(list->viewport(), away);
        QCOMPARE(list->viewport()->grab(rect).toImage(), before);
    }

    // A note or a status line that names a folder from disk shows it on one
    // line with its letters in their order: a line break or bidi control in the
    // name is a mark.
    void notesAndStatusShowControlsInANameAsMarks() {
        Window window;
        ScanResult result = ModelHarness::result({window.harness.item("a/build")}, 1);
        // The name holds a bidi control and a line break. The expected text replaces each with its
        // own visible mark and keeps every other character in place, on one line.
        result.notes = {"Cannot inspect entry /p/rtl-\u202Edcba/x\ny: denied"};
        QVERIFY(window.scan(result));
        QTest::mouseClick(window.at<QToolButton>("scan-notes-toggle"), Qt::LeftButton);
        QCOMPARE(window.at<QTextEdit>("scan-notes-text")->toPlainText(),
                 QString("Cannot inspect entry /p/rtl-\uFFFDdcba/x\u23CEy: denied"));

        window.harness.scanner->hold();
        window.model->scan();
        QVERIFY(window.harness.scanner->waitUntilHeld());
        // The scan's progress text becomes the status line. The wait polls until the marked form
        // appears, since progress arrives while the scan is held.
        window.harness.scanner->progress("Measuring rtl-\u2067dcba\u2069…");
        QVERIFY(QTest::qWaitFor(
            [&] { return window.text("status") == QString("Measuring rtl-\uFFFDdcba\uFFFD…"); }));
        window.harness.scanner->release();
        QVERIFY(QTest::qWaitFor([&] { return !window.model->busy(); }));
    }

    // A note or a status line that names two right-to-left folders draws them
    // in their order, the first left of the second: the slash between them
    // would otherwise take their direction and swap them.
    void notesAndStatusKeepRightToLeftNamesInOrder() {
        const QString first = QStringLiteral("\u05E2\u05D1\u05E8\u05D9\u05EA"),
                      second = QStringLiteral("\u0639\u0631\u0628\u064A");
        // test::inkLeft finds where each name's ink starts in the drawn widget. The names are in
        // order only if both are found and the first starts further left.
        const auto inOrder = [&](QWidget& widget, const QFont& font) {
            const QImage drawn = widget.grab().toImage();
            const auto left = test::inkLeft(drawn, first, font);
            const auto right = test::inkLeft(drawn, second, font);
            return left && right && *left < *right;
        };
        Window window;
        ScanResult result = ModelHarness::result({window.harness.item("a/build")}, 1);
        result.notes = {("Cannot inspect entry /p/" + first + "/" + second + ": denied").toStdString()};
        QVERIFY(window.scan(result));
        QTest::mouseClick(window.at<QToolButton>("scan-notes-toggle"), Qt::LeftButton);
        auto* notes = window.at<QTextEdit>("scan-notes-text");
        QVERIFY(notes && notes->isVisible());
        QVERIFY(inOrder(*notes->viewport(), notes->font()));

        window.harness.scanner->hold();
        window.model->scan();
        QVERIFY(window.harness.scanner->waitUntilHeld());
        // The status line gets the same pair separated by " / ". It is drawn only once its text
        // holds the second name.
        window.harness.scanner->progress(("Measuring " + first + " / " + second + "\u2026").toStdString());
        auto* status = window.at<QLabel>("status");
        QVERIFY(QTest::qWaitFor([&] { return status->text().contains(second); }));
        QVERIFY(inOrder(*status, status->font()));
        window.harness.scanner->release();
        QVERIFY(QTest::qWaitFor([&] { return !window.model->busy(); }));
    }

    void footerTellsWhatTheScanCovered() {
        Window window;
        // Before any scan, neither the coverage line nor the notes show.
        QVERIFY(!window.shownNow("scan-coverage"));
        QVERIFY(!window.shownNow("scan-notes"));

        // 12345 entries are shown as "12,345", with the three unavailable locations, in one line
        // joined by "·".
        ScanResult result = ModelHarness::result({window.harness.item("a/build")}, 3);
        result.coverage.checkedEntries = 12345;
        result.notes = {"First note", "Second note"};
        // The finish time shown comes from the harness clock set here, not from the real time.
        window.harness.setNow(finishDate);
        QVERIFY(window.scan(result));
        QVERIFY(window.shownNow("scan-coverage"));
        QCOMPARE(window.text("coverage-counts"),
                 QString("12,345 discovery entries checked · 3 unavailable locations"));
        QCOMPARE(window.text("last-finished"), QString("Last finished Jan 5, 2026, 3:04\u202FPM"));
        QVERIFY(window.shownNow("scan-notes"));
        auto* notes = window.at<QToolButton>("scan-notes-toggle");
        // The toggle shows the note count and starts folded. The notes' text appears only after it
        // is clicked.
        QCOMPARE(notes->text(), QString("Scan notes (2)"));
        QVERIFY(!window.shownNow("scan-notes-text"));
        QTest::mouseClick(notes, Qt::LeftButton);
        QVERIFY(window.shownNow("scan-notes-text"));
        QCOMPARE(window.at<QTextEdit>("scan-notes-text")->toPlainText(), QString("First note\nSecond note"));
        QCOMPARE(window.text("status"), QString("Scan finished with gaps. See scan notes."));

        // The next scan's notes start folded again.
        result.notes = {"Third note"};
        // A later scan with one note resets the toggle: unchecked, count (1), text hidden.
        window.harness.setNow(finishDate + 1h);
        QVERIFY(window.scan(result));
        QCOMPARE(notes->text(), QString("Scan notes (1)"));
        QVERIFY(!notes->isChecked());
        QVERIFY(!window.shownNow("scan-notes-text"));
        QTest::mouseClick(notes, Qt::LeftButton);
        QCOMPARE(window.at<QTextEdit>("scan-notes-text")->toPlainText(), QString("Third note"));

        // One entry and one location give the singular forms of both phrases.
        window.harness.setNow(finishDate + 2h);
        ScanResult single = ModelHarness::result({window.harness.item("a/build")}, 1);
        single.coverage.checkedEntries = 1;
        QVERIFY(window.scan(single));
        QCOMPARE(window.text("coverage-counts"),
                 QString("1 discovery entry checked · 1 unavailable location"));
    }

    // The low-space notice wins over the unavailable text; with neither only the status shows.
    void lowSpaceNotice() {
        Window window;
        window.model->save(std::nullopt, std::nullopt, std::nullopt, true);
        window.harness.setNow(finishDate);
        // 5 GB available is under the notice's 20 GB line, so the notice shows and takes the place
        // of the unavailable text.
        window.harness.setAvailable(5'000'000'000);
        QVERIFY(window.scan(ModelHarness::result({})));
        QVERIFY(window.shownNow("low-space-notice"));
        QVERIFY(!window.shownNow("capacity-unavailable"));
        QCOMPARE(window.text("low-space-notice"),
                 QString("Home drive: 5 GB available at Jan 5, 2026, 3:04\u202FPM. Below 20 GB."));

        // A reading with no volume shows the unavailable text instead of the notice.
        window.harness.setCapacity(CapacityReading{.safeLocalHome = true, .volume = std::nullopt});
        QVERIFY(window.scan(ModelHarness::result({})));
        QVERIFY(!window.shownNow("low-space-notice"));
        QVERIFY(window.shownNow("capacity-unavailable"));
        QCOMPARE(window.text("capacity-unavailable"),
                 QString("Home drive capacity unavailable. Try another scan."));

        // 50 GB clears both. With no plan ever made, "View plan…" stays hidden as well.
        window.harness.setAvailable(50'000'000'000);
        QVERIFY(window.scan(ModelHarness::result({})));
        QVERIFY(!window.shownNow("low-space-notice"));
        QVERIFY(!window.shownNow("capacity-unavailable"));
        QVERIFY(!window.shownNow("view-plan"));
    }

    // "View plan…" shows while a plan exists, disabled while another operation runs.
    void viewPlanWhileAPlanExists() {
        Window window;
        auto* viewPlan = window.at<QPushButton>("view-plan");
        QVERIFY(!window.shownNow("view-plan"));
        // Creating a plan runs as an operation; the wait covers both the plan's arrival and the
        // end of busy.
        window.model->createPlan(false);
        QTRY_VERIFY(window.model->plan().has_value() && !window.model->busy());
        QVERIFY(window.shownNow("view-plan"));
        QVERIFY(viewPlan->isEnabled());

        // A second plan run makes the model busy at once. The button stays shown but disabled
        // until the run ends.
        window.model->createPlan(false);
        QVERIFY(window.model->busy());
        QVERIFY(window.shownNow("view-plan"));
        QVERIFY(!viewPlan->isEnabled());
        QTRY_VERIFY(!window.model->busy());
        QVERIFY(viewPlan->isEnabled());
        QTest::mouseClick(viewPlan, Qt::LeftButton);
        QVERIFY(window.view->showPlan());
        QVERIFY(window.view->sheet(ContentView::Sheet::plan));
    }

    // Items without an assessment are selectable; the bar counts paths and sums their sizes.
    void selectionBar() {
        Window window;
        QVERIFY(!window.shownNow("selection-bar"));
        const StorageItem item = window.harness.item("a/build", 500'000'000);
        // An item with no assessment can be selected. Selection goes by its url.
        QVERIFY(item.selectable());
        QVERIFY(window.scan(ModelHarness::result({item, window.harness.item("b/build")})));

        window.model->setSelected({item.url});
        QVERIFY(window.shownNow("selection-bar"));
        // One path of 500,000,000 bytes gives "1 selected · 500 MB estimated".
        QCOMPARE(window.text("selection-summary"), QString("1 selected · 500 MB estimated"));
        auto* review = window.at<QPushButton>("review");
        QVERIFY(review->isEnabled());
        QTest::mouseClick(review, Qt::LeftButton);
        QVERIFY(window.view->review());
        // Rejecting the review sheet closes it and clears the view's review state.
        window.view->sheet(ContentView::Sheet::review)->reject();
        QVERIFY(!window.view->review());

        QTest::mouseClick(window.at<QPushButton>("clear-selection"), Qt::LeftButton);
        QVERIFY(window.model->selected().empty());
        QVERIFY(!window.shownNow("selection-bar"));

        // Busy: the bar stays but cannot open the review.
        window.harness.scanner->hold();
        window.model->scan();
        QVERIFY(window.harness.scanner->waitUntilHeld());
        window.model->setSelected({item.url});
        QVERIFY(window.shownNow("selection-bar"));
        QVERIFY(!review->isEnabled());
        window.harness.scanner->release();
        QTRY_VERIFY(!window.model->busy());
    }

    // With results shown, the leaf drifting behind the list's cards repaints no row.
    void leafBehindTheCardsRepaintsNoRow() {
        Window window;
        std::vector<StorageItem> items;
        // Fourteen distinct paths of 1 MB to 14 MB fill the list with cards.
        for (int index = 0; index < 14; ++index)
            items.push_back(
                window.harness.item("p" + std::to_string(index) + "/build", 1'000'000 * (index + 1)));
        QVERIFY(window.scan(ModelHarness::result(items)));
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        WoodlandMotion& motion = window.view->motion();
        // The motion must be allowed and its busy fade must reach 0, so that only the idle drift
        // is measured.
        QTRY_VERIFY(motion.allowed());
        QTRY_COMPARE(motion.busyOpacity(), 0.0);
        auto* detail = window.at("detail");
        auto* list = window.at<ResultsView>("results");
        QVERIFY(detail && list && list->isVisible());
        // Leaf bounds are in the detail view's coordinates. Shifting them by the viewport's origin
        // and removing the region the cards cover must leave nothing.
        const QPoint origin = list->viewport()->mapTo(detail, QPoint(0, 0));
        for (const QRectF& leaf : WoodlandMotion::leafBounds(detail->size(), motion.seconds(), false))
            QVERIFY2((QRegion(leaf.toAlignedRect().translated(-origin)) - list->coveredRegion()).isEmpty(),
                     "the leaf is not behind the cards");

        // The counter sees every paint of the list's viewport. Ten frames of motion must add none.
        int painted = 0;
        PaintCounter counter(painted);
        list->viewport()->installEventFilter(&counter);
        QTest::qWait(10 * WoodlandMotion::frameMilliseconds);
        QCOMPARE(painted, 0);
    }

    // While any sheet covers the window the model holds off automatic scans and the leaves rest.
    void aShownSheetStopsTheLeaves() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        WoodlandMotion& motion = window.view->motion();
        QVERIFY(motion.allowed());

        // Opening the detail sheet marks an interaction for the model, so automatic scans hold
        // off. It also marks the motion obscured, which stops it.
        window.view->setInspecting(window.harness.item("a/build"));
        QVERIFY(window.model->interactionPresented());
        QVERIFY(motion.obscured());
        QVERIFY(!motion.allowed());
        QDialog* sheet = window.view->sheet(ContentView::Sheet::detail);
        // A window-modal sheet blocks input to the window beneath while it shows.
        QVERIFY(sheet && sheet->isVisible() && sheet->windowModality() == Qt::WindowModal);

        // A second sheet over the first changes nothing; the last one closed clears the flag.
        window.view->setShowPlan(true);
        QVERIFY(window.model->interactionPresented());
        window.view->sheet(ContentView::Sheet::plan)->reject();
        QVERIFY(window.model->interactionPresented());
        // Closing the last sheet ends the inspection, clears the model's flag and unobscures the
        // motion. The motion becomes allowed again once the window is active.
        sheet->reject();
        QVERIFY(!window.view->inspecting().has_value());
        QVERIFY(!window.model->interactionPresented());
        QVERIFY(!motion.obscured());
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        QTRY_VERIFY(motion.allowed());
    }
};

// The Q_OBJECT class is declared in this .cpp file, so the moc output included after the test main
// is needed to build it.
SORVANE_APP_TEST_MAIN(ContentViewTests)
#include "ContentViewTests.moc"
