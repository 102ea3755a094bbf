// The window as assistive technology reads it through QAccessible: the sidebar's
// rows, a result row's texts and controls, a name for every control of the
// window and its sheets, and the pictures left out.
#include "App/state/StorageModel.h"
#include "App/window/ContentView.h"
#include "App/window/ResultsListModel.h"
#include "App/window/ResultsView.h"
#include "Core/base/EnumStrings.h"
#include "Core/base/ScanCancellation.h"
#include "Core/files/FileInspection.h"
#include "support/AppTestSupport.h"
#include "support/ModelHarness.h"
#include "support/WindowFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <set>

using namespace sorvane;
using test::find;
using test::ModelHarness;

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Returns the names of the direct children only, in child order. The sidebar test compares this
// list with its rows as a whole, so an added, dropped or reordered row fails it.
QStringList childNames(QAccessibleInterface* parent) {
    QStringList names;
    for (int index = 0; index < parent->childCount(); ++index)
        names << parent->child(index)->text(QAccessible::Name);
    return names;
}

// Every object the tree under `root` reaches.
void collect(QAccessibleInterface* root, std::set<QObject*>& reached, int depth = 0) {
    // A null interface ends the branch. The depth cap of 40 ends the walk on a tree that runs very
    // deep or leads back into itself.
    if (!root || depth > 40) return;
    // Nodes with no object of their own, such as list rows, add nothing to the set but are still
    // walked, so the objects below them are reached.
    if (root->object()) reached.insert(root->object());
    for (int index = 0; index < root->childCount(); ++index)
        collect(root->child(index), reached, depth + 1);
}

// Where a control sits, for a failure message: its class and identifier, or
// its role within the nearest object.
QString describe(QAccessibleInterface* node) {
    // The role is streamed through QDebug to get its enum name as text. It is trimmed before use
    // because QDebug leaves a space after what it prints.
    QString role;
    QDebug(&role).noquote() << node->role();
    // Walks up from the node to the first one that has an object. When that is not the node
    // itself, the text says "inner", so a nameless part inside a widget is reported under the
    // widget that holds it.
    for (QAccessibleInterface* at = node; at; at = at->parent())
        if (QObject* object = at->object())
            return QStringLiteral("%1 \"%2\"%3, %4")
                .arg(QLatin1String(object->metaObject()->className()), object->objectName(),
                     at == node ? QString() : QStringLiteral(" inner"), role.trimmed());
    // No node on the way up has an object, so only the role is left to tell.
    return role.trimmed();
}

// A control a user works or moves the focus to, as opposed to text, pictures
// and the containers that only hold other widgets.
bool isControl(QAccessibleInterface* node) {
    // Roles a user works count as controls, and the containers never do, whatever their focus. Any
    // other role, such as static text or a list item, counts only when it can take the focus.
    switch (node->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::PageTab:
        return true;
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::LayeredPane:
    case QAccessible::Splitter:
    case QAccessible::ToolBar:
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::Border:
        return false;
    default:
        return node->state().focusable;
    }
}

// The controls in sight under `root` that a screen reader could only call by
// their kind. What is out of sight (the closed drop-down lists, a hidden
// button) is skipped with all it holds.
void collectUnnamed(QAccessibleInterface* root, QStringList& unnamed, int depth = 0) {
    // An invisible node ends its branch at once, so a hidden button or a closed drop-down list
    // adds nothing of what it holds. The depth cap is the same as collect's.
    if (!root || depth > 40 || root->state().invisible) return;
    // A name of spaces only counts as none. Containers are never reported, but they are still
    // walked, so the controls inside them are checked.
    if (isControl(root) && root->text(QAccessible::Name).trimmed().isEmpty()) unnamed << describe(root);
    for (int index = 0; index < root->childCount(); ++index)
        collectUnnamed(root->child(index), unnamed, depth + 1);
}

// One line per unnamed control, so that a failure lists them all.
QString unnamedControls(QWidget* root) {
    // An empty string means every control in sight has a name, which is why the tests compare the
    // result with an empty QString. Otherwise the failure message lists each one on its own line.
    QStringList unnamed;
    collectUnnamed(QAccessible::queryAccessibleInterface(root), unnamed);
    return unnamed.join(QLatin1Char('\n'));
}

// A project's dependencies on disk, measured as a scan would, so that a plan
// takes them.
StorageItem measuredDependencies(const ModelHarness& harness, const std::string& project) {
    // Writes a package.json and one installed package into the project under the harness's home,
    // so the node_modules folder exists and has a size to measure.
    harness.dir.writeFile("home/" + project + "/package.json", "{}");
    harness.dir.writeFile("home/" + project + "/node_modules/left-pad/index.js", "module.exports = 1;");
    // A fresh token that nothing cancels, so the measurement runs to its end.
    ScanCancellation token;
    const std::string path = harness.home + "/" + project + "/node_modules";
    // The item carries a real FileInspection measurement of the folder rather than a bare item.
    // The caller relies on this and checks selectable() right after.
    return StorageItem::make({.url = path,
                              .kind = StorageKind::dependencies,
                              .title = project,
                              .explanation = "Installed packages",
                              .rebuild = "Install the packages again",
                              .measurement = FileInspection::measure(path, token, Date::max())});
}

// Looks the button up by object name under root. If it is missing, hidden or disabled, QVERIFY2
// records a failure named by the id and returns before any click is made.
void click(QWidget* root, const char* id) {
    auto* button = find<QAbstractButton>(root, QLatin1String(id));
    QVERIFY2(button && button->isVisible() && button->isEnabled(), id);
    QTest::mouseClick(button, Qt::LeftButton);
}

// What a screen reader is told of a picker: its shown option as value, text and
// description, and the options selected in its list.
QString told(QComboBox* picker) {
    // Gathers the value, text, description and selected options of a combo box into one line, so a
    // single comparison shows all of them when it fails.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(picker);
    QAccessibleTextInterface* text = node->textInterface();
    QStringList marked;
    // The first child is taken as the option list. A picker without one gives an empty selected
    // part rather than a crash.
    QAccessibleInterface* options = node->child(0);
    for (int row = 0; options && row < options->childCount(); ++row)
        if (options->child(row)->state().selected) marked << options->child(row)->text(QAccessible::Name);
    // With no text interface the text part stays empty, and the line then differs from what toldOf
    // expects.
    return QStringLiteral("value \"%1\", text \"%2\", description \"%3\", selected [%4]")
        .arg(node->text(QAccessible::Value), text ? text->text(0, text->characterCount()) : QString(),
             node->text(QAccessible::Description), marked.join(QStringLiteral(", ")));
}

// The line told() gives when every part agrees with the shown option: the same text four times,
// with that option the only one selected.
QString toldOf(const QString& shown) {
    return QStringLiteral("value \"%1\", text \"%1\", description \"%1\", selected [%1]").arg(shown);
}

} // namespace

// Each test builds its own WindowFixture, so no model, window or sheet state carries over from one
// test to the next.
class AccessibilityTests : public QObject {
    Q_OBJECT

  private slots:
    void sidebarRowsAreNamedWithTheirCounts() {
        test::WindowFixture window;
        // One cache item beside two build items gives the counts 2 and 1 that the category names
        // must carry below.
        auto cache = window.harness.item(".cache/pnpm", 2'000);
        cache.kind = StorageKind::caches;
        QVERIFY(window.scan(
            ModelHarness::result({window.harness.item("a/build"), window.harness.item("b/build"), cache})));
        QListWidget* list = nullptr;
        FIND(list, window.view.get(), "categories");
        auto* categories = QAccessible::queryAccessibleInterface(list);
        QVERIFY(categories);
        // The whole list, in order. Empty categories still read their count of 0, while the first
        // two rows carry no count.
        QCOMPARE(childNames(categories),
                 (QStringList{"All storage found", "Browse", "Dependencies, 0", "Build outputs, 2",
                              "Package caches, 1", "Simulators, 0", "Developer work folders, 0",
                              "Large folders to review, 0"}));

        // Keeping the cache takes it out of its category, and the row's name follows with 0. Child
        // 4 is the Package caches row in the list above.
        window.model->keep(cache);
        QCOMPARE(categories->child(4)->text(QAccessible::Name), "Package caches, 0");
    }

    // The row says its safety line; its box and details button are its two actions.
    void resultRowsCarryTheirSafetyLineAndControls() {
        test::WindowFixture window;
        // At 9'000'000 the target reads as "9 MB" in its accessible name below.
        const auto target = window.harness.item("web/target", 9'000'000);
        // A workspaces item with a group puts a "Claude" section header into the list, which is
        // read at the end of the test.
        auto folder = window.harness.item(".claude/worktrees/fix", 1'000);
        folder.kind = StorageKind::workspaces;
        folder.workspaceGroup = "Claude";
        QVERIFY(window.scan(ModelHarness::result({target, folder})));
        ResultsView* view = nullptr;
        FIND(view, window.view.get(), "results");
        auto* list = QAccessible::queryAccessibleInterface(view);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        // There is one accessible child per model row, headers included, so a row index from the
        // model is also the child index.
        QCOMPARE(list->childCount(), view->results().rowCount());

        // Rows are found by identifier: an item's row is keyed by "select-" plus its url.
        const int row = view->results().rowOf(qt("select-" + target.url));
        auto* shown = list->child(row);
        QVERIFY(shown);
        QCOMPARE(shown->role(), QAccessible::ListItem);
        QCOMPARE(list->indexOfChild(shown), row);
        // The name joins the title, the size and the safety line. The description holds the path
        // from the home folder and the change line.
        QCOMPARE(shown->text(QAccessible::Name), "web/target, 9 MB, Safety not checked");
        QCOMPARE(shown->text(QAccessible::Description), "~/web/target, Changed Mar 4, 2024");
        auto* actions = shown->actionInterface();
        QVERIFY(actions);
        const QString toggle = QAccessibleActionInterface::toggleAction();
        const QString press = QAccessibleActionInterface::pressAction();
        // Toggle comes first and press second, and the comparison checks that order too.
        QCOMPARE(actions->actionNames(), (QStringList{toggle, press}));
        QCOMPARE(actions->localizedActionDescription(toggle), "Select web/target");
        QCOMPARE(actions->localizedActionDescription(press), "Details for web/target");

        QVERIFY(!shown->state().checked);
        // The toggle action selects the item in the model itself, and the row then reads as
        // checked.
        actions->doAction(toggle);
        QCOMPARE(window.model->selected(), (std::set<std::string>{target.url}));
        QVERIFY(shown->state().checked);

        std::vector<std::string> inspected;
        // Press must ask for details. The signal carries the item, and only its url is kept for
        // the comparison.
        connect(view, &ResultsView::detailsRequested,
                [&](const StorageItem& item) { inspected.push_back(item.url); });
        actions->doAction(press);
        QCOMPARE(inspected, std::vector<std::string>{target.url});

        // A section header is read, with nothing to do.
        auto* header = list->child(view->results().rowOf(QStringLiteral("workspace-group-Claude")));
        QVERIFY(header);
        QCOMPARE(header->text(QAccessible::Name), "Claude · 1 folder · 1 KB estimated");
        // A header offers no action interface at all, not even an empty one.
        QVERIFY(!header->actionInterface());
    }

    // Every control in sight has a name, in the window's three states (nothing
    // scanned yet, no matches, results with a selection and a plan) and in each
    // of the four sheets with an item, a folder and a plan to show.
    void everyControlHasAName() {
        test::WindowFixture window;
        const auto folder = window.harness.dir.makeDir("projects");
        // Two saved locations and one kept path are set up before the first check, so the window
        // is checked before any scan with these already in the model.
        window.model->save(std::vector<std::string>{folder, window.harness.home}, ScanScope::folders);
        window.model->setKept({"/elsewhere/kept"});
        QCOMPARE(unnamedControls(window.view.get()), QString());

        // A measured dependencies folder and a simulator device make the results. The note gives
        // the scan notes area a line to show once its toggle is clicked.
        const auto packages = measuredDependencies(window.harness, "app");
        QVERIFY(packages.selectable());
        auto device = window.harness.item("Devices/5C1A");
        device.kind = StorageKind::simulators;
        device.deviceID = "5C1A";
        auto scanned = ModelHarness::result({packages, device});
        scanned.notes.push_back("Location could not be read. /elsewhere/locked");
        QVERIFY(window.scan(scanned));
        find<QToolButton>(window.view.get(), QStringLiteral("scan-notes-toggle"))->click();
        QLineEdit* search = nullptr;
        FIND(search, window.view.get(), "search");
        // A search that matches nothing brings up the no-matches state. Its button for kept items
        // is checked as visible before the names are checked.
        search->setText(QStringLiteral("no such folder"));
        QVERIFY(find<QPushButton>(window.view.get(), QStringLiteral("no-matches-show-kept"))->isVisible());
        QCOMPARE(unnamedControls(window.view.get()), QString());
        // Clearing the search brings the results back for the sheets that follow.
        search->clear();

        click(window.view.get(), "locations");
        QDialog* settings = window.view->sheet(ContentView::Sheet::settings);
        QVERIFY(settings && settings->isVisible());
        QCOMPARE(unnamedControls(settings), QString());
        // Escape is sent to each sheet before the next one is opened, so one sheet is checked at a
        // time.
        QTest::keyClick(settings, Qt::Key_Escape);

        window.view->setInspecting(packages);
        QDialog* detail = window.view->sheet(ContentView::Sheet::detail);
        QVERIFY(detail && detail->isVisible());
        QCOMPARE(unnamedControls(detail), QString());
        QTest::keyClick(detail, Qt::Key_Escape);

        // Both items are selected so the review sheet has a plan to confirm. Confirm is clicked
        // only after the acknowledgement box is ticked.
        window.model->setSelected({packages.url, device.url});
        click(window.view.get(), "review");
        QDialog* review = window.view->sheet(ContentView::Sheet::review);
        QVERIFY(review && review->isVisible());
        QCOMPARE(unnamedControls(review), QString());
        find<QCheckBox>(review, QStringLiteral("erase-ack"))->click();
        click(review, "confirm-cleanup");
        // Waits until a plan exists and the model is no longer busy, so the plan's items can be
        // checked.
        QTRY_VERIFY(window.model->plan().has_value() && !window.model->busy());
        QVERIFY(!window.model->plan()->items.empty());

        // With one item selected and a plan present, the window is in its third state. Its
        // view-plan button then opens the fourth sheet.
        window.model->setSelected({packages.url});
        QCOMPARE(unnamedControls(window.view.get()), QString());
        click(window.view.get(), "view-plan");
        QDialog* plan = window.view->sheet(ContentView::Sheet::plan);
        QVERIFY(plan && plan->isVisible());
        QCOMPARE(unnamedControls(plan), QString());
    }

    // The names a screen reader says of the controls that show no title of
    // their own; a picker's chosen option is its value, not its name.
    void untitledControlsAreNamed() {
        test::WindowFixture window;
        const auto folder = window.harness.dir.makeDir("projects");
        window.model->save(std::vector<std::string>{folder});
        // None of these controls shows a title of its own, so the table pairs each object name
        // with the exact name that must be read.
        const std::pair<const char*, QString> expected[] = {
            {"search", "Filter by project or path"},
            {"sort", "Sort"},
            {"age", "Age"},
            {"categories", "Categories"},
            {"results", "Storage found"},
        };
        for (const auto& [id, name] : expected) {
            auto* control = QAccessible::queryAccessibleInterface(find<QWidget>(window.view.get(), id));
            QVERIFY2(control, id);
            QCOMPARE(control->text(QAccessible::Name), name);
        }

        QComboBox* sort = nullptr;
        FIND(sort, window.view.get(), "sort");
        auto* picker = QAccessible::queryAccessibleInterface(sort);
        QCOMPARE(picker->role(), QAccessible::ComboBox);
        // The picker starts on "Largest first". Choosing "Name" changes only its value; the name
        // stays "Sort".
        QCOMPARE(picker->text(QAccessible::Value), "Largest first");
        sort->setCurrentIndex(sort->findText(QStringLiteral("Name")));
        QCOMPARE(picker->text(QAccessible::Name), "Sort");
        QCOMPARE(picker->text(QAccessible::Value), "Name");
        // Its options stay reachable, the chosen one selected.
        QCOMPARE(picker->childCount(), 1);
        auto* options = picker->child(0);
        QVERIFY(options && options->object() == sort->view());

        click(window.view.get(), "locations");
        QDialog* settings = window.view->sheet(ContentView::Sheet::settings);
        QVERIFY(settings);
        // Each location's remove button is named with the folder it would remove. Index 0 is the
        // only folder saved in this test.
        auto* remove = QAccessible::queryAccessibleInterface(find<QWidget>(settings, "remove-root-0"));
        QVERIFY(remove);
        QCOMPARE(remove->text(QAccessible::Name), QStringLiteral("Remove ") + qt(folder));
    }

    // A picker takes the option chosen in its opened list, by keys or by a click
    // on the option, and the list then marks that option; a list closed with
    // Escape changes nothing and marks the shown option again.
    void pickersTakeTheOptionChosenInTheirList_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("opening");  // "space", "alt+down" or "click"
        QTest::addColumn<QString>("choosing"); // "down, return", "click" or "down, escape"
        QTest::addColumn<QString>("shown");
        // The last two rows close with Escape, so they expect the option each picker started on.
        QTest::newRow("age: Space, Down, Return") << "age"
                                                  << "space"
                                                  << "down, return"
                                                  << "Unchanged 30+ days";
        QTest::newRow("sort: Alt+Down, Down, Return") << "sort"
                                                      << "alt+down"
                                                      << "down, return"
                                                      << "Oldest change";
        QTest::newRow("age: click, click an option") << "age"
                                                     << "click"
                                                     << "click"
                                                     << "Unchanged 90+ days";
        QTest::newRow("sort: Space, click an option") << "sort"
                                                      << "space"
                                                      << "click"
                                                      << "Name";
        QTest::newRow("age: Space, Down, Escape") << "age"
                                                  << "space"
                                                  << "down, escape"
                                                  << "Any age";
        QTest::newRow("sort: click, Down, Escape") << "sort"
                                                   << "click"
                                                   << "down, escape"
                                                   << "Largest first";
    }
    void pickersTakeTheOptionChosenInTheirList() {
        QFETCH(QString, id);
        QFETCH(QString, opening);
        QFETCH(QString, choosing);
        QFETCH(QString, shown);
        test::WindowFixture window;
        QVERIFY(QTest::qWaitForWindowActive(window.view.get()));
        QComboBox* picker = nullptr;
        FIND(picker, window.view.get(), id);
        auto* results = window.view->findChild<ResultsListModel*>();
        QVERIFY(results);
        // Returns what the results model applies for this picker, in the form the picker keeps as
        // item data: the sort order as text, or the age filter as an int.
        const auto applied = [&] {
            return id == QLatin1String("sort") ? QVariant(qt(results->filters().order))
                                               : QVariant(static_cast<int>(results->filters().age));
        };
        QAbstractItemView* list = picker->view();

        // The picker gets the focus first, so the key presses that open it reach it.
        picker->setFocus(Qt::TabFocusReason);
        if (opening == QLatin1String("click"))
            QTest::mouseClick(picker, Qt::LeftButton);
        else if (opening == QLatin1String("alt+down"))
            QTest::keyClick(picker, Qt::Key_Down, Qt::AltModifier);
        else
            QTest::keyClick(picker, Qt::Key_Space);
        // Waits until the list shows before anything is chosen in it.
        QTRY_VERIFY(list->isVisible());

        if (choosing == QLatin1String("click")) {
            // The option's rectangle comes from its row in the picker's model. An empty rectangle
            // would mean the option is not laid out in the open list.
            const QRect option = list->visualRect(picker->model()->index(picker->findText(shown), 0));
            QVERIFY(!option.isEmpty());
            // The pointer comes to the option first, as a user's hand does; Qt
            // takes no release so soon after a click opened the list unless it moved.
            QTest::mouseMove(list->viewport(), option.center());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, option.center());
        } else {
            // One Down moves from the shown option to the next. Return then takes that option, and
            // Escape drops it.
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list,
                            choosing.endsWith(QLatin1String("escape")) ? Qt::Key_Escape : Qt::Key_Return);
        }
        QTRY_VERIFY(!list->isVisible());

        // Checks the shown option, the option data that the results model applied, and what the
        // screen reader is told. The last is polled until it matches.
        QCOMPARE(picker->currentText(), shown);
        QCOMPARE(applied(), picker->itemData(picker->findText(shown)));
        QTRY_COMPARE(told(picker), toldOf(shown));
    }

    // A row offers its box only while a click on it would do something; else
    // the box is there, unavailable, and the row has no "Toggle" to offer.
    void rowToggleIsOfferedOnlyWhenUsable_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("usable");
        // Only a builds item that is neither protected nor caught mid-scan is usable. The review
        // kind, a protection line or a held scan each take the toggle away.
        QTest::newRow("selectable") << "builds" << false << false << true;
        QTest::newRow("protected") << "builds" << true << false << false;
        QTest::newRow("review folder") << "review" << false << false << false;
        QTest::newRow("while scanning") << "builds" << false << true << false;
    }
    void rowToggleIsOfferedOnlyWhenUsable() {
        QFETCH(QString, kind);
        QFETCH(bool, isProtected);
        QFETCH(bool, busy);
        QFETCH(bool, usable);
        test::WindowFixture window;
        auto item = window.harness.item("web/target");
        // The kind is read from its raw string, and the dereference takes for granted that every
        // string in the data rows names a kind.
        item.kind = *fromRaw<StorageKind>(kind.toStdString());
        // Any protection text marks the item as protected.
        if (isProtected) item.protection = "Saved result · scan to verify";
        if (busy) {
            // The fake scanner is held in the middle of a scan with the item in it. The harness is
            // then polled so the window shows the row while the model stays busy.
            window.harness.scanner->setItems({item});
            window.harness.scanner->hold();
            window.model->scan();
            QVERIFY(window.harness.scanner->waitUntilHeld());
            window.harness.poll();
        } else {
            QVERIFY(window.scan(ModelHarness::result({item})));
        }
        ResultsView* view = nullptr;
        FIND(view, window.view.get(), "results");
        auto* list = QAccessible::queryAccessibleInterface(view);
        auto* row = list->child(view->results().rowOf(qt("select-" + item.url)));
        QVERIFY(row && row->actionInterface());
        const QString toggle = QAccessibleActionInterface::toggleAction();
        QCOMPARE(row->actionInterface()->actionNames().contains(toggle), usable);
        QCOMPARE(row->state().checkable, usable);

        // The box and the details button are the row's two children in every case; only their
        // states differ.
        QCOMPARE(row->childCount(), 2);
        auto* box = row->child(0);
        QVERIFY(box);
        QCOMPARE(box->role(), QAccessible::CheckBox);
        QCOMPARE(box->text(QAccessible::Name), "Select web/target");
        QCOMPARE(box->parent(), row);
        QCOMPARE(row->indexOfChild(box), 0);
        QCOMPARE(box->state().disabled, !usable);
        QVERIFY(box->actionInterface());
        QCOMPARE(box->actionInterface()->actionNames(), usable ? QStringList{toggle} : QStringList{});
        auto* details = row->child(1);
        QVERIFY(details);
        QCOMPARE(details->role(), QAccessible::Button);
        QCOMPARE(details->text(QAccessible::Name), "Details for web/target");
        // The details button is disabled only during the scan, so protected and review items still
        // open their details.
        QCOMPARE(details->state().disabled, busy);

        // What is offered works; what is not does nothing.
        box->actionInterface()->doAction(toggle);
        QCOMPARE(window.model->selected().empty(), !usable);
        QCOMPARE(box->state().checked, usable);
        row->actionInterface()->doAction(toggle);
        QVERIFY(window.model->selected().empty());

        // The held scan is given a result and released, and the test waits until the model is idle
        // before the window is torn down.
        if (busy) {
            window.harness.scanner->setResult(ModelHarness::result({item}));
            window.harness.scanner->release();
            QVERIFY(QTest::qWaitFor([&] { return !window.model->busy(); }));
        }
    }

    // The app icon and the storage bar are left out; the texts beside them are not.
    void decorationsAreHidden() {
        test::WindowFixture window;
        QLabel* icon = nullptr;
        FIND(icon, window.view.get(), "app-icon");
        QWidget* bar = nullptr;
        FIND(bar, window.view.get(), "storage-bar");
        QLabel* name = nullptr;
        FIND(name, window.view.get(), "app-name");
        QLabel* total = nullptr;
        FIND(total, window.view.get(), "total-size");

        std::set<QObject*> reached;
        // Walks the whole tree from the window and gathers every object it reaches.
        collect(QAccessible::queryAccessibleInterface(window.view.get()), reached);
        QVERIFY(reached.contains(name));
        QVERIFY(reached.contains(total));
        QVERIFY(!reached.contains(icon));
        QVERIFY(!reached.contains(bar));
        // The pictures are left out in two ways: the walk never reaches them, and their parent's
        // interface does not know them as children, so indexOfChild gives -1.
        for (QWidget* hidden : {static_cast<QWidget*>(icon), bar}) {
            auto* parent = QAccessible::queryAccessibleInterface(hidden->parentWidget());
            QCOMPARE(parent->indexOfChild(QAccessible::queryAccessibleInterface(hidden)), -1);
        }
    }
};

SORVANE_APP_TEST_MAIN(AccessibilityTests)
#include "AccessibilityTests.moc"
