// Scans through the state object with a fake scanner, in order: streamed rows
// and the result; how a scan ends; incremental scans; settings changed during a
// scan; progress, pause and busy; the model destroyed mid-scan; simulator tool
// failures; the size history; one real scan; the low-space notice.

#include "App/state/StorageModel.h"
#include "Core/history/ScanHistory.h"
#include "Core/history/StorageGrowthHistory.h"
#include "Core/platform/DataFolder.h"
#include "Core/policy/ScanChanges.h"
#include "support/ModelHarness.h"

#include <QSignalSpy>
#include <QTest>

using namespace sorvane;
using namespace std::chrono_literals;
using test::contentOf;
using test::ModelHarness;
using test::modeOf;

// Registers std::string as a metatype so QTest::addColumn and QFETCH can carry it, as the status
// column of the endings data does.
Q_DECLARE_METATYPE(std::string)

namespace {

// Polls the event loop until the model stops being busy; QTest::qWaitFor gives up after its
// default five seconds and returns false, so wrapping the call in QVERIFY turns a scan that never
// ends into a failure instead of a hang.
bool finished(const StorageModel& model) {
    return QTest::qWaitFor([&] { return !model.busy(); });
}

// Keeps the items' order, so comparing two of these checks both which items are shown and the
// order they are shown in.
std::vector<std::string> urls(const std::vector<StorageItem>& items) {
    std::vector<std::string> paths;
    for (const auto& item : items)
        paths.push_back(item.url);
    return paths;
}

// The four ways the second scan in endings() is made to end: a plain result, a result with one
// gap, a result flagged over budget, or a stop requested while the fake scanner is held.
enum class Ending { complete, gaps, budget, stopped };

} // namespace

// QFETCH needs Ending and CapacityReading registered this way; without it the ending and reading
// columns would not compile.
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(CapacityReading)

class StorageModelScanTests : public QObject {
    Q_OBJECT

  private slots:
    // Found items arrive batch by batch as insertions; only the result resets the list.
    void rowsStreamThenTheResultReplacesThem() {
        ModelHarness harness;
        const std::vector<StorageItem> first{harness.item("a/build"), harness.item("b/build")};
        harness.scanner->setItems(first);
        // hold keeps the fake scanner from finishing until release(), so the model can be checked
        // while its scan is still running.
        harness.scanner->hold();
        const auto model = harness.makeModel();
        QSignalSpy inserted(model->itemList(), &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(model->itemList(), &QAbstractItemModel::modelReset);

        model->scan();
        QVERIFY(model->busy() && model->scanning());
        QCOMPARE(model->status(), std::string(StorageModel::checkingStatus));
        QVERIFY(harness.scanner->waitUntilHeld());
        // One poll delivers both held items as a single insertion; rowsInserted's second and third
        // arguments are the first and last row, here 0 and 1.
        harness.poll();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 1);
        harness.scanner->discover(harness.item("c/build"));
        harness.poll();
        // A poll with nothing buffered emits nothing, so the count rises only from 1 to 2 for
        // c/build, and the list holds three rows with no reset.
        harness.poll(); // nothing new: no signal
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(model->items().size(), std::size_t(3));
        QCOMPARE(resets.count(), 0);

        // The result drops b/build and puts c/build first with 9000 bytes, so matching its URLs
        // proves the reset replaced the streamed rows rather than merging with them.
        const auto result = ModelHarness::result({harness.item("c/build", 9000), harness.item("a/build")});
        harness.scanner->setResult(result);
        harness.scanner->release();
        QVERIFY(finished(*model));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(urls(model->items()), urls(result.items));
        QCOMPARE(model->coverage(), result.coverage);
        QVERIFY(!model->scanning() && model->didScan());
        QCOMPARE(model->lastScan(), OptionalDate(harness.now()));
        // No timer with the arrival interval is left running once the result is in, so polling for
        // arrivals stops with the scan.
        QCOMPARE(harness.timers->running(StorageModel::arrivalInterval), 0);
        QCOMPARE(model->status(), std::string(StorageModel::completeStatus));
        // Each data file is owner read and write only, 0600, and the folder holding them is 0700.
        for (const auto* name : {"scan-index.json", "scan-growth.json", "preferences.json"})
            QCOMPARE(modeOf(harness.dataFile(name)), mode_t(0600));
        QCOMPARE(modeOf(harness.dataFolder), mode_t(0700));
        const auto saved = ScanHistory::read(harness.dataFile("scan-index.json"));
        QVERIFY(saved && saved->items() == result.items);
        QCOMPARE(saved->date(), harness.now());
        // A finished scan leaves a lastAttempt entry in the settings; before any scan the settings
        // tests find none.
        QVERIFY(contentOf(harness.dataFile("preferences.json")).find("lastAttempt") != std::string::npos);
    }

    // Per ending: the expected status, whether the second scan replaces the saved index, size
    // history and last-scan date, and whether the low-space notice is worked out again; a budget
    // ending refreshes the notice without recording, and a stopped one does neither.
    void endings_data() {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<std::string>("status");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("noticeRefreshed");
        QTest::newRow("complete") << Ending::complete << std::string(StorageModel::completeStatus) << true
                                  << true;
        QTest::newRow("gaps") << Ending::gaps << std::string(StorageModel::gapsStatus) << true << true;
        QTest::newRow("budget") << Ending::budget << std::string(StorageModel::budgetStatus) << false << true;
        QTest::newRow("stopped") << Ending::stopped << std::string(StorageModel::stoppedStatus) << false
                                 << false;
    }

    // What a scan's end records, and what the next scan gets because of it.
    void endings() {
        QFETCH(Ending, ending);
        QFETCH(std::string, status);
        QFETCH(bool, recorded);
        QFETCH(bool, noticeRefreshed);
        ModelHarness harness;
        // Low-space warnings are on and 5,000,000,000 bytes are free, so the first scan leaves a
        // notice that the checks on the second scan rely on.
        harness.dir.writeFile("data/Sorvane/preferences.json",
                              R"({"roots":[],"kept":[],"lowSpaceWarnings":true})");
        harness.setAvailable(5'000'000'000);
        harness.scanner->setResult(ModelHarness::result({harness.item("a/build", 1000)}));
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(finished(*model));
        QVERIFY(model->lowSpaceObservation().has_value());
        const auto firstIndex = contentOf(harness.dataFile("scan-index.json"));
        const auto firstGrowth = contentOf(harness.dataFile("scan-growth.json"));
        const auto firstScan = model->lastScan();

        // Now the volume has room; only a refreshed notice shows that.
        harness.setAvailable(50'000'000'000);
        // Ten minutes later, so a recorded second scan changes lastScan and the growth file.
        harness.advance(600s);
        // The second and third arguments pick the ending: one gap for gaps, the budget flag for
        // budget; the item grows from 1000 to 3000 bytes.
        harness.scanner->setResult(ModelHarness::result(
            {harness.item("a/build", 3000)}, ending == Ending::gaps ? 1 : 0, ending == Ending::budget));
        // Holding the scanner means stopScan reaches a running scan, and the stopping status shows
        // until the scanner returns.
        if (ending == Ending::stopped) harness.scanner->hold();
        model->scan();
        if (ending == Ending::stopped) {
            QVERIFY(harness.scanner->waitUntilHeld());
            model->stopScan();
            QCOMPARE(model->status(), std::string(StorageModel::stoppingStatus));
        }
        QVERIFY(finished(*model));
        QCOMPARE(model->status(), status);
        // Even an unrecorded ending shows the second scan's 3000 bytes; only what is saved
        // differs.
        QCOMPARE(model->items()[0].measurement.bytes, std::int64_t(3000));
        // With 50,000,000,000 bytes free a refreshed notice is gone, while a stopped scan leaves
        // the first one in place.
        QCOMPARE(model->lowSpaceObservation().has_value(), !noticeRefreshed);
        QCOMPARE(contentOf(harness.dataFile("scan-index.json")) != firstIndex, recorded);
        QCOMPARE(contentOf(harness.dataFile("scan-growth.json")) != firstGrowth, recorded);
        // The one growth change is the step from 1000 to 3000 bytes, reported only when the scan
        // was recorded.
        QCOMPARE(model->growthChanges().size(), std::size_t(recorded ? 1 : 0));
        QCOMPARE(model->lastScan(), recorded ? OptionalDate(harness.now()) : firstScan);

        // The third scan is incremental only after a recorded one.
        harness.scanner->release();
        model->scan();
        QVERIFY(finished(*model));
        const auto calls = harness.scanner->calls();
        QCOMPARE(calls.size(), std::size_t(3));
        QVERIFY(calls[0].cached.empty() && !calls[0].changedPaths);
        // The third call gets cached items and a change set only when the second scan was
        // recorded; otherwise it again has neither.
        QCOMPARE(calls[2].cached.empty(), !recorded);
        QCOMPARE(calls[2].changedPaths.has_value(), recorded);
    }

    // Reuse needs the first scan's items and the paths changed since, and
    // a full scan at least once a day.
    void incrementalScans() {
        ModelHarness harness;
        const auto first = ModelHarness::result({harness.item("a/build"), harness.item("b/build")});
        harness.scanner->setResult(first);
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(finished(*model));

        // Paths reported as changed since the first scan; the second scan must receive exactly
        // these.
        harness.changes->push({"/changed/one", "/changed/two"});
        // 86,399 seconds is one second short of a day, so the second scan still reuses the first
        // scan's items.
        harness.advance(86'399s);
        model->scan();
        QVERIFY(finished(*model));
        // The second ran with a change set, so the day still counts from the first.
        harness.advance(1s);
        // Now 86,400 seconds have passed since the first full scan, so this one is full: no cached
        // items and no change set.
        model->scan();
        QVERIFY(finished(*model));

        const auto calls = harness.scanner->calls();
        QCOMPARE(calls.size(), std::size_t(3));
        QVERIFY(calls[0].cached.empty() && !calls[0].changedPaths);
        QVERIFY(calls[1].cached == first.items);
        QVERIFY(calls[1].changedPaths == (std::unordered_set<std::string>{"/changed/one", "/changed/two"}));
        QVERIFY(calls[2].cached.empty() && !calls[2].changedPaths);
    }

    // Changes arrive as real paths; under a linked home they would never match.
    void linkedHomeGetsNoChangeSet() {
        ModelHarness harness;
        // The home path becomes a link to the real home folder, while the pushed change names a
        // path under the real folder.
        harness.home = harness.dir.symlink(harness.home, "linked-home");
        harness.scanner->setResult(ModelHarness::result({harness.item("a/build")}));
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(finished(*model));
        harness.changes->push({harness.dir / "home/a/build/x"});
        model->scan();
        QVERIFY(finished(*model));
        const auto calls = harness.scanner->calls();
        QCOMPARE(calls.size(), std::size_t(2));
        // The one cached item is still passed, but the change set is withheld entirely rather than
        // passed with paths that cannot match.
        QCOMPARE(calls[1].cached.size(), std::size_t(1));
        QVERIFY(!calls[1].changedPaths);
    }

    // A new scope or folder list during a scan empties the list at once; the result
    // fills it again, and the next scan is full.
    void settingsChangeDuringAScan() {
        ModelHarness harness;
        harness.scanner->setResult(ModelHarness::result({harness.item("a/build")}));
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(finished(*model));

        // The second scan streams a/build and is held, so the settings change lands while it runs.
        harness.scanner->setItems({harness.item("a/build")});
        harness.scanner->hold();
        model->scan();
        QVERIFY(harness.scanner->waitUntilHeld());
        harness.poll();
        QCOMPARE(model->items().size(), std::size_t(1));
        // The scope change empties the list before the held scan ends, not when its result comes.
        model->save(std::nullopt, ScanScope::folders);
        QVERIFY(model->items().empty());
        harness.scanner->release();
        QVERIFY(finished(*model));
        QCOMPARE(model->items().size(), std::size_t(1));
        // The result arriving after the settings change fills the list again but reports no growth
        // changes.
        QVERIFY(model->growthChanges().empty());

        model->scan();
        QVERIFY(finished(*model));
        const auto calls = harness.scanner->calls();
        // The third call gets neither cached items nor a change set, though the second scan
        // finished normally.
        QVERIFY(calls[2].cached.empty() && !calls[2].changedPaths);
    }

    void progressShowsOnlyDuringItsOwnRunningScan() {
        ModelHarness harness;
        harness.scanner->hold();
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(harness.scanner->waitUntilHeld());
        // Progress reaches the model through the event loop, so QTRY_COMPARE waits for the status
        // to take the text.
        harness.scanner->progress("Measuring caches…");
        QTRY_COMPARE(model->status(), std::string("Measuring caches…"));

        model->togglePause();
        QCOMPARE(model->status(), std::string(StorageModel::pausedStatus));
        QVERIFY(model->paused());
        // Progress sent while paused must not replace the paused status; the 20 ms wait gives any
        // queued delivery time to arrive.
        harness.scanner->progress("Late while paused");
        QTest::qWait(20);
        QCOMPARE(model->status(), std::string(StorageModel::pausedStatus));
        model->togglePause();
        // Resuming shows the continuing status rather than going back to the last progress text.
        QCOMPARE(model->status(), std::string(StorageModel::continuingStatus));
        QVERIFY(!model->paused());

        harness.scanner->release();
        QVERIFY(finished(*model));
        // Progress arriving after the scan ended leaves the complete status in place.
        harness.scanner->progress("Late after the end");
        QTest::qWait(20);
        QCOMPARE(model->status(), std::string(StorageModel::completeStatus));
    }

    void pausedScanWaitsUntilResumed() {
        ModelHarness harness;
        harness.scanner->hold();
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(harness.scanner->waitUntilHeld());
        model->togglePause();
        // The scanner finishes while the model is paused; after 100 ms the model still reports
        // scanning, so it does not take the result until resumed.
        harness.scanner->release();
        QTest::qWait(100);
        QVERIFY(model->scanning());
        model->togglePause();
        QVERIFY(finished(*model));
        QCOMPARE(model->status(), std::string(StorageModel::completeStatus));
    }

    void scanWhileBusyDoesNothing() {
        ModelHarness harness;
        harness.scanner->hold();
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(harness.scanner->waitUntilHeld());
        // A selection made during the scan must survive the refused second scan request.
        model->setSelected({"/chosen"});
        model->scan(true);
        QCOMPARE(model->selected(), PathSet{"/chosen"});
        // Exactly one arrival timer is still running, so the refused request started no second
        // one.
        QCOMPARE(harness.timers->running(StorageModel::arrivalInterval), 1);
        harness.scanner->release();
        QVERIFY(finished(*model));
        QCOMPARE(harness.scanner->calls().size(), std::size_t(1));
    }

    // Going away mid-scan stops the scan and waits for it; nothing reaches the
    // destroyed model (AddressSanitizer watches this in `make check`).
    void destroyedMidScan() {
        ModelHarness harness;
        harness.scanner->setItems({harness.item("a/build")});
        harness.scanner->hold();
        auto model = harness.makeModel();
        model->scan();
        QVERIFY(harness.scanner->waitUntilHeld());
        harness.scanner->progress("Still going"); // queued, never delivered
        model.reset();
        QCoreApplication::processEvents();
        // The stopped scan leaves no saved index behind.
        QVERIFY(!QFile::exists(QString::fromStdString(harness.dataFile("scan-index.json"))));
    }

    void failingSimulatorToolEndsTheNotes() {
        ModelHarness harness;
        // The simulator tool fails with this message while the scan itself returns a result with
        // one gap and one note of its own.
        harness.simulators->fail("xcrun: not found");
        auto result = ModelHarness::result({harness.item("a/build")}, 1);
        result.notes = {"Could not read: /x"};
        harness.scanner->setResult(result);
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(finished(*model));
        // The simulator note comes after the scanner's notes: its prefix followed by the tool's
        // message.
        const Notes expected{"Could not read: /x",
                             std::string(StorageModel::simulatorNote) + "xcrun: not found"};
        QCOMPARE(model->notes(), expected);
        // With the tool failed, the scanner is called without devices.
        QVERIFY(!harness.scanner->calls()[0].devices);
        QCOMPARE(model->status(), std::string(StorageModel::gapsStatus));
    }

    // A scanner that throws keeps what had streamed in, shown or still buffered,
    // and says what went wrong.
    void failingScannerKeepsWhatArrived() {
        ModelHarness harness;
        harness.scanner->setItems({harness.item("a/build"), harness.item("b/build")});
        harness.scanner->hold();
        harness.scanner->failWith("Input/output error");
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(harness.scanner->waitUntilHeld());
        // This poll shows a/build and b/build; c/build is discovered after it, so it is still
        // buffered when the scanner throws.
        harness.poll();
        harness.scanner->discover(harness.item("c/build"));
        harness.scanner->release();
        QVERIFY(finished(*model));

        const std::vector<std::string> expected{harness.item("a/build").url, harness.item("b/build").url,
                                                harness.item("c/build").url};
        // All three items stay, in arrival order, the buffered one included.
        QCOMPARE(urls(model->items()), expected);
        QCOMPARE(model->notes(), Notes{std::string(StorageModel::scanFailureNote) + "Input/output error"});
        // A throwing scanner ends with the stopped status and saves no index.
        QCOMPARE(model->status(), std::string(StorageModel::stoppedStatus));
        QVERIFY(!QFile::exists(QString::fromStdString(harness.dataFile("scan-index.json"))));
    }

    // A scan too long to save says so, not that a small file is too large.
    void overLongScanNamesWhyItWasNotSaved() {
        ModelHarness harness;
        std::vector<StorageItem> items;
        // i runs from 0 to 10,000 inclusive, giving 10,001 items, one more than the 10,000 a saved
        // scan may hold.
        for (int i = 0; i <= 10'000; ++i)
            items.push_back(harness.item("p" + std::to_string(i)));
        harness.scanner->setResult(ModelHarness::result(std::move(items)));
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(finished(*model));
        // All 10,001 items are still shown; only saving is refused, with the count in the note.
        QCOMPARE(model->items().size(), std::size_t(10'001));
        const auto expected = std::string(StorageModel::scanHistoryNote) +
                              "the scan found 10,001 items; a saved scan holds at most 10,000";
        QVERIFY(std::find(model->notes().begin(), model->notes().end(), expected) != model->notes().end());
        QVERIFY(!QFile::exists(QString::fromStdString(harness.dataFile("scan-index.json"))));
    }

    // A size history that could not be read is never overwritten in that run.
    void unreadableSizeHistoryIsNeverWritten() {
        ModelHarness harness;
        // "{}" is not a size history the model can read, so the file must come out of both scans
        // unchanged.
        harness.dir.writeFile("data/Sorvane/scan-growth.json", "{}");
        harness.scanner->setResult(ModelHarness::result({harness.item("a/build")}));
        const auto model = harness.makeModel();
        for (int scan = 0; scan < 2; ++scan) {
            // Two scans 120 seconds apart would give a growth change with a usable history; here
            // none appears and no note is added.
            harness.advance(120s);
            model->scan();
            QVERIFY(finished(*model));
        }
        QCOMPARE(contentOf(harness.dataFile("scan-growth.json")), std::string("{}"));
        QVERIFY(model->growthChanges().empty());
        QCOMPARE(model->notes(), Notes{});
        // The scan index is still written; only the size history is left alone.
        QVERIFY(ScanHistory::read(harness.dataFile("scan-index.json")).has_value());
    }

    void sizeHistoryGivesChangesAfterTheSecondScan() {
        ModelHarness harness;
        harness.scanner->setResult(ModelHarness::result({harness.item("a/build", 1000)}));
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(finished(*model));
        QVERIFY(model->growthChanges().empty());
        // An hour later the same item has grown from 1000 to 5000 bytes, so its allocated delta is
        // 4000.
        harness.advance(3600s);
        harness.scanner->setResult(ModelHarness::result({harness.item("a/build", 5000)}));
        model->scan();
        QVERIFY(finished(*model));
        QCOMPARE(model->growthChanges().at(harness.item("a/build").url).allocatedDelta, std::int64_t(4000));
        const auto written = StorageGrowthHistory::read(harness.dataFile("scan-growth.json"));
        QVERIFY(written && written->snapshots.size() == 2);
    }

    // A ~/.local/share that a dotfile manager keeps as a link: every file lands in
    // the linked folder, and the next start reads them all back.
    void linkedDataFolderKeepsResultsForTheNextStart() {
        ModelHarness harness;
        const auto linked = harness.dir.makeDir("dotfiles/share");
        harness.dir.makeDir("home/.local");
        harness.dir.symlink(linked, "home/.local/share");
        // The data folder is found from the home path, so it lies under the linked ~/.local/share.
        harness.dataFolder = *DataFolder::location(std::nullopt, harness.home);
        const auto item = harness.item("a/build");
        {
            const auto model = harness.makeModel();
            // Two scans an hour apart, 1000 then 5000 bytes, so the size history has a 4000-byte
            // change to read back.
            for (const std::int64_t bytes : {1000, 5000}) {
                harness.scanner->setResult(ModelHarness::result({harness.item("a/build", bytes)}));
                harness.advance(3600s);
                model->scan();
                QVERIFY(finished(*model));
                QCOMPARE(model->notes(), Notes{});
            }
        }
        // Each file is read through the link's target folder, and none is empty.
        for (const auto* name : {"preferences.json", "scan-index.json", "scan-growth.json"})
            QVERIFY(!contentOf(linked + "/Sorvane/" + name).empty());

        // A fresh model on the same folders starts from the saved results: scanned, with the saved
        // status, the item and the 4000-byte delta, and no notes.
        const auto model = harness.makeModel();
        QVERIFY(model->didScan());
        QCOMPARE(model->status(), std::string(StorageModel::savedResultsStatus));
        QCOMPARE(urls(model->items()), std::vector<std::string>{item.url});
        QCOMPARE(model->growthChanges().at(item.url).allocatedDelta, std::int64_t(4000));
        QCOMPARE(model->notes(), Notes{});
    }

    // The machine's scanner and auditor behind the model, on a project folder.
    void realScannerFindsAProjectsDependencies() {
        ModelHarness harness;
        harness.dir.writeFile("home/code/app/package.json", "{}");
        harness.dir.writeFile("home/code/app/node_modules/left-pad/index.js", "module.exports = 1;\n");
        auto services = harness.services();
        // The system scanner and auditor replace the fakes, so the harness scanner is never
        // called, as checked at the end.
        const auto system = ModelServices::system();
        services.scanner = system.scanner;
        services.makeAuditor = system.makeAuditor;
        StorageModel model(services);
        model.save(std::vector<std::string>{harness.dir / "home/code"}, ScanScope::folders);
        model.scan();
        // A real scan of the file system gets 60,000 ms instead of the default wait.
        QVERIFY(QTest::qWaitFor([&] { return !model.busy(); }, 60'000));
        QCOMPARE(model.items().size(), std::size_t(1));
        const auto& found = model.items()[0];
        // The single item is the node_modules folder, measured completely with its one file and
        // given a safety value.
        QCOMPARE(found.url, harness.dir / "home/code/app/node_modules");
        QCOMPARE(found.kind, StorageKind::dependencies);
        QVERIFY(found.measurement.complete && found.measurement.files == 1);
        QVERIFY(found.safety.has_value());
        QCOMPARE(harness.scanner->calls().size(), std::size_t(0));
        QCOMPARE(ScanHistory::read(harness.dataFile("scan-index.json"))->items().size(), std::size_t(1));
    }

    void capacityNotice_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<CapacityReading>("reading");
        QTest::addColumn<bool>("low");
        QTest::addColumn<bool>("unavailable");
        // Every reading has a total of 100,000,000,000 bytes; only free bytes and whether the
        // volume is local vary.
        const auto volume = [](std::int64_t available, std::optional<bool> local) {
            return VolumeCapacity::Reading{
                .availableBytes = available, .totalBytes = 100'000'000'000, .isLocal = local};
        };
        // With warnings off even one free byte gives no notice, and capacity is not marked
        // unavailable.
        QTest::newRow("off") << false << CapacityReading{true, volume(1, true)} << false << false;
        // The boundary sits between this row and the next: 19,999,999,999 free bytes is low and
        // 20,000,000,000 is not.
        QTest::newRow("low") << true << CapacityReading{true, volume(19'999'999'999, true)} << true << false;
        QTest::newRow("enough") << true << CapacityReading{true, volume(20'000'000'000, true)} << false
                                << false;
        // This row and the rest give no notice but mark capacity unavailable: a false first flag,
        // a network or unknown-locality volume, no reading, or more free bytes than the total.
        QTest::newRow("unsafe home") << true << CapacityReading{false, volume(1, true)} << false << true;
        QTest::newRow("network volume") << true << CapacityReading{true, volume(1, false)} << false << true;
        QTest::newRow("locality unknown")
            << true << CapacityReading{true, volume(1, std::nullopt)} << false << true;
        QTest::newRow("no reading") << true << CapacityReading{true, std::nullopt} << false << true;
        QTest::newRow("inconsistent")
            << true << CapacityReading{true, volume(200'000'000'000, true)} << false << true;
    }

    void capacityNotice() {
        QFETCH(bool, enabled);
        QFETCH(CapacityReading, reading);
        QFETCH(bool, low);
        QFETCH(bool, unavailable);
        ModelHarness harness;
        harness.setCapacity(reading);
        const auto model = harness.makeModel();
        // The fourth argument is the low-space warnings switch, set before the scan so the notice
        // is worked out with it.
        model->save(std::nullopt, std::nullopt, std::nullopt, enabled);
        model->scan();
        QVERIFY(finished(*model));
        QCOMPARE(model->lowSpaceObservation().has_value(), low);
        if (low) {
            QCOMPARE(model->lowSpaceObservation()->availableBytes, reading.volume->availableBytes);
            // A notice keeps the free bytes it saw and the date of the scan that saw them.
            QCOMPARE(model->lowSpaceObservation()->date, harness.now());
        }
        QCOMPARE(model->capacityUnavailable(), unavailable);
        // In every row, those without a reading included, the free-space text is not empty.
        QCOMPARE(model->freeSpace().empty(), false);
    }
};

// Runs the test slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(StorageModelScanTests)
#include "StorageModelScanTests.moc"
