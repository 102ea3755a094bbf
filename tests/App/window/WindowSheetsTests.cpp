#include "App/sheets/DetailSheet.h"
#include "App/sheets/LocationsSheet.h"
#include "App/sheets/PlanSheet.h"
#include "App/sheets/ReviewSheet.h"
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
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <memory>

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
