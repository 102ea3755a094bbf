/*
 * Tests for the locations sheet, a dialog in which the user chooses a scan scope with two radio
 * segments, edits a draft list of folder rows, each with a remove button, and sets refresh and
 * low-space toggles before Cancel or Save. Each test builds its own model from a ModelHarness and
 * pairs the sheet with a FakeFolderChooser, or with SystemFolderChooser in one test. It drives the
 * sheet by clicks, keys and Tab, then compares the sheet's draft, visible rows and focus order,
 * and the model's state. The model is expected to change only on a save, so most tests check that
 * it is untouched after the edits they make. The helpers in the unnamed namespace read the sheet's
 * segments, rows, remove buttons and focus.
 */
#include "App/sheets/ElidedLabel.h"
#include "App/sheets/FolderChooser.h"
#include "App/sheets/LocationsSheet.h"
#include "App/sheets/SheetScrollArea.h"
#include "App/state/StorageModel.h"
#include "App/theme/Woodland.h"
#include "support/AppTestSupport.h"
#include "support/FakeFolderChooser.h"
#include "support/ModelHarness.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace sorvane;
using test::contrast;
using test::FakeFolderChooser;
using test::ModelHarness;

namespace {

// Builds the string from data() and size() rather than from a C string, because a string_view need
// not end in a null; the bytes are read as UTF-8.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The segment of the scope picker with this title.
QAbstractButton* segment(const QWidget& sheet, const QString& title) {
    // Looks up the picker by its identifier first, so a button with the same title elsewhere on
    // the sheet is never returned; the result is nullptr when either lookup fails.
    auto* picker = test::find<QWidget>(&sheet, QStringLiteral("scan-scope"));
    return picker ? test::withText<QAbstractButton>(*picker, title) : nullptr;
}

// The folder rows as listed, top to bottom; rows the list let go are hidden
// until they are deleted.
QStringList rows(const QWidget& sheet) {
    // Each ElidedLabel counts as one row. isVisibleTo(&sheet) rather than isVisible() lets this
    // work on a sheet that was never shown, as in emptyListSavesEmpty and
    // findingTwiceIsFindingOnce.
    QStringList shown;
    for (const auto* label : sheet.findChildren<ElidedLabel*>())
        if (label->isVisibleTo(&sheet)) shown << label->text();
    return shown;
}

// Only the buttons whose identifier starts with "remove-root-" are listed, so with three folders
// the result is remove-root-0, remove-root-1 and remove-root-2; hidden buttons are skipped, as
// rows() skips hidden labels.
QStringList removeButtons(const QWidget& sheet) {
    QStringList names;
    for (const auto* button : sheet.findChildren<QToolButton*>())
        if (button->objectName().startsWith(QLatin1String("remove-root-")) && button->isVisibleTo(&sheet))
            names << button->objectName();
    return names;
}

// What Tab visits in `sheet` from its first control until it comes back, at
// most 40 presses: identifiers, or a button's text where it has none.
QStringList tabCycle(QWidget& sheet) {
    // Names the focus in this order: the identifier, then a button's text, then the class name,
    // and "(nothing)" when no widget has focus. Expected cycles in the tests are written in these
    // terms.
    const auto name = [] {
        const QWidget* focused = QApplication::focusWidget();
        if (!focused) return QStringLiteral("(nothing)");
        if (!focused->objectName().isEmpty()) return focused->objectName();
        if (const auto* button = qobject_cast<const QAbstractButton*>(focused)) return button->text();
        return QString::fromLatin1(focused->metaObject()->className());
    };
    // The cycle always starts on the "This computer" segment, and the start is recorded once, as
    // the first entry. For a sheet with one folder a cycle reads "This computer > remove-root-0 >
    // find-project-locations > …".
    QWidget* start = segment(sheet, QStringLiteral("This computer"));
    start->setFocus(Qt::TabFocusReason);
    QStringList visited{name()};
    // The loop also ends when the focus leaves the application, so a lost focus gives a short list
    // rather than a crash on a null widget.
    for (int presses = 0; presses < 40 && QApplication::focusWidget(); ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == start) break;
        visited << name();
    }
    return visited;
}

// The focused control as a test calls it: its identifier, else a button's text.
QString focusedControl() {
    const QWidget* focused = QApplication::focusWidget();
    if (!focused) return QStringLiteral("(nothing)");
    if (!focused->objectName().isEmpty()) return focused->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(focused)) return button->text();
    return QString::fromLatin1(focused->metaObject()->className());
}

// Tab pressed where the focus is until `done` holds, at most 40 times.
bool tabUntil(const std::function<bool()>& done) {
    // done() is checked before each press, so no key is sent when it already holds. The final call
    // reports whether the condition was reached within the 40 presses.
    for (int presses = 0; presses < 40 && QApplication::focusWidget() && !done(); ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return done();
}

// Converting to QStringList lets QCOMPARE print both path lists when a comparison fails.
QStringList qtList(const std::vector<std::string>& paths) {
    QStringList list;
    for (const auto& path : paths)
        list << qt(path);
    return list;
}

} // namespace

// Each slot builds its own harness, model, chooser and sheet, so no state is carried from one test
// to the next except the application palette, which choiceAndScrollHandleStandOut sets.
class LocationsSheetTests : public QObject {
    Q_OBJECT

  private slots:
    // The heading follows the picker at once; Cancel and Escape leave the model's scope alone.
    void scopeIsTheSheetsOwnUntilSaved() {
        // The same scenario runs twice, closing by Escape the first time and by the Cancel button
        // the second.
        for (const bool escape : {false, true}) {
            ModelHarness harness;
            const auto model = harness.makeModel();
            FakeFolderChooser chooser;
            LocationsSheet sheet(*model, chooser);
            sheet.show();
            // The sheet opens on the "This computer" scope, whose heading is additionalHeading;
            // the picker switches headings before anything is saved.
            QVERIFY(test::showsText(sheet, qt(LocationsSheet::additionalHeading)));

            segment(sheet, QStringLiteral("Selected folders"))->click();
            QVERIFY(test::showsText(sheet, qt(LocationsSheet::foldersHeading)));
            // Clicking a segment changes only the sheet: the model's scope is still mac.
            QCOMPARE(model->scope(), ScanScope::mac);
            segment(sheet, QStringLiteral("This computer"))->click();
            QVERIFY(test::showsText(sheet, qt(LocationsSheet::additionalHeading)));
            // The sheet is left on "Selected folders", so closing it has a changed, unsaved scope
            // to discard.
            segment(sheet, QStringLiteral("Selected folders"))->click();

            if (escape) {
                QTest::keyClick(&sheet, Qt::Key_Escape);
            } else {
                QPushButton* cancel;
                FIND(cancel, &sheet, "locations-cancel");
                cancel->click();
            }
            // A rejected close must leave the model's scope at mac and its status at readyStatus,
            // so no save happened and no save message was set.
            QVERIFY(!sheet.isVisible());
            QCOMPARE(sheet.result(), int(QDialog::Rejected));
            QCOMPARE(model->scope(), ScanScope::mac);
            QCOMPARE(model->status(), std::string(StorageModel::readyStatus));
        }
    }

    // Return with neither a button nor a toggle focused (a scope choice, say)
    // saves; a save that changes the configuration says so.
    void returnSavesEverySetting() {
        ModelHarness harness;
        // A saved root makes the roots non-empty, so the check at 543 shows that the list survives
        // the Return unchanged while the scope and toggles change.
        const auto kept = harness.dir.makeDir("kept");
        const auto model = harness.makeModel();
        model->save(std::vector<std::string>{kept});
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        segment(sheet, QStringLiteral("Selected folders"))->click();
        QCheckBox* refresh;
        FIND(refresh, &sheet, "automatic-refresh");
        QCheckBox* lowSpace;
        FIND(lowSpace, &sheet, "low-space-warnings");
        refresh->click();
        lowSpace->click();
        // Tab moves on until the focus is on something that is not a plain push button: a
        // non-button, a radio button, or a checkable auto-exclusive segment. Return there must act
        // as the sheet's default and save, not press a button. On failure the message names the
        // focused control.
        QVERIFY2(tabUntil([] {
                     const auto* button = qobject_cast<const QAbstractButton*>(QApplication::focusWidget());
                     return !button || qobject_cast<const QRadioButton*>(button) ||
                            (button->isCheckable() && button->autoExclusive());
                 }),
                 qPrintable(focusedControl()));
        // This Return is the save: afterwards the model holds the folders scope, both toggles on
        // and scopeUpdatedStatus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(model->scope(), ScanScope::folders);
        QCOMPARE(model->roots(), Paths{kept});
        QVERIFY(model->automaticRefresh());
        QVERIFY(model->lowSpaceWarnings());
        QCOMPARE(model->status(), std::string(StorageModel::scopeUpdatedStatus));
    }

    // Return or Enter on a focused button or toggle presses it, as Space does,
    // and nothing else: the scope changed before it is not saved.
    void returnPressesTheFocusedControl_data() {
        // "after" is compared with the text state() builds, "shown; folders names; chooser count;
        // refresh on/off". Pressing Remove on the first of a and b, for example, gives "open;
        // folders b; chooser 0; refresh off".
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        // Keypad Enter is sent with KeypadModifier at 599, as a real keypad key carries it, while
        // Return is sent without modifiers.
        const int enter = Qt::Key_Enter;
        QTest::newRow("Cancel") << "locations-cancel" << int(Qt::Key_Return)
                                << "cancelled; folders a b; chooser 0; refresh off";
        QTest::newRow("Cancel, Enter")
            << "locations-cancel" << enter << "cancelled; folders a b; chooser 0; refresh off";
        QTest::newRow("Add folder…") << "Add folder…" << int(Qt::Key_Return)
                                     << "open; folders a b; chooser 1; refresh off";
        QTest::newRow("Remove") << "remove-root-0" << int(Qt::Key_Return)
                                << "open; folders b; chooser 0; refresh off";
        // "Projects" joins the list because the test makes home/Projects at 576 for the finder to
        // suggest.
        QTest::newRow("Find project locations") << "find-project-locations" << int(Qt::Key_Return)
                                                << "open; folders a b Projects; chooser 0; refresh off";
        QTest::newRow("Refresh toggle")
            << "automatic-refresh" << int(Qt::Key_Return) << "open; folders a b; chooser 0; refresh on";
    }
    void returnPressesTheFocusedControl() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, after);
        ModelHarness harness;
        const auto a = harness.dir.makeDir("a");
        const auto b = harness.dir.makeDir("b");
        harness.dir.makeDir("home/Projects");
        const auto model = harness.makeModel();
        model->save(std::vector<std::string>{a, b});
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QCheckBox* refresh;
        FIND(refresh, &sheet, "automatic-refresh");
        // Reads the whole outcome as one string: the folders are the base names of the draft's
        // paths, "open" means the sheet is still visible, "saved" means it was accepted and
        // anything else means "cancelled", and chooser.opened counts how often the chooser was
        // asked for.
        const auto state = [&] {
            QStringList folders;
            for (const auto& path : sheet.draft())
                folders << QFileInfo(qt(path)).fileName();
            const QString shown = sheet.isVisible()                          ? QStringLiteral("open")
                                  : sheet.result() == int(QDialog::Accepted) ? QStringLiteral("saved")
                                                                             : QStringLiteral("cancelled");
            return QStringLiteral("%1; folders %2; chooser %3; refresh %4")
                .arg(shown, folders.join(' '), QString::number(chooser.opened),
                     refresh->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
        };

        segment(sheet, QStringLiteral("Selected folders"))->click();
        // The scope is switched before tabbing, so the checks at 603 show that pressing the
        // control did not save that scope along with it.
        QVERIFY2(tabUntil([&] { return focusedControl() == control; }), qPrintable(focusedControl()));
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

        QCOMPARE(state(), after);
        // In every row the model keeps the mac scope, the roots a and b and refresh off, whatever
        // the key did to the sheet.
        QCOMPARE(model->scope(), ScanScope::mac);
        QCOMPARE(model->roots(), (Paths{a, b}));
        QVERIFY(!model->automaticRefresh());
    }

    // An empty folder list shows no rows and saves as empty.
    void emptyListSavesEmpty() {
        ModelHarness harness;
        harness.dir.makeDir("home/Projects");
        const auto model = harness.makeModel();
        // The roots are saved empty first. Even with home/Projects on disk, the list shows no row
        // until a find is pressed.
        model->save(std::vector<std::string>{});
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        // The sheet is never shown, which rows() allows by testing visibility to the sheet.
        QVERIFY(rows(sheet).isEmpty());
        QPushButton* save;
        FIND(save, &sheet, "locations-save");
        save->click();
        QVERIFY(model->roots().empty());
    }

    // The suggestions join the list once each, in path order; a second press
    // changes nothing, and nothing is saved.
    void findingTwiceIsFindingOnce() {
        ModelHarness harness;
        const auto projects = harness.dir.makeDir("home/Projects");
        const auto code = harness.dir.makeDir("home/code");
        harness.dir.writeFile("home/app/package.json", "{}");
        const auto other = harness.dir.makeDir("other");
        const auto model = harness.makeModel();
        model->save(std::vector<std::string>{other, projects});
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        QPushButton* find;
        FIND(find, &sheet, "find-project-locations");

        find->click();
        // The expected order is the byte order of the paths: "home/Projects" comes before
        // "home/app" and "home/code" because an uppercase letter sorts first, and "other" comes
        // last. "app" is found by its package.json, and "Projects", already listed, appears only
        // once.
        const std::vector<std::string> expected{projects, harness.home + "/app", code, other};
        QCOMPARE(qtList(sheet.draft()), qtList(expected));
        QCOMPARE(rows(sheet), qtList(expected));
        find->click();
        QCOMPARE(qtList(sheet.draft()), qtList(expected));
        // Finding edits only the draft: the model still holds the two roots saved at 632.
        QCOMPARE((model->roots()), (Paths{projects, other}));
    }

    // Chosen folders are appended as chosen after resolving their links: a
    // second choice of a listed folder is a second row, and a folder gone since
    // it was chosen is listed as it was.
    void addedFoldersAreResolvedAndAppended() {
        ModelHarness harness;
        const auto target = harness.dir.makeDir("target");
        // The chooser will return the link, a folder already listed, and "gone", which is never
        // created on disk.
        const auto link = harness.dir.symlink(target, "link");
        const auto first = harness.dir.makeDir("first");
        const auto model = harness.makeModel();
        model->save(std::vector<std::string>{first});
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        QPushButton* add = nullptr;
        for (auto* button : sheet.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Add folder…")) add = button;
        QVERIFY(add);

        add->click();
        QCOMPARE(chooser.opened, 1);
        // The chooser was opened over the sheet; cancelling it leaves the draft as it was.
        QCOMPARE(chooser.over, &sheet);
        chooser.cancel();
        QCOMPARE(qtList(sheet.draft()), qtList({first}));

        add->click();
        const auto gone = harness.dir / "gone";
        chooser.confirm({link, first, gone});
        // Traced: the link resolves to target, first is appended a second time, and gone is kept
        // as given, which makes {first, target, first, gone}.
        const std::vector<std::string> expected{first, target, first, gone};
        QCOMPARE(qtList(sheet.draft()), qtList(expected));
        QCOMPARE(rows(sheet), qtList(expected));
    }

    // A bidi control in a folder's name shows as a mark in its row and in its
    // remove button's name, so neither reads as another path; the folder is
    // saved as it is named on disk.
    void controlsInAFolderNameShowAsMarks() {
        ModelHarness harness;
        // The folder's name holds U+202E, the right-to-left override, which would reverse how the
        // rest of the path reads.
        const auto folder = harness.dir.makeDir("rtl-\u202Edcba");
        const auto model = harness.makeModel();
        model->save(std::vector<std::string>{});
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        test::withText<QPushButton>(sheet, QStringLiteral("Add folder…"))->click();
        chooser.confirm({folder});

        // The row is expected to show U+FFFD, the replacement character, in place of the control.
        const QString shown = qt(harness.dir / "rtl-\uFFFDdcba");
        QCOMPARE(rows(sheet), QStringList{shown});
        QToolButton* removal;
        FIND(removal, &sheet, "remove-root-0");
        QCOMPARE(QAccessible::queryAccessibleInterface(removal)->text(QAccessible::Name),
                 QStringLiteral("Remove ") + shown);
        QPushButton* save;
        FIND(save, &sheet, "locations-save");
        save->click();
        // The saved root still holds the name with the control, as it exists on disk.
        QCOMPARE(model->roots(), Paths{folder});
    }

    // Each row's remove button carries its position; removing renumbers the rest.
    void removingRenumbers() {
        ModelHarness harness;
        const auto a = harness.dir.makeDir("a");
        const auto b = harness.dir.makeDir("b");
        const auto c = harness.dir.makeDir("c");
        const auto model = harness.makeModel();
        model->save(std::vector<std::string>{a, b, c});
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        // The buttons are numbered from 0 in row order.
        const QStringList three{QStringLiteral("remove-root-0"), QStringLiteral("remove-root-1"),
                                QStringLiteral("remove-root-2")};
        QCOMPARE(removeButtons(sheet), three);

        QToolButton* first;
        FIND(first, &sheet, "remove-root-0");
        // Removing row 0 of a, b and c leaves b and c under remove-root-0 and remove-root-1, while
        // the model still holds all three.
        first->click();
        QCOMPARE(removeButtons(sheet), three.mid(0, 2));
        QCOMPARE(qtList(sheet.draft()), qtList({b, c}));
        QCOMPARE(rows(sheet), qtList({b, c}));
        QCOMPARE((model->roots()), (Paths{a, b, c}));
    }

    // Each remove button follows its folder, before the buttons and switches
    // under the list, as opened and after folders are added, removed or found.
    void removeButtonsFollowTheirFolders_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("folders");
        // The folder counts are traced from a and b: adding c and a appends both, duplicate
        // included, for 4; removing the first leaves 1; finding adds home/Projects for 3.
        QTest::newRow("as opened") << QString() << 2;
        QTest::newRow("added") << QString("add") << 4;
        QTest::newRow("removed") << QString("remove") << 1;
        QTest::newRow("found") << QString("find") << 3;
    }
    void removeButtonsFollowTheirFolders() {
        QFETCH(QString, edit);
        QFETCH(int, folders);
        ModelHarness harness;
        const auto a = harness.dir.makeDir("a");
        const auto b = harness.dir.makeDir("b");
        const auto c = harness.dir.makeDir("c");
        harness.dir.makeDir("home/Projects");
        const auto model = harness.makeModel();
        model->save(std::vector<std::string>{a, b});
        // Something kept makes the show-kept button present, so it takes its place in the Tab
        // cycle checked at 779.
        model->setKept({harness.home + "/old/build"});
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));

        if (edit == "add") {
            for (auto* button : sheet.findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Add folder…")) button->click();
            chooser.confirm({c, a});
        } else if (edit == "remove") {
            QToolButton* first;
            FIND(first, &sheet, "remove-root-0");
            first->click();
        } else if (edit == "find") {
            QPushButton* find;
            FIND(find, &sheet, "find-project-locations");
            find->click();
        }
        QCOMPARE(int(sheet.draft().size()), folders);
        // New rows show on the sheet's next pass.
        QTRY_COMPARE(int(removeButtons(sheet).size()), folders);

        // Only the "This computer" segment is in the cycle, because Tab enters and leaves the
        // scope group on the chosen segment alone.
        QStringList cycle{"This computer"};
        for (int row = 0; row < folders; ++row)
            cycle << QStringLiteral("remove-root-%1").arg(row);
        cycle << "find-project-locations"
              << "Add folder…"
              << "automatic-refresh"
              << "low-space-warnings"
              << "show-kept"
              << "locations-cancel"
              << "locations-save";
        QCOMPARE(tabCycle(sheet).join(" > "), cycle.join(" > "));
    }

    // The two scopes are one choice: radio buttons in a group named by the
    // picker's title, the chosen one checked. The sheet opens on the chosen
    // one, the arrow keys move the choice and the focus with it, and Tab comes
    // into the group on the chosen one from either side.
    void scopeIsOneChoiceMovedByArrows() {
        ModelHarness harness;
        const auto model = harness.makeModel();
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QAbstractButton* mac = segment(sheet, QStringLiteral("This computer"));
        QAbstractButton* folders = segment(sheet, QStringLiteral("Selected folders"));
        QVERIFY(mac && folders);
        QWidget* picker;
        FIND(picker, &sheet, "scan-scope");
        // The picker is read through its accessible interface, as a screen reader would read it: a
        // grouping named "Scan scope".
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(picker);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Scan scope"));
        const auto read = [](QAbstractButton* button) {
            return QAccessible::queryAccessibleInterface(button);
        };
        for (QAbstractButton* button : {mac, folders}) {
            QCOMPARE(read(button)->role(), QAccessible::RadioButton);
            QVERIFY(read(button)->state().checkable);
            QVERIFY(group->indexOfChild(read(button)) >= 0);
        }
        // Holds when only the expected segment reads as checked and it also has the focus.
        const auto chosen = [&](QAbstractButton* expected) {
            for (QAbstractButton* button : {mac, folders})
                if (read(button)->state().checked != (button == expected)) return false;
            return QApplication::focusWidget() == expected;
        };
        QVERIFY(chosen(mac));

        struct Press {
            Qt::Key key;
            QAbstractButton* then;
            ScanScope scope;
        };
        // Right and Down go to folders, Left and Up to mac. A repeated key at either end stays put
        // rather than wrapping, and the sheet's scope follows each press.
        for (const Press& press : {Press{Qt::Key_Right, folders, ScanScope::folders},
                                   {Qt::Key_Right, folders, ScanScope::folders},
                                   {Qt::Key_Left, mac, ScanScope::mac},
                                   {Qt::Key_Left, mac, ScanScope::mac},
                                   {Qt::Key_Down, folders, ScanScope::folders},
                                   {Qt::Key_Down, folders, ScanScope::folders},
                                   {Qt::Key_Up, mac, ScanScope::mac},
                                   {Qt::Key_Down, folders, ScanScope::folders}}) {
            QTest::keyClick(QApplication::focusWidget(), press.key);
            QVERIFY2(chosen(press.then), qPrintable(press.then->text()));
            QCOMPARE(sheet.scope(), press.scope);
        }
        QVERIFY(test::showsText(sheet, qt(LocationsSheet::foldersHeading)));
        // Moving the choice changes only the sheet, never the model.
        QCOMPARE(model->scope(), ScanScope::mac);

        QPushButton* find;
        FIND(find, &sheet, "find-project-locations");
        // Backtab from the find button, just after the group, and Tab from Save, the last control,
        // both enter the group on the chosen segment, which is folders after the presses above.
        find->setFocus(Qt::TabFocusReason);
        QTest::keyClick(find, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), folders);
        QPushButton* save;
        FIND(save, &sheet, "locations-save");
        save->setFocus(Qt::TabFocusReason);
        QTest::keyClick(save, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), folders);
    }

    // "Show all kept items" shows only while something is kept; it empties the
    // kept set and saves, and the sheet stays with its edits.
    void showingKeptItemsKeepsTheSheetOpen() {
        ModelHarness harness;
        const auto model = harness.makeModel();
        // Something kept makes the button visible. Clicking it must clear the kept set and save,
        // yet leave the sheet open with its draft.
        model->setKept({harness.home + "/old/build"});
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        sheet.show();
        QPushButton* showKept;
        FIND(showKept, &sheet, "show-kept");
        QVERIFY(showKept->isVisible());
        const auto draft = sheet.draft();

        showKept->click();
        QVERIFY(model->kept().empty());
        QVERIFY(sheet.isVisible());
        QVERIFY(!showKept->isVisible());
        QCOMPARE(qtList(sheet.draft()), qtList(draft));
        // The preferences file is polled for an empty kept list, because its write may come after
        // the click returns.
        QTRY_VERIFY(test::contentOf(harness.dataFile("preferences.json")).find("\"kept\":[]") !=
                    std::string::npos);

        // Keeping something again brings the button back while the sheet is still open.
        model->setKept({harness.home + "/again"});
        QVERIFY(showKept->isVisible());
    }

    // Pressed from the keyboard, the button goes and the focus stays near it:
    // the next Return neither cancels nor saves the sheet's edits.
    void showingKeptItemsByKeysKeepsTheFocusNearby() {
        ModelHarness harness;
        const auto model = harness.makeModel();
        model->setKept({harness.home + "/old/build"});
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QVERIFY(tabUntil([] { return focusedControl() == QLatin1String("show-kept"); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(model->kept().empty());
        // With the button hidden, the focus goes to low-space-warnings, the control before it in
        // the Tab cycle, rather than to the sheet's default.
        QCOMPARE(focusedControl(), QStringLiteral("low-space-warnings"));

        // Return on that checkbox toggles it, as returnPressesTheFocusedControl shows for a
        // toggle, so the sheet stays open and its result is still Rejected, QDialog's value before
        // any accept.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
    }

    // Qt's folder dialog over the sheet: modal to it, folders only, several at once.
    void systemChooserIsModalToTheSheet() {
        ModelHarness harness;
        const auto one = harness.dir.makeDir("pick/one");
        harness.dir.makeDir("pick/two");
        const auto model = harness.makeModel();
        SystemFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        sheet.show();
        std::vector<std::vector<std::string>> answers;
        chooser.choose(sheet,
                       [&answers](const std::vector<std::string>& paths) { answers.push_back(paths); });

        // The system chooser opens a QFileDialog named "folder-chooser" as a child of the sheet;
        // it must be window-modal, choose only folders and allow several to be selected in its
        // list.
        auto* dialog = sheet.findChild<QFileDialog*>(QStringLiteral("folder-chooser"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(view);
        QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);

        dialog->setDirectory(qt(harness.dir / "pick"));
        dialog->selectFile(qt(one));
        // accept is called through the meta-object, as a slot. The answer is checked at once,
        // without QTRY, so the callback must run within that call.
        QMetaObject::invokeMethod(dialog, "accept");
        QCOMPARE(answers.size(), std::size_t(1));
        QCOMPARE(qtList(answers.front()), qtList({one}));
    }

    // In both appearances the chosen scope stands out from the other one, and
    // the scroll bar's handle, the sign that more lies below, from the panel.
    void choiceAndScrollHandleStandOut_data() {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void choiceAndScrollHandleStandOut() {
        QFETCH(ColorScheme, scheme);
        // The palette is set for the whole application so the grabbed pixels use the scheme; it is
        // put back to light at 973.
        QApplication::setPalette(Woodland::palette(scheme));
        ModelHarness harness;
        const auto model = harness.makeModel();
        FakeFolderChooser chooser;
        LocationsSheet sheet(*model, chooser);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        QAbstractButton* chosen = segment(sheet, QStringLiteral("This computer"));
        QAbstractButton* other = segment(sheet, QStringLiteral("Selected folders"));
        QVERIFY(chosen && other && chosen->isChecked() && !other->isChecked());
        const QImage chosenPixels = chosen->grab().toImage();
        const QImage otherPixels = other->grab().toImage();
        // Only the six leftmost pixels at half height are compared, where the segment's edge and
        // fill show before its text. The strongest contrast between the chosen and the other
        // segment must be at least 3.
        double strongest = 0; // along the leading edge and into the segment, before any text
        for (int x = 0; x < 6; ++x) {
            const int y = chosenPixels.height() / 2;
            strongest =
                std::max(strongest, contrast(chosenPixels.pixelColor(x, y), otherPixels.pixelColor(x, y)));
        }
        QVERIFY2(strongest >= 3, qPrintable(QString::number(strongest)));

        auto* area = sheet.findChild<SheetScrollArea*>();
        QVERIFY(area);
        QScrollBar* bar = area->verticalScrollBar();
        // The sheet's content must be taller than its view, so the scroll bar and its handle show.
        QVERIFY(bar->isVisible() && bar->maximum() > 0);
        // The style option is filled by hand because QScrollBar's initStyleOption is protected.
        // The style then reports where it draws the handle.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.subControls = QStyle::SC_All;
        const QRect handle =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        QVERIFY(!handle.isEmpty());
        // The grabbed colour at the handle's centre, mapped into the sheet, must differ from the
        // scheme's panel colour by a contrast of at least 2.
        const QColor shown = sheet.grab().toImage().pixelColor(bar->mapTo(&sheet, handle.center()));
        const double handleContrast = contrast(shown, Woodland::panel.resolved(scheme));
        QVERIFY2(handleContrast >= 2, qPrintable(QString::number(handleContrast)));
        QApplication::setPalette(Woodland::palette(ColorScheme::light));
    }
};

SORVANE_APP_TEST_MAIN(LocationsSheetTests)
#include "LocationsSheetTests.moc"
