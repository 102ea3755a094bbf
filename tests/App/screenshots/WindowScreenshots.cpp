// The main window after a scan of fixed items, one of them selected:
//   window-<appearance>.png
// The leaves hold still at their first frame so that every run draws the same.
#include "App/state/AppUpdater.h"
#include "App/state/StorageModel.h"
#include "App/theme/DisplaySettings.h"
#include "App/window/ContentView.h"
#include "App/window/SorvaneApp.h"
#include "screenshots/Screenshots.h"
#include "support/ModelHarness.h"
#include "support/NoReveal.h"

#include <QTest>

#include <cstdio>
#include <optional>
#include <string>

using namespace sorvane;
using namespace std::chrono;
using test::ModelHarness;

using test::NoReveal;

namespace {

// 2026-01-05 15:04 UTC.
const Date finished{seconds(1'767'625'440)};

// Starts from the harness's item for the path and size, then sets the kind, title and modified
// time that the window's rows show.
StorageItem item(const ModelHarness& harness, std::string_view path, StorageKind kind, std::string title,
                 std::int64_t bytes, Date modified) {
    auto made = harness.item(path, bytes);
    made.kind = kind;
    made.title = std::move(title);
    made.measurement.modified = modified;
    return made;
}

// An item only for review, with the scanner's reason as its caption.
StorageItem forReview(StorageItem item, std::string protection, std::optional<std::string> group = {}) {
    // The optional group places the item under a named workspace group. It is left empty unless a
    // name is given.
    item.protection = std::move(protection);
    item.workspaceGroup = std::move(group);
    return item;
}

// Uses one harness and one app. The scanner is preset, so the scan the app runs returns these
// seven items.
void render(ColorScheme scheme, const QDir& folder) {
    const QString appearance = screenshots::appearanceName(scheme);
    ModelHarness harness;
    harness.setNow(finished);
    // Every modified time is an offset from the pinned finish time: 45, 3, 0, 120, 200, 30 and 6
    // days back. This keeps the window's dates the same from run to run.
    ScanResult result = ModelHarness::result({
        item(harness, "src/engine/target", StorageKind::builds, "engine · target", 3'210'000'000,
             finished - hours(24 * 45)),
        item(harness, "src/storefront/node_modules", StorageKind::dependencies, "storefront · node_modules",
             1'840'000'000, finished - hours(24 * 3)),
        item(harness, ".cache/pnpm", StorageKind::caches, "pnpm cache", 2'630'000'000, finished),
        item(harness, "src/site/dist", StorageKind::builds, "site · dist", 420'000'000,
             finished - hours(24 * 120)),
        forReview(item(harness, "VMs/debian-arm", StorageKind::review, "debian-arm", 6'080'000'000,
                       finished - hours(24 * 200)),
                  "Review only · managed device data"),
        forReview(item(harness, "Movies/Footage", StorageKind::review, "Footage", 24'700'000'000,
                       finished - hours(24 * 30)),
                  "Review only · personal data may be present"),
        forReview(item(harness, ".claude/worktrees/checkout-redesign", StorageKind::workspaces,
                       "storefront · checkout-redesign", 1'240'000'000, finished - hours(24 * 6)),
                  "Review only · workspace source and local history", "Claude worktrees"),
    });
    // These coverage figures and the note are what a scan that skipped one unreadable location
    // reports, so the window shows its coverage and notes.
    result.coverage.checkedEntries = 48'210;
    result.coverage.skippedLocations = 1;
    result.notes = {"src/archive: Permission denied"};
    harness.scanner->setResult(result);

    // The settings go through a default-constructed, empty QProcessEnvironment handed to
    // DisplaySettings. Nothing is read from the real process environment, so the run does not
    // depend on the machine's setup.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SORVANE_APPEARANCE"), appearance);
    environment.insert(QStringLiteral("SORVANE_REDUCE_MOTION"), QStringLiteral("1"));
    // The now callback captures the harness by reference. It stays valid because the harness is
    // declared before the app and is destroyed after it.
    SorvaneApp app({.display = std::make_unique<DisplaySettings>(environment),
                    .model = harness.makeModel(),
                    .makeUpdater = [] { return std::make_unique<AppUpdater>(AppUpdater::Configuration{}); },
                    .reveal = std::make_unique<NoReveal>(),
                    .now = [&harness] { return harness.now(); }});
    StorageModel& model = app.model();
    // The scan runs through the app's own model, so the window shows the model state it was built
    // around.
    model.scan();
    // A scan that hangs only prints a warning, and the shot is still taken.
    if (!QTest::qWaitFor([&] { return !model.busy(); })) std::fprintf(stderr, "screenshots: the scan hung\n");
    // The largest selectable row, so that its ticked box shows above the fold.
    model.setSelected({result.items[0].url});

    ContentView& window = app.scene();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "screenshots: the window never showed\n");
    screenshots::save(window, folder, QStringLiteral("window-%1.png").arg(appearance));
}

const screenshots::Registration registration(render);

} // namespace
