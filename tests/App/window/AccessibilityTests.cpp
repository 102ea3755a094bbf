// The window as assistive technology reads it through QAccessible: the sidebar's
// rows, a result row's texts and controls, and the pictures left out.
#include "App/state/StorageModel.h"
#include "App/window/ContentView.h"
#include "App/window/ResultsListModel.h"
#include "App/window/ResultsView.h"
#include "support/AppTestSupport.h"
#include "support/ModelHarness.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>

#include <set>

using namespace sorvane;
using test::find;
using test::ModelHarness;

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

QStringList childNames(QAccessibleInterface* parent) {
    QStringList names;
    for (int index = 0; index < parent->childCount(); ++index)
        names << parent->child(index)->text(QAccessible::Name);
    return names;
}

// Every object the tree under `root` reaches.
void collect(QAccessibleInterface* root, std::set<QObject*>& reached, int depth = 0) {
    if (!root || depth > 40) return;
    if (root->object()) reached.insert(root->object());
    for (int index = 0; index < root->childCount(); ++index)
        collect(root->child(index), reached, depth + 1);
}

} // namespace

class AccessibilityTests : public QObject {
    Q_OBJECT

  private slots:
    void sidebarRowsAreNamedWithTheirCounts() {
        test::WindowFixture window;
        auto cache = window.harness.item(".cache/pnpm", 2'000);
        cache.kind = StorageKind::caches;
        QVERIFY(window.scan(
            ModelHarness::result({window.harness.item("a/build"), window.harness.item("b/build"), cache})));
        QListWidget* list = nullptr;
        FIND(list, window.view.get(), "categories");
        auto* categories = QAccessible::queryAccessibleInterface(list);
        QVERIFY(categories);
        QCOMPARE(childNames(categories),
                 (QStringList{"All storage found", "Browse", "Dependencies, 0", "Build outputs, 2",
                              "Package caches, 1", "Simulators, 0", "Developer work folders, 0",
                              "Large folders to review, 0"}));

        window.model->keep(cache);
        QCOMPARE(categories->child(4)->text(QAccessible::Name), "Package caches, 0");
    }

    // The row says its safety line; its box and details button are its two actions.
    void resultRowsCarryTheirSafetyLineAndControls() {
        test::WindowFixture window;
        const auto target = window.harness.item("web/target", 9'000'000);
        auto folder = window.harness.item(".claude/worktrees/fix", 1'000);
        folder.kind = StorageKind::workspaces;
        folder.workspaceGroup = "Claude";
        QVERIFY(window.scan(ModelHarness::result({target, folder})));
        ResultsView* view = nullptr;
        FIND(view, window.view.get(), "results");
        auto* list = QAccessible::queryAccessibleInterface(view);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), view->results().rowCount());

        const int row = view->results().rowOf(qt("select-" + target.url));
        auto* shown = list->child(row);
        QVERIFY(shown);
        QCOMPARE(shown->role(), QAccessible::ListItem);
        QCOMPARE(list->indexOfChild(shown), row);
        QCOMPARE(shown->text(QAccessible::Name), "web/target, 9 MB, Safety not checked");
        QCOMPARE(shown->text(QAccessible::Description), "~/web/target, Changed Mar 4, 2024");
        auto* actions = shown->actionInterface();
        QVERIFY(actions);
        const QString toggle = QAccessibleActionInterface::toggleAction();
        const QString press = QAccessibleActionInterface::pressAction();
        QCOMPARE(actions->actionNames(), (QStringList{toggle, press}));
        QCOMPARE(actions->localizedActionDescription(toggle), "Select web/target");
        QCOMPARE(actions->localizedActionDescription(press), "Details for web/target");

        QVERIFY(!shown->state().checked);
        actions->doAction(toggle);
        QCOMPARE(window.model->selected(), (std::set<std::string>{target.url}));
        QVERIFY(shown->state().checked);

        std::vector<std::string> inspected;
        connect(view, &ResultsView::detailsRequested,
                [&](const StorageItem& item) { inspected.push_back(item.url); });
        actions->doAction(press);
        QCOMPARE(inspected, std::vector<std::string>{target.url});

        // A section header is read, with nothing to do.
        auto* header = list->child(view->results().rowOf(QStringLiteral("workspace-group-Claude")));
        QVERIFY(header);
        QCOMPARE(header->text(QAccessible::Name), "Claude · 1 folder · 1 KB estimated");
        QVERIFY(!header->actionInterface());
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
        collect(QAccessible::queryAccessibleInterface(window.view.get()), reached);
        QVERIFY(reached.contains(name));
        QVERIFY(reached.contains(total));
        QVERIFY(!reached.contains(icon));
        QVERIFY(!reached.contains(bar));
        for (QWidget* hidden : {static_cast<QWidget*>(icon), bar}) {
            auto* parent = QAccessible::queryAccessibleInterface(hidden->parentWidget());
            QCOMPARE(parent->indexOfChild(QAccessible::queryAccessibleInterface(hidden)), -1);
        }
    }
};

SORVANE_APP_TEST_MAIN(AccessibilityTests)
#include "AccessibilityTests.moc"
