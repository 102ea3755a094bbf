/*
 * Tests StorageModel::checkSafety, which measures and audits one item again and writes the result
 * back into its row. SavedBuild provides a model that shows a seven-hour-old saved history with
 * one build folder. The fake runner answers /bin/ps, and the selection holds the folder plus one
 * path outside the list. A re-check makes the model busy without scanning, then replaces only that
 * row, emits dataChanged for it, and drops the item from the selection. Review items only set a
 * status, stopScan cancels a running re-check but keeps what it gathered, and re-checks or plans
 * requested during a scan are ignored.
 */
#include "App/state/StorageModel.h"
#include "Core/history/ScanHistory.h"
#include "support/ModelHarness.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace sorvane;
using namespace std::chrono_literals;
using test::ModelHarness;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// This is the detail expected on the completeInspection evidence after a re-check is stopped.
const std::string interruptedText =
    "Safety inspection interrupted or deadline exhausted; partial observations retained.";
// After a re-check, the item's fingerprint must differ from this 64-character string.
const std::string placeholderFingerprint(64, 'a');

bool finished(const StorageModel& model) {
    return QTest::qWaitFor([&] { return !model.busy(); });
}

// Returns a pointer into the item's evidence, or null when there is no safety report or no entry
// for `check`. The pointer stays valid only while the item is unchanged.
const SafetyCheckEvidence* evidence(const StorageItem& item, SafetyCheck check) {
    if (!item.safety) return nullptr;
    const auto& all = item.safety->evidence;
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const auto& entry) { return entry.check == check; });
    return found == all.end() ? nullptr : &*found;
}

// A build folder of one 8-byte file, shown as a saved result of seven hours ago
// measured at 4096 bytes, and selected.
struct SavedBuild {
    // The harness is declared before path, and members initialise in declaration order, so path's
    // initialiser can use harness.dir.
    ModelHarness harness;
    std::string path = harness.dir.makeDir("home/app/build");
    std::unique_ptr<StorageModel> model;

    explicit SavedBuild(StorageKind kind = StorageKind::builds, bool refresh = false) {
        // The file holds eight bytes, so a re-check must report one file of 8 logical bytes.
        harness.dir.writeFile("home/app/build/out.o", "12345678");
        harness.dir.writeFile("data/Sorvane/preferences.json",
                              std::string(R"({"roots":[],"kept":[],"automaticRefresh":)") +
                                  (refresh ? "true" : "false") + "}");
        auto item = harness.item("app/build");
        item.kind = kind;
        // At seven hours old the saved scan is more than six hours past, so a refresh tick would
        // find a scan due when refresh is on.
        const ScanHistory saved(harness.now() - 7h, ScanHistory::configurationKey(ScanScope::mac, {}),
                                ModelHarness::result({item}));
        saved.write(harness.dataFile(ScanHistory::fileName));
        // The fake runner answers /bin/ps with one process line, and the recheck test later
        // confirms /bin/ps was run.
        harness.safetyRunner->reply("/bin/ps", "    1 /sbin/init splash\n");
        model = harness.makeModel();
        // "/elsewhere/other" matches no item, so it stays selected after the re-check removes the
        // build folder.
        model->setSelected({path, "/elsewhere/other"});
    }
};

} // namespace

class StorageModelSafetyTests : public QObject {
    Q_OBJECT

  private slots:
    void recheck_data() {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<std::optional<std::string>>("protectionAfter");
        QTest::newRow("saved result") << true << std::optional<std::string>();
        QTest::newRow("scanned item with its own protection")
            << false << std::optional<std::string>("Inside a protected project");
    }

    // The item is measured and audited afresh and replaced in its row; a saved
    // result loses its mark, any other protection stays; it leaves the selection.
    void recheck() {
        QFETCH(bool, saved);
        QFETCH(std::optional<std::string>, protectionAfter);
        SavedBuild fixture;
        auto& harness = fixture.harness;
        auto& model = *fixture.model;
        // In the scanned row the item follows another one, so it sits on row 1 instead of row 0.
        // The selection is set again after the scan.
        if (!saved) {
            auto scanned = harness.item("app/build");
            scanned.protection = protectionAfter;
            harness.scanner->setResult(ModelHarness::result({harness.item("other/build"), scanned}));
            model.scan();
            QVERIFY(finished(model));
            model.setSelected({fixture.path, "/elsewhere/other"});
        }
        const auto row = static_cast<int>(model.items().size()) - 1;
        // The item is copied so it can be compared after the row is replaced.
        const StorageItem before = model.items()[static_cast<std::size_t>(row)];
        QCOMPARE(before.url, fixture.path);
        QSignalSpy changedRows(model.itemList(), &QAbstractItemModel::dataChanged);
        QSignalSpy resets(model.itemList(), &QAbstractItemModel::modelReset);

        model.checkSafety(before);
        // A re-check makes the model busy but is not a scan.
        QVERIFY(model.busy() && !model.scanning());
        QCOMPARE(model.status(), std::string(StorageModel::checkingSafetyStatus));
        QVERIFY(finished(model));
        QCOMPARE(model.status(), std::string(StorageModel::safetyUpdatedStatus));

        const StorageItem& after = model.items()[static_cast<std::size_t>(row)];
        QCOMPARE(after.url, fixture.path);
        QCOMPARE(after.protection, protectionAfter);
        QVERIFY(after.measurement.complete);
        QCOMPARE(after.measurement.files, std::int64_t(1));
        QCOMPARE(after.measurement.logicalBytes, std::int64_t(8));
        QVERIFY(after.measurement.fingerprint != placeholderFingerprint);
        QVERIFY(after.safety);
        QCOMPARE(after.safety->verdict, CleanupVerdict::blocked);
        const auto* measured = evidence(after, SafetyCheck::completeInspection);
        QVERIFY(measured && measured->outcome == SafetyCheckOutcome::passed);
        // A blocked item can no longer be selected.
        QVERIFY(!after.selectable());
        QCOMPARE(after.title, before.title);
        QCOMPARE(after.kind, before.kind);
        QCOMPARE(model.selected(), PathSet{"/elsewhere/other"});

        // The injected runner was asked, and only the item's row changed.
        const auto run = harness.safetyRunner->executables();
        QVERIFY(std::find(run.begin(), run.end(), "/bin/ps") != run.end());
        QCOMPARE(changedRows.count(), 1);
        // The single dataChanged must point at the re-checked row, and no reset may occur.
        QCOMPARE(changedRows.at(0).at(0).toModelIndex().row(), row);
        QCOMPARE(resets.count(), 0);
    }

    // Review folders are estimates of what the scan left over: nothing to re-check.
    void reviewItemOnlySetsTheStatus() {
        SavedBuild fixture(StorageKind::review);
        auto& model = *fixture.model;
        const auto items = model.items();
        const auto selected = model.selected();
        // A review item only sets reviewRecheckStatus and stays idle.
        model.checkSafety(items[0]);
        QVERIFY(!model.busy());
        QCOMPARE(model.status(), std::string(StorageModel::reviewRecheckStatus));
        // The 50 ms wait lets queued work run, so unchanged items and an unused runner show that
        // nothing started later.
        QTest::qWait(50);
        QVERIFY(model.items() == items);
        QCOMPARE(model.selected(), selected);
        QVERIFY(fixture.harness.safetyRunner->executables().empty());
    }

    // Stop cancels the re-check's own token; what was gathered is still shown.
    // The refresh tick starts nothing meanwhile, though it would after.
    void stopMidCheckAppliesThePartialItem() {
        SavedBuild fixture(StorageKind::builds, true);
        auto& harness = fixture.harness;
        auto& model = *fixture.model;
        // The selection is cleared because a selection would itself block the refresh tick.
        model.setSelected({});
        harness.idle->seconds = 600;
        harness.safetyRunner->hold();
        model.checkSafety(model.items()[0]);
        QVERIFY(harness.safetyRunner->waitUntilHeld());
        // The tick fires while the held re-check is running: the model is busy, so no scan starts.
        QCOMPARE(harness.timers->fire(StorageModel::refreshInterval), 1);
        QVERIFY(!model.scanning());

        model.stopScan();
        QCOMPARE(model.status(), std::string(StorageModel::stoppingStatus));
        QVERIFY(finished(model));
        QCOMPARE(model.status(), std::string(StorageModel::safetyUpdatedStatus));
        const StorageItem& after = model.items()[0];
        // The saved result's protection mark is gone, even though the check was stopped.
        QVERIFY(!after.protection);
        QVERIFY(after.measurement.complete);
        QVERIFY(after.safety);
        const auto* gate = evidence(after, SafetyCheck::completeInspection);
        QVERIFY(gate);
        // The interrupted gate is recorded as unknown, not passed.
        QCOMPARE(gate->outcome, SafetyCheckOutcome::unknown);
        QCOMPARE(gate->detail, interruptedText);

        // Once the re-check has ended, the same tick starts a scan, because the saved scan is
        // still seven hours old.
        QCOMPARE(harness.timers->fire(StorageModel::refreshInterval), 1);
        QVERIFY(model.scanning());
        QVERIFY(finished(model));
    }

    // One operation at a time: a re-check or a plan asked for during a scan is
    // dropped without a word.
    void refusedWhileBusy() {
        SavedBuild fixture;
        auto& harness = fixture.harness;
        auto& model = *fixture.model;
        const auto item = model.items()[0];
        harness.scanner->setResult(ModelHarness::result({item}));
        harness.scanner->hold();
        model.scan();
        QVERIFY(harness.scanner->waitUntilHeld());
        // Both requests arrive while the scanner is held, and neither changes the status.
        model.checkSafety(item);
        model.createPlan(false);
        QCOMPARE(model.status(), std::string(StorageModel::checkingStatus));
        harness.scanner->release();
        QVERIFY(finished(model));
        // The wait gives any queued request time to show effects, so an absent plan, absent safety
        // report and unused runner prove both requests were dropped.
        QTest::qWait(50);
        QCOMPARE(model.status(), std::string(StorageModel::completeStatus));
        QVERIFY(!model.plan());
        QVERIFY(!model.items()[0].safety);
        QVERIFY(harness.safetyRunner->executables().empty());
    }
};

QTEST_GUILESS_MAIN(StorageModelSafetyTests)
#include "StorageModelSafetyTests.moc"
