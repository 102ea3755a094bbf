// The results column from fixed items over a faked state object:
//   results-list-<appearance>.png        controls row and list, with a work-folder section
//   results-empty-<appearance>.png       before any scan, scope "folders"
//   results-no-matches-<appearance>.png  every item kept
//   safety-evidence-<appearance>.png     the evidence panel of a blocked item
#include "App/safety/SafetyEvidenceView.h"
#include "App/state/StorageModel.h"
#include "App/theme/DisplaySettings.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandBackground.h"
#include "App/theme/WoodlandPanel.h"
#include "App/window/ControlsRow.h"
#include "App/window/ResultsArea.h"
#include "App/window/ResultsListModel.h"
#include "screenshots/Screenshots.h"
#include "support/ModelHarness.h"
#include "support/NoReveal.h"

#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace sorvane;
using namespace std::chrono;
using test::ModelHarness;

using test::NoReveal;

namespace {

// 2026-01-05 and a few weeks before.
const Date january5{seconds(1'767'614'400)};

// Starts from the harness's item for the path and byte size, then overrides the kind, the title
// and the modification time. A nullopt modified leaves the date unknown.
StorageItem item(const ModelHarness& harness, std::string_view path, StorageKind kind, std::string title,
                 std::int64_t bytes, std::optional<Date> modified) {
    auto made = harness.item(path, bytes);
    made.kind = kind;
    made.title = std::move(title);
    made.measurement.modified = modified;
    return made;
}

// Nine items covering each kind, plus edge cases. There is a partial measurement, a saved result
// awaiting a scan, two work folders sharing a group, one work folder without a group, and a
// personal-data review item. Modification times range from unknown to 40 days before the reference
// instant.
std::vector<StorageItem> sampleItems(const ModelHarness& harness) {
    auto partial = item(harness, "Library/Developer/Xcode/DerivedData", StorageKind::builds,
                        "Xcode DerivedData", 38'400'000'000, january5);
    // complete false marks this size as only a partial measurement.
    partial.measurement.complete = false;
    auto saved =
        item(harness, "src/shop/.next", StorageKind::builds, "shop · .next", 2'150'000'000, january5);
    saved.protection = "Saved result · scan to verify";
    // Work folders and review items carry the scanner's reason they are only for review.
    auto agent = item(harness, ".claude/worktrees/fix-login", StorageKind::workspaces, "fix-login",
                      1'240'000'000, january5 - hours(24 * 12));
    // The shared group name is what gathers both worktrees into the one work-folder section.
    agent.workspaceGroup = "Claude worktrees";
    auto agent2 = item(harness, ".claude/worktrees/api-v2", StorageKind::workspaces, "api-v2", 845'000'000,
                       std::nullopt);
    agent2.workspaceGroup = "Claude worktrees";
    auto scratch = item(harness, "tmp/scratch", StorageKind::workspaces, "scratch", 12'000'000, january5);
    // All three work folders get the same review-only protection text.
    for (auto* folder : {&agent, &agent2, &scratch})
        folder->protection = "Review only · workspace source and local history";
    auto footage = item(harness, "Movies/Footage", StorageKind::review, "Footage", 24'700'000'000, january5);
    footage.protection = "Review only · personal data may be present";
    return {
        item(harness, "src/web/node_modules", StorageKind::dependencies, "web · node_modules", 1'850'000'000,
             january5 - hours(24 * 40)),
        partial,
        item(harness, ".cache/pnpm", StorageKind::caches, "pnpm cache", 6'420'000'000, std::nullopt),
        saved,
        item(harness, "Android/avd/Pixel_8.avd", StorageKind::simulators, "Pixel 8 emulator", 9'100'000'000,
             january5),
        footage,
        agent,
        agent2,
        scratch,
    };
}

// Members are built in declaration order, so model exists before results reads it. They are
// destroyed in reverse, so the window and its child widgets, which use results and reveal, go
// first.
struct Column {
    std::unique_ptr<StorageModel> model;
    NoReveal reveal;
    std::unique_ptr<ResultsListModel> results;
    std::unique_ptr<WoodlandBackground> window;

    // The clock lambda captures the harness by reference, so the harness must outlive the column.
    // In render, each harness is declared before its column in the same block.
    Column(const ModelHarness& harness, const DisplaySettings& display)
        : model(harness.makeModel()),
          results(std::make_unique<ResultsListModel>(*model, [&harness] { return harness.now(); })),
          window(std::make_unique<WoodlandBackground>(WoodlandBackground::Surface::main, display)) {
        window->resize(900, 640);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* controls = new ControlsRow(*results, window.get());
        // The controls row fills itself with the main colour so it paints over the patterned
        // background.
        controls->setAutoFillBackground(true);
        Woodland::setColor(*controls, QPalette::Window, Woodland::main);
        column->addWidget(controls);
        // Stretch factor 1 gives the results area all the height the controls row leaves.
        column->addWidget(new ResultsArea(*results, reveal, window.get()), 1);
    }

    void scan() {
        // scan() finishes asynchronously, so the list is filled only once busy() turns false. If
        // QTest's default timeout passes first, only a warning is printed and the picture is still
        // taken.
        model->scan();
        if (!QTest::qWaitFor([&] { return !model->busy(); }))
            std::fprintf(stderr, "screenshots: scan hung\n");
    }

    void save(const QDir& folder, const QString& name) {
        // Exposure is awaited so that grab draws a laid-out window. A failure here also only
        // warns.
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            std::fprintf(stderr, "screenshots: window not exposed\n");
        screenshots::save(*window, folder, name);
    }
};

// Like the view test's helper, but stamped with the reference instant used for these pictures.
SafetyCheckEvidence observation(SafetyCheck check, SafetyCheckOutcome outcome, std::string detail) {
    SafetyCheckEvidence evidence;
    evidence.check = check;
    evidence.outcome = outcome;
    evidence.detail = std::move(detail);
    evidence.observedAt = january5;
    return evidence;
}

void render(ColorScheme scheme, const QDir& folder) {
    const QString appearance = screenshots::appearanceName(scheme);
    // A fresh environment holding only SORVANE_APPEARANCE, so DisplaySettings reads nothing from
    // the host.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SORVANE_APPEARANCE"), appearance);
    const DisplaySettings display(environment);
    {
        ModelHarness harness;
        // The clock reads three days after the reference instant, so item ages in the list are
        // measured from that point.
        harness.setNow(january5 + hours(24 * 3));
        harness.scanner->setResult(ModelHarness::result(sampleItems(harness)));
        Column column(harness, display);
        column.scan();
        column.save(folder, QStringLiteral("results-list-%1.png").arg(appearance));
    }
    {
        ModelHarness harness;
        // The preferences file is written before the column's model is made, so the model starts
        // with two roots, nothing kept and the folders scope. No scan is run, giving the
        // before-any-scan state.
        harness.dir.writeFile(
            "data/Sorvane/preferences.json",
            R"({"roots":["/home/dev/Projects","/home/dev/src"],"kept":[],"scope":"folders"})");
        Column column(harness, display);
        column.save(folder, QStringLiteral("results-empty-%1.png").arg(appearance));
    }
    {
        ModelHarness harness;
        const auto items = sampleItems(harness);
        // Only the partial build and the cache are scanned, and both are then kept, so the scan
        // has results but none is left to list.
        harness.scanner->setResult(ModelHarness::result({items[0], items[2]}));
        Column column(harness, display);
        column.scan();
        column.model->keep(items[0]);
        column.model->keep(items[2]);
        column.save(folder, QStringLiteral("results-no-matches-%1.png").arg(appearance));
    }
    {
        using enum SafetyCheck;
        using enum SafetyCheckOutcome;
        ModelHarness harness;
        // Item 0 gets a blocked assessment. The evidence panel is drawn alone in a sheet-styled
        // widget, not inside the column.
        auto blocked = sampleItems(harness)[0];
        blocked.safety = SafetyAssessment{
            CleanupVerdict::blocked,
            {{rebuildability, SafetyBlocker::Reason::missingEvidence},
             {cleanupMethod, SafetyBlocker::Reason::missingEvidence}},
            {observation(processesIdle, failed, "node (pid 4121) has its working directory here."),
             observation(locksAbsent, unknown, "Runtime locks are not inspected yet."),
             observation(localPath, passed, "The folder is on a local volume.")}};
        QWidget panel;
        WoodlandPanel::apply(panel);
        panel.resize(460, 420);
        auto* layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(22, 22, 22, 22);
        layout->addWidget(new SafetyEvidenceView(blocked, &panel));
        // The stretch keeps the view at its natural height at the top of the panel.
        layout->addStretch();
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel)) std::fprintf(stderr, "screenshots: panel not exposed\n");
        screenshots::save(panel, folder, QStringLiteral("safety-evidence-%1.png").arg(appearance));
    }
}

// A namespace-scope Registration appends this render at static initialisation, so main runs it for
// both schemes without naming it.
const screenshots::Registration registration(render);

} // namespace
