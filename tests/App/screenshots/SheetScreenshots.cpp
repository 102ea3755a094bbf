// The four sheets from fixed data over a faked state object:
//   sheet-settings-<appearance>.png  scope "folders", three folders, kept items to show again
//   sheet-review-<appearance>.png    two items with a simulator, the acknowledgement given
//   sheet-plan-<appearance>.png      a plan of a folder and a simulator
//   sheet-detail-<appearance>.png    an item that grew between the last two scans, with its evidence
#include "App/sheets/DetailSheet.h"
#include "App/sheets/FolderChooser.h"
#include "App/sheets/LocationsSheet.h"
#include "App/sheets/PlanSheet.h"
#include "App/sheets/ReviewSheet.h"
#include "App/state/StorageModel.h"
#include "screenshots/Screenshots.h"
#include "support/ModelHarness.h"
#include "support/NoReveal.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <cstdio>

using namespace sorvane;
using namespace std::chrono;
using test::ModelHarness;

using test::NoReveal;

namespace {

// A folder chooser that never opens a dialog and never calls back, so the settings sheet can be
// built and drawn with no user action.
class NoChooser final : public FolderChooser {
  public:
    // Both the parent widget and the callback are ignored, so nothing is ever chosen.
    void choose(QWidget&, Chosen) override {}
};

// 2026-01-05.
const Date january5{seconds(1'767'614'400)};

// Shows the sheet and waits for it to be exposed before saving it. A timeout only prints a
// warning; the save still runs, and a failed save ends the program.
void shoot(QWidget& sheet, const QDir& folder, const QString& name) {
    sheet.show();
    if (!QTest::qWaitForWindowExposed(&sheet))
        std::fprintf(stderr, "screenshots: %s never showed\n", qPrintable(name));
    screenshots::save(sheet, folder, name);
}

// Waits until the model is no longer busy. qWaitFor gives up after its default timeout and returns
// false in that case.
bool finished(const StorageModel& model) {
    return QTest::qWaitFor([&] { return !model.busy(); });
}

// Takes the harness's item for the device path and size, then sets the kind, title, explanation,
// rebuild text and device ID that the review sheet shows for a simulator.
StorageItem simulator(const ModelHarness& harness) {
    auto device = harness.item("Library/Developer/CoreSimulator/Devices/5C1A", 4'820'000'000);
    device.kind = StorageKind::simulators;
    device.title = "iPhone 15 Pro · iOS 17.4";
    device.explanation = "A simulator device with its installed apps and data.";
    device.rebuild = "Create the device again in the simulator tool.";
    device.deviceID = "5C1A";
    return device;
}

// The size is a parameter so that the detail shot can record the same path at two sizes. The
// modified time is pinned so that the printed date is the same on every run.
StorageItem build(const ModelHarness& harness, std::int64_t bytes) {
    auto item = harness.item("src/shop/.next", bytes);
    item.title = "shop · .next";
    item.explanation = "Next.js build output, recreated by the next build.";
    item.rebuild = "npm run build";
    item.measurement.modified = january5;
    return item;
}

// Each block makes its own harness, so the four sheets share no preferences, history or scan
// state. The harness and the sheet are destroyed when the block ends, before the next one starts.
void render(ColorScheme scheme, const QDir& folder) {
    const QString appearance = screenshots::appearanceName(scheme);
    {
        ModelHarness harness;
        // The preferences are written before makeModel so that the model reads them when it is
        // built. The long third root shows how the settings sheet lays out a path wider than
        // itself.
        harness.dir.writeFile(
            "data/Sorvane/preferences.json",
            R"({"roots":["/home/dev/Projects","/home/dev/src",)"
            R"("/media/dev/Archive/very/long/path/to/a/folder/of/old/client/projects/2019"],)"
            R"("kept":["/home/dev/src/old/node_modules"],"scope":"folders",)"
            R"("automaticRefresh":true,"lowSpaceWarnings":false})");
        const auto model = harness.makeModel();
        NoChooser chooser;
        LocationsSheet sheet(*model, chooser);
        shoot(sheet, folder, QStringLiteral("sheet-settings-%1.png").arg(appearance));
    }
    {
        ModelHarness harness;
        auto shop = build(harness, 2'150'000'000);
        // The URLs are set by hand to absolute paths, and these are the locations the review sheet
        // lists.
        shop.url = "/home/dev/src/shop/.next";
        auto device = simulator(harness);
        device.url = "/home/dev/Library/Developer/CoreSimulator/Devices/5C1A";
        // The callback receives the sheet's boolean outcome and ignores it, because nothing here
        // acts on the choice.
        ReviewSheet sheet({shop, device}, [](bool) {});
        // The acknowledgement box is found by its object name. If no child has that name, the box
        // stays unticked and nothing reports it.
        if (auto* acknowledgement = sheet.findChild<QCheckBox*>(QStringLiteral("erase-ack")))
            acknowledgement->setChecked(true);
        shoot(sheet, folder, QStringLiteral("sheet-review-%1.png").arg(appearance));
    }
    {
        ModelHarness harness;
        // A plan built directly, with no model behind it. The trash move sits under the harness
        // home passed to the sheet, and the simulator erase sits outside it.
        CleanupPlan plan{.id = Uuid::random(),
                         .items = {{.path = harness.home + "/src/shop/.next",
                                    .title = "shop · .next",
                                    .operation = PlannedOperation::moveFolderToTrash,
                                    .estimatedBytes = 2'150'000'000},
                                   {.path = "/Volumes/Sim/Devices/5C1A",
                                    .title = "iPhone 15 Pro · iOS 17.4",
                                    .operation = PlannedOperation::eraseSimulator,
                                    .estimatedBytes = 4'820'000'000}},
                         .kept = {}};
        // The sheet is given the real application clipboard.
        PlanSheet sheet(plan, harness.home, *QGuiApplication::clipboard());
        shoot(sheet, folder, QStringLiteral("sheet-plan-%1.png").arg(appearance));
    }
    {
        // Two scans a week apart; the folder grew by 640 MB.
        ModelHarness harness;
        harness.setNow(january5);
        harness.scanner->setResult(ModelHarness::result({build(harness, 1'510'000'000)}));
        const auto model = harness.makeModel();
        // The first scan records the 1,510,000,000-byte folder. The later scan records
        // 2,150,000,000 bytes a week on, so the model holds two measurements of one path. Over 7
        // days that is about 91.4 MB a day.
        model->scan();
        // Each scan must finish before the clock moves, so that the first scan is recorded at the
        // pinned time.
        finished(*model);
        harness.advance(hours(24 * 7));
        harness.scanner->setResult(ModelHarness::result({build(harness, 2'150'000'000)}));
        model->scan();
        finished(*model);
        NoReveal reveal;
        // A fresh copy of the later item is passed in, matching what the last scan returned.
        // NoReveal keeps the file manager from opening.
        DetailSheet sheet(build(harness, 2'150'000'000), *model, reveal);
        shoot(sheet, folder, QStringLiteral("sheet-detail-%1.png").arg(appearance));
    }
}

// A static instance, so this file's renderer is registered when the program starts. The anonymous
// namespace lets every set use the same names.
const screenshots::Registration registration(render);

} // namespace
