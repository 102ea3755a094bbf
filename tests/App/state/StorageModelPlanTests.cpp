/*
 * Tests that StorageModel::createPlan builds a deletion preview in the background and re-checks
 * the disk rather than trusting the last scan. Each test first writes files, measures them with
 * scanned(), shows them through showing(), selects them, and only then changes the disk and asks
 * for a plan. The model goes busy without changing its status, then emits planChanged once and
 * fills plan() and notes(). The simulator rows show that the acknowledgement flag passed to
 * createPlan decides which reason the planner gives for keeping a device out.
 */
#include "App/state/StorageModel.h"
#include "Core/base/ScanCancellation.h"
#include "Core/files/FileInspection.h"
#include "support/ModelHarness.h"

#include <QSignalSpy>
#include <QTest>

#include <filesystem>

using namespace sorvane;
using test::ModelHarness;

Q_DECLARE_METATYPE(std::string)

namespace {

// qWaitFor keeps processing events until the model is idle, and returns false if its default
// timeout runs out first.
bool finished(const StorageModel& model) {
    return QTest::qWaitFor([&] { return !model.busy(); });
}

// A model scanning only the home folder, showing `items` as its last scan's result.
std::unique_ptr<StorageModel> showing(ModelHarness& harness, const std::vector<StorageItem>& items) {
    // The preferences are written before the model is made, so the model starts with the home
    // folder as its only root.
    harness.dir.writeFile("data/Sorvane/preferences.json",
                          R"({"roots":[")" + harness.home + R"("],"kept":[],"scope":"folders"})");
    harness.scanner->setResult(ModelHarness::result(items));
    auto model = harness.makeModel();
    model->scan();
    // A timeout yields null, which each caller checks with QVERIFY(model).
    if (!finished(*model)) return nullptr;
    return model;
}

// A selectable item as a scan would report it, measured now.
StorageItem scanned(const std::string& path, StorageKind kind, std::string title,
                    std::optional<std::string> deviceID = std::nullopt) {
    // The token is never cancelled here, so the measurement is not cut short by this helper.
    ScanCancellation token;
    return StorageItem::make({.url = path,
                              .kind = kind,
                              .title = std::move(title),
                              .measurement = FileInspection::measure(path, token, Date::max()),
                              .deviceID = std::move(deviceID)});
}

} // namespace

class StorageModelPlanTests : public QObject {
    Q_OBJECT

  private slots:
    // The planner looks at the disk again: a folder gone since the scan is kept
    // out of the plan with its reason in the notes.
    void removedFolderIsKeptOut() {
        ModelHarness harness;
        harness.dir.writeFile("home/app/package.json", "{}");
        harness.dir.writeFile("home/app/node_modules/left-pad/index.js", "module.exports = 1;");
        harness.dir.writeFile("home/web/package.json", "{}");
        harness.dir.writeFile("home/web/node_modules/react/index.js", "module.exports = 2;");
        // Both folders are measured while all their files still exist, so each item's measurement
        // describes the disk as it was at scan time.
        const auto app = scanned(harness.home + "/app/node_modules", StorageKind::dependencies, "app");
        const auto web = scanned(harness.home + "/web/node_modules", StorageKind::dependencies, "web");
        // If either item were not selectable, the plan below could hold one item for an unrelated
        // reason.
        QVERIFY(app.selectable() && web.selectable());
        const auto model = showing(harness, {app, web});
        QVERIFY(model);
        model->setSelected({app.url, web.url});
        // The folder is deleted after the scan and the selection, so only the planner's own look
        // at the disk can notice it is gone.
        std::filesystem::remove_all(web.url);
        QSignalSpy planChanged(model.get(), &StorageModel::planChanged);
        // The status is captured to show that createPlan leaves it unchanged until the plan is
        // ready.
        const auto status = model->status();

        model->createPlan(false);
        QVERIFY(model->busy());
        QCOMPARE(model->status(), status);
        QVERIFY(finished(*model));
        QCOMPARE(planChanged.count(), 1);
        QVERIFY(model->plan());
        const auto& plan = *model->plan();
        QCOMPARE(plan.items.size(), std::size_t(1));
        QCOMPARE(plan.items[0].path, app.url);
        QCOMPARE(plan.items[0].operation, PlannedOperation::moveFolderToTrash);
        QCOMPARE(plan.kept.size(), std::size_t(1));
        // Each kept note is the item's title, then ": ", then the reason.
        QVERIFY(plan.kept[0].starts_with("web: "));
        QCOMPARE(model->notes(), plan.kept);
        QCOMPARE(model->status(), std::string("Preview ready for 1 item. No files moved or deleted."));
        // A preview only.
        QVERIFY(std::filesystem::exists(app.url));
    }

    // A fresh model with nothing scanned and nothing selected still produces a plan object, with
    // no items and no notes.
    void nothingSelectedGivesAnEmptyPlan() {
        ModelHarness harness;
        const auto model = harness.makeModel();
        model->createPlan(true);
        QVERIFY(finished(*model));
        QVERIFY(model->plan());
        QVERIFY(model->plan()->items.empty() && model->plan()->kept.empty());
        QVERIFY(model->notes().empty());
        QCOMPARE(model->status(), std::string("Preview ready for 0 items. No files moved or deleted."));
    }

    // Without acknowledgement the planner stops at the flag. With it, the planner reaches the
    // simulator source, and the reason becomes that source's lack of an inventory.
    void simulatorAcknowledgement_data() {
        QTest::addColumn<bool>("allowSimulators");
        QTest::addColumn<std::string>("kept");
        QTest::newRow("not acknowledged")
            << false << std::string("Simulator data loss has not been acknowledged.");
        QTest::newRow("acknowledged")
            << true << std::string("The simulator inventory is unavailable. Nothing was deleted.");
    }

    // The flag reaches the planner, which then asks the model's simulator source
    // (here one that knows no devices).
    void simulatorAcknowledgement() {
        QFETCH(bool, allowSimulators);
        QFETCH(std::string, kept);
        ModelHarness harness;
        // The same identifier serves as the device folder's name and as the item's deviceID.
        const std::string udid = "0D2B2C4E-8B4A-4E4B-9C1D-3E8F2A6B7C10";
        harness.dir.writeFile("home/Library/Developer/CoreSimulator/Devices/" + udid + "/device.plist", "p");
        const auto device = scanned(harness.home + "/Library/Developer/CoreSimulator/Devices/" + udid,
                                    StorageKind::simulators, "iPhone", udid);
        const auto model = showing(harness, {device});
        QVERIFY(model);
        model->setSelected({device.url});
        model->createPlan(allowSimulators);
        QVERIFY(finished(*model));
        QVERIFY(model->plan() && model->plan()->items.empty());
        // For example, the unacknowledged row expects the single note "iPhone: Simulator data loss
        // has not been acknowledged."
        QCOMPARE(model->notes(), std::vector<std::string>{"iPhone: " + kept});
        QCOMPARE(model->status(), std::string("Preview ready for 0 items. No files moved or deleted."));
    }
};

// The .moc include is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(StorageModelPlanTests)
#include "StorageModelPlanTests.moc"
