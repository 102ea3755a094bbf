// The scan operation: the start on the main thread, the body on the scan lane,
// the recording step on the files lane (after any settings write queued before
// it), the result handling back on the main thread; pause and stop.

#include "App/state/BackgroundPool.h"
#include "App/state/ScanArrivals.h"
#include "App/state/StorageModel.h"
#include "Core/base/ScanCancellation.h"
#include "Core/history/ScanHistory.h"
#include "Core/history/StorageGrowthHistory.h"
#include "Core/paths/PathText.h"
#include "Core/platform/PathResolution.h"
#include "Core/policy/ScanChanges.h"

#include <QMetaObject>

#include <exception>
#include <utility>

namespace sorvane {

// Copies of everything one scan needs, taken on the main thread at its start.
struct StorageModel::ScanJob {
    std::uint64_t number = 0;
    ScanConfiguration configuration;
    std::string key;
    std::shared_ptr<ScanCancellation> cancellation;
    std::shared_ptr<ScanChanges> changes;
    std::shared_ptr<const ScanHistory> cached; // null: a full scan
    std::shared_ptr<ScanArrivals> arrivals;
    std::shared_ptr<const StorageGrowthHistory> growthHistory; // null: not written this run
    std::optional<std::string> dataFolder;
    ModelServices services;
};

// What the workers hand back to the result handling.
struct StorageModel::ScanOutcome {
    ScanResult result;
    std::string key; // of the scan's start
    bool complete = false;
    bool ranWithChangedPaths = false;
    // The scanner threw: the items that streamed in are all there is.
    bool keepArrivals = false;
    // Complete scans only.
    Date date{};
    std::shared_ptr<const ScanHistory> history;
    std::optional<std::string> historyError;
    // Present when the size-history step ran.
    std::shared_ptr<const StorageGrowthHistory> growthHistory;
    GrowthChanges growthChanges;
    bool growthSaved = true;
    // Read after everything else, so the low-space policy sees a fresh reading.
    CapacityReading capacity;
    Date capacityDate{};
};

namespace {

// The change source reports real paths; a home or root reached through a link
// would never match them, and its changes would go unseen.
bool reachedThroughLink(const ScanConfiguration& configuration) {
    const auto linked = [](const std::string& path) {
        return PathResolution::resolvingSymlinks(path) != path;
    };
    if (linked(configuration.home)) return true;
    for (const auto& root : configuration.roots)
        if (linked(root)) return true;
    return false;
}

} // namespace

void StorageModel::scan(bool automatic) {
    if (busy_) return;
    scheduledScan_ = automatic;
    assign(busy_, true, &StorageModel::busyChanged);
    assign(scanning_, true, &StorageModel::scanningChanged);
    assign(selected_, PathSet(), &StorageModel::selectedChanged);
    assign(notes_, Notes(), &StorageModel::notesChanged);
    ++notesRound_;
    assign(paused_, false, &StorageModel::pausedChanged);
    setStatus(checkingStatus);
    replaceItems({});
    assign(growthChanges_, GrowthChanges(), &StorageModel::growthChangesChanged);
    assign(plan_, OptionalPlan(), &StorageModel::planChanged);

    const Date now = services_.now();
    lastAttempt_ = now;
    save();
    cancellation_ = std::make_shared<ScanCancellation>();

    ScanJob job;
    job.number = ++scanNumber_;
    job.configuration = configuration();
    job.key = currentKey();
    job.cancellation = cancellation_;
    job.changes = changes_;
    const bool full = !sessionHistory_ || sessionHistory_->configurationKey() != job.key || !lastFullScan_ ||
                      now - *lastFullScan_ >= fullScanInterval;
    if (!full) job.cached = sessionHistory_;
    if (growthHistoryWritable_) job.growthHistory = growthHistory_;
    job.dataFolder = services_.dataFolder;
    job.services = services_;

    arrivals_ = std::make_shared<ScanArrivals>();
    job.arrivals = arrivals_;
    arrivalPoll_ = services_.timers->repeat(arrivalInterval, [this] { pollArrivals(); });

    pool_->run(BackgroundPool::Lane::scan,
               [this, pool = pool_.get(), job = std::move(job)]() mutable { runScanBody(this, *pool, job); });
}

void StorageModel::runScanBody(StorageModel* model, BackgroundPool& pool, ScanJob& job) {
    // Every scan starts a new interval of the tracker, full or not.
    std::optional<ScanChanges::PathSet> changed;
    if (job.changes) changed = job.changes->drain();
    if (!job.cached || (changed && reachedThroughLink(job.configuration))) changed.reset();
    const bool ranWithChangedPaths = changed.has_value();

    std::optional<std::vector<SimulatorDevice>> devices;
    std::optional<std::string> simulatorFailure;
    if (job.services.simulators) {
        try {
            devices = job.services.simulators->inventory();
        } catch (const std::exception& error) {
            simulatorFailure = std::string(simulatorNote) + error.what();
        }
    }
    auto auditor = job.services.makeAuditor
                       ? job.services.makeAuditor(job.configuration.home, *job.cancellation)
                       : nullptr;

    const auto number = job.number;
    Scanner::ScanRequest request{
        .configuration = job.configuration,
        .devices = std::move(devices),
        .cancellation = *job.cancellation,
        .cached = job.cached ? job.cached->items() : std::vector<StorageItem>(),
        .changedPaths = std::move(changed),
        .safetyAuditor = auditor.get(),
        .progress =
            [model, number](const std::string& message) {
                QMetaObject::invokeMethod(
                    model, [model, number, message] { model->showProgress(number, message); },
                    Qt::QueuedConnection);
            },
        .discovered = [arrivals = job.arrivals](const StorageItem& item) { arrivals->add(item); },
    };
    ScanResult result;
    bool scannerFailed = false;
    try {
        result = job.services.scanner(std::move(request));
    } catch (const std::exception& error) {
        // The scanner reports its problems as notes; anything else ends the scan
        // as stopped, so the window never waits for a result that will not come.
        // It keeps the items that arrived and says what went wrong.
        result = ScanResult();
        result.cancelled = true;
        result.notes.push_back(std::string(scanFailureNote) + error.what());
        scannerFailed = true;
    }
    auditor.reset();
    if (simulatorFailure) result.notes.push_back(std::move(*simulatorFailure));

    pool.run(BackgroundPool::Lane::files, [model, job = std::move(job), result = std::move(result),
                                           ranWithChangedPaths, scannerFailed]() mutable {
        recordScan(model, job, std::move(result), ranWithChangedPaths, scannerFailed);
    });
}

void StorageModel::recordScan(StorageModel* model, ScanJob& job, ScanResult result, bool ranWithChangedPaths,
                              bool scannerFailed) {
    auto outcome = std::make_shared<ScanOutcome>();
    outcome->key = job.key;
    outcome->keepArrivals = scannerFailed;
    outcome->complete = !result.cancelled && !result.coverage.limited;
    outcome->ranWithChangedPaths = ranWithChangedPaths;
    if (outcome->complete) {
        outcome->date = job.services.now();
        outcome->history = std::make_shared<const ScanHistory>(outcome->date, job.key, result);
        if (job.growthHistory) {
            // The size-history step: a record failure keeps the old history, a
            // write failure keeps the new one in memory for the next scan.
            auto updated = std::make_shared<StorageGrowthHistory>(*job.growthHistory);
            outcome->growthHistory = job.growthHistory;
            try {
                if (updated->record(result, job.key, outcome->date)) {
                    outcome->growthChanges = updated->changes();
                    outcome->growthHistory = updated;
                    // Without a data folder its note stands for every file.
                    if (job.dataFolder)
                        updated->write(PathText::appending(*job.dataFolder, StorageGrowthHistory::fileName));
                }
            } catch (const std::exception&) {
                outcome->growthSaved = false;
            }
        }
        try {
            if (job.dataFolder)
                outcome->history->write(PathText::appending(*job.dataFolder, ScanHistory::fileName));
        } catch (const std::exception& error) {
            outcome->historyError = error.what();
        }
    }
    outcome->result = std::move(result);
    outcome->capacity = job.services.readCapacity(job.configuration.home);
    outcome->capacityDate = job.services.now();
    QMetaObject::invokeMethod(
        model, [model, number = job.number, outcome] { model->finishScan(number, *outcome); },
        Qt::QueuedConnection);
}

void StorageModel::pollArrivals() {
    if (!arrivals_) return;
    auto batch = arrivals_->take();
    if (batch.empty()) return;
    itemList_->append(std::move(batch));
    emit itemsChanged();
}

// Only while its own scan runs: never over "Scan paused.", the stopping text or
// a finished scan's status.
void StorageModel::showProgress(std::uint64_t scan, const std::string& message) {
    if (scan != scanNumber_ || !scanning_ || paused_ || cancellation_->isCancelled()) return;
    setStatus(message);
}

void StorageModel::finishScan(std::uint64_t scan, ScanOutcome& outcome) {
    if (scan != scanNumber_) return;
    // Items still buffered are dropped: the result's list replaces them. A
    // scanner that threw has no list; what arrived is kept instead.
    arrivalPoll_.reset();
    if (outcome.keepArrivals) pollArrivals();
    release(std::move(arrivals_));
    const bool cancelled = outcome.result.cancelled;
    if (!outcome.keepArrivals) replaceItems(std::move(outcome.result.items));
    assign(coverage_, outcome.result.coverage, &StorageModel::coverageChanged);
    assign(paused_, false, &StorageModel::pausedChanged);

    if (!outcome.complete) {
        // Nothing was recorded, and the next scan is full.
        release(std::move(sessionHistory_));
        assign(growthChanges_, GrowthChanges(), &StorageModel::growthChangesChanged);
        lastFullScan_.reset();
    } else {
        release(std::exchange(sessionHistory_, outcome.history));
        if (outcome.growthHistory) {
            release(std::exchange(growthHistory_, outcome.growthHistory));
            // After a settings change during the step the changes describe other folders.
            if (currentKey() == outcome.key)
                assign(growthChanges_, std::move(outcome.growthChanges), &StorageModel::growthChangesChanged);
            if (!outcome.growthSaved) appendNote(std::string(growthSaveNote));
        }
        assign(lastScan_, OptionalDate(outcome.date), &StorageModel::lastScanChanged);
        if (!outcome.ranWithChangedPaths) lastFullScan_ = outcome.date;
        if (outcome.historyError) appendNote(std::string(scanHistoryNote) + *outcome.historyError);
    }

    if (!outcome.result.notes.empty()) {
        notes_.insert(notes_.end(), outcome.result.notes.begin(), outcome.result.notes.end());
        emit notesChanged();
    }
    // A budget-limited scan refreshes the notice; a stopped one leaves it.
    if (!cancelled) refreshCapacityNotice(outcome.capacity, outcome.capacityDate);
    showCapacity(outcome.capacity);

    assign(busy_, false, &StorageModel::busyChanged);
    assign(scanning_, false, &StorageModel::scanningChanged);
    assign(didScan_, true, &StorageModel::didScanChanged);
    if (cancelled)
        setStatus(stoppedStatus);
    else if (outcome.result.coverage.limited)
        setStatus(budgetStatus);
    else if (outcome.result.coverage.skippedLocations > 0)
        setStatus(gapsStatus);
    else
        setStatus(completeStatus);
}

void StorageModel::togglePause() {
    assign(paused_, !paused_, &StorageModel::pausedChanged);
    cancellation_->setPaused(paused_);
    setStatus(paused_ ? pausedStatus : continuingStatus);
}

void StorageModel::stopScan() {
    cancellation_->cancel();
    setStatus(stoppingStatus);
}

} // namespace sorvane
