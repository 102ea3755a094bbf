#pragma once

// The one application state object. Map of the declaration, in order:
//   observable properties (the views read them and connect to their signals)
//   the derived values and the operations the views call
//   private: start-up and settings (StorageModel.cpp, StorageModelSettings.cpp),
//            the scan operation (StorageModelScan.cpp), the capacity readings
//            (StorageModelCapacity.cpp), the refresh tick (StorageModelRefresh.cpp),
//            the safety re-check (StorageModelSafety.cpp), plans (StorageModelPlan.cpp)
// Everything here runs on the main thread; background work gets copies and hands
// its results back with queued calls.

#include "App/state/BackgroundPool.h"
#include "App/state/ModelServices.h"
#include "App/state/StorageItemList.h"
#include "Core/base/Date.h"
#include "Core/history/StorageGrowthChange.h"
#include "Core/model/ScanCoverage.h"
#include "Core/model/ScanScope.h"
#include "Core/model/StorageItem.h"
#include "Core/plan/CleanupPlan.h"
#include "Core/policy/StorageCapacityObservation.h"
#include "Core/scan/ScanConfiguration.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvane {

class PreferencesFile;
class ScanArrivals;
class ScanCancellation;
class ScanHistory;
class ScanChanges;
struct StorageGrowthHistory;

using PathSet = std::set<std::string>;
using GrowthChanges = std::map<std::string, StorageGrowthChange>;
using OptionalDate = std::optional<Date>;
using OptionalObservation = std::optional<StorageCapacityObservation>;
using OptionalPlan = std::optional<CleanupPlan>;
using StorageItems = std::vector<StorageItem>;
using Notes = std::vector<std::string>;
using Paths = std::vector<std::string>;
// Items of `items`, valid until the list next changes.
using ItemRefs = std::vector<std::reference_wrapper<const StorageItem>>;

class StorageModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(sorvane::ScanScope scope READ scope NOTIFY scopeChanged)
    Q_PROPERTY(bool automaticRefresh READ automaticRefresh NOTIFY automaticRefreshChanged)
    Q_PROPERTY(bool lowSpaceWarnings READ lowSpaceWarnings NOTIFY lowSpaceWarningsChanged)
    Q_PROPERTY(sorvane::OptionalObservation lowSpaceObservation READ lowSpaceObservation NOTIFY
                   lowSpaceObservationChanged)
    Q_PROPERTY(bool capacityUnavailable READ capacityUnavailable NOTIFY capacityUnavailableChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
    Q_PROPERTY(bool interactionPresented READ interactionPresented WRITE setInteractionPresented NOTIFY
                   interactionPresentedChanged)
    Q_PROPERTY(sorvane::OptionalDate lastScan READ lastScan NOTIFY lastScanChanged)
    Q_PROPERTY(sorvane::ScanCoverage coverage READ coverage NOTIFY coverageChanged)
    Q_PROPERTY(sorvane::GrowthChanges growthChanges READ growthChanges NOTIFY growthChangesChanged)
    Q_PROPERTY(sorvane::StorageItems items READ items NOTIFY itemsChanged)
    Q_PROPERTY(sorvane::Notes notes READ notes NOTIFY notesChanged)
    Q_PROPERTY(sorvane::Paths roots READ roots NOTIFY rootsChanged)
    Q_PROPERTY(sorvane::PathSet kept READ kept WRITE setKept NOTIFY keptChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(std::string status READ status NOTIFY statusChanged)
    Q_PROPERTY(sorvane::PathSet selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool didScan READ didScan NOTIFY didScanChanged)
    Q_PROPERTY(sorvane::OptionalPlan plan READ plan NOTIFY planChanged)
    Q_PROPERTY(std::string home READ home CONSTANT)
    Q_PROPERTY(std::string freeSpace READ freeSpace NOTIFY freeSpaceChanged)

  public:
    // Budgets of every scan the model starts.
    static constexpr std::int64_t maxEntries = 500'000;
    static constexpr double maxSeconds = 300;
    static constexpr std::int64_t largeFolderBytes = 500'000'000;
    static constexpr std::chrono::milliseconds refreshInterval{30'000};
    static constexpr std::chrono::milliseconds arrivalInterval{250};
    // A full scan at least this often, however reliable the change tracker.
    static constexpr std::chrono::seconds fullScanInterval{86'400};

    static constexpr std::string_view readyStatus = "Ready when you are.";
    static constexpr std::string_view savedResultsStatus = "Saved results. Scan to verify current storage.";
    static constexpr std::string_view scopeUpdatedStatus = "Scan scope updated. Ready to scan.";
    static constexpr std::string_view checkingStatus = "Checking known caches…";
    static constexpr std::string_view pausedStatus = "Scan paused.";
    static constexpr std::string_view continuingStatus = "Continuing scan…";
    static constexpr std::string_view stoppingStatus = "Stopping after the current operation…";
    static constexpr std::string_view stoppedStatus = "Scan stopped. Showing partial results.";
    static constexpr std::string_view budgetStatus = "Scan budget reached. Showing partial results.";
    static constexpr std::string_view gapsStatus = "Scan finished with gaps. See scan notes.";
    static constexpr std::string_view completeStatus = "Scan complete. Nothing was changed.";
    static constexpr std::string_view settingsNote = "Could not save settings: ";
    // "Could not read settings: <path>: <reason>. The existing file was kept."
    static constexpr std::string_view settingsReadStart = "Could not read settings: ";
    static constexpr std::string_view settingsReadEnd = ". The existing file was kept.";
    static constexpr std::string_view dataFolderNote = "Settings and scan results cannot be kept: ";
    static constexpr std::string_view scanHistoryNote = "Could not save scan history: ";
    static constexpr std::string_view scanFailureNote = "Could not finish the scan: ";
    static constexpr std::string_view growthReadNote =
        "Could not read size history. The existing file was kept.";
    static constexpr std::string_view growthSaveNote =
        "Could not save size history. Current scan results are still available.";
    static constexpr std::string_view simulatorNote =
        "Simulator inventory unavailable. Simulator cleanup is disabled. ";
    static constexpr std::string_view reviewRecheckStatus =
        "Other-files estimates exclude listed builds and caches. Rescan to refresh that partition.";
    static constexpr std::string_view checkingSafetyStatus =
        "Checking this folder’s current safety evidence…";
    static constexpr std::string_view safetyUpdatedStatus =
        "Safety observations updated. Nothing was changed.";
    // Bounds a re-check's measuring walk and its commands together.
    static constexpr std::chrono::seconds safetyCheckTimeLimit{25};
    // "Could not show <name> in a file manager."
    static constexpr std::string_view revealFailedStart = "Could not show ";
    static constexpr std::string_view revealFailedEnd = " in a file manager.";
    static constexpr std::string_view freeSpaceSuffix = " available";
    static constexpr std::string_view freeSpaceUnavailable = "Available space unavailable";

    // This machine's services.
    explicit StorageModel(QObject* parent = nullptr);
    // Runs the start-up sequence with the given services; never fails.
    explicit StorageModel(ModelServices services, QObject* parent = nullptr);
    // Stops the running operation and waits for the workers; nothing reaches the
    // model afterwards.
    ~StorageModel() override;

    ScanScope scope() const { return scope_; }
    bool automaticRefresh() const { return automaticRefresh_; }
    bool lowSpaceWarnings() const { return lowSpaceWarnings_; }
    const OptionalObservation& lowSpaceObservation() const { return lowSpaceObservation_; }
    bool capacityUnavailable() const { return capacityUnavailable_; }
    bool paused() const { return paused_; }
    bool interactionPresented() const { return interactionPresented_; }
    const OptionalDate& lastScan() const { return lastScan_; }
    const ScanCoverage& coverage() const { return coverage_; }
    const GrowthChanges& growthChanges() const { return growthChanges_; }
    const StorageItems& items() const { return itemList_->items(); }
    // The same items as a list model: a view of it redraws batch by batch.
    StorageItemList* itemList() const { return itemList_; }
    const Notes& notes() const { return notes_; }
    const Paths& roots() const { return roots_; }
    const PathSet& kept() const { return kept_; }
    bool busy() const { return busy_; }
    bool scanning() const { return scanning_; }
    const std::string& status() const { return status_; }
    const PathSet& selected() const { return selected_; }
    bool didScan() const { return didScan_; }
    const OptionalPlan& plan() const { return plan_; }
    // The canonical home folder.
    const std::string& home() const { return home_; }
    // "<bytes> available" for the home volume, read off the main thread at
    // start-up, on every refresh tick and after every scan; empty until the
    // first reading arrives.
    const std::string& freeSpace() const { return freeSpace_; }

    // Written by the views.
    void setInteractionPresented(bool presented);
    void setKept(PathSet kept);
    void setSelected(PathSet selected);

    // Items not kept, in list order. Computed on every call.
    ItemRefs visibleItems() const;
    // Selected items, in list order. Computed on every call.
    ItemRefs selectedItems() const;
    // The current settings with the built-in budgets.
    ScanConfiguration configuration() const;

    // Absent arguments leave their setting unchanged. A new scope or folder list
    // that changes the configuration key clears the shown results. Always
    // writes "preferences.json"; a failure becomes a note.
    void save(std::optional<std::vector<std::string>> roots = std::nullopt,
              std::optional<ScanScope> scope = std::nullopt, std::optional<bool> refresh = std::nullopt,
              std::optional<bool> lowSpaceWarnings = std::nullopt);
    // Hides the item from now on and saves.
    void keep(const StorageItem& item);
    // Neither the file manager nor the desktop's opener could show the item at
    // `path`: the status says so, in `sentence` when one is given.
    void revealFailed(std::string_view path, std::string_view sentence = {});

    // Starts a scan in the background unless an operation runs.
    void scan(bool automatic = false);
    void togglePause();
    // Cancels the current operation; it ends through its normal result handling.
    void stopScan();

    // Measures and audits one shown item again in the background, then replaces
    // it in the list; a review item only gets a status text.
    void checkSafety(const StorageItem& item);
    // Builds a preview plan of the selected items in the background.
    void createPlan(bool allowSimulators);

  signals:
    void scopeChanged();
    void automaticRefreshChanged();
    void lowSpaceWarningsChanged();
    void lowSpaceObservationChanged();
    void capacityUnavailableChanged();
    void pausedChanged();
    void interactionPresentedChanged();
    void lastScanChanged();
    void coverageChanged();
    void growthChangesChanged();
    void itemsChanged();
    void notesChanged();
    void rootsChanged();
    void keptChanged();
    void busyChanged();
    void scanningChanged();
    void statusChanged();
    void selectedChanged();
    void didScanChanged();
    void planChanged();
    void freeSpaceChanged();

  private:
    struct ScanJob;
    struct ScanOutcome;

    // StorageModel.cpp: start-up and field setters.
    void start();
    void loadSettings();
    void loadSavedScan();
    void loadGrowthHistory();
    template <class T> void assign(T& field, T value, void (StorageModel::*changed)());
    void setStatus(std::string_view status);
    void appendNote(std::string note);
    void replaceItems(StorageItems items);
    // Frees the value on a worker: a list of audited items takes milliseconds to free.
    template <class T> void release(T value);
    std::string currentKey() const;
    std::string dataFile(std::string_view name) const;

    // StorageModelSettings.cpp
    void writePreferences();

    // StorageModelScan.cpp. The two static steps run on workers: they touch no
    // field and reach the model only through queued calls.
    static void runScanBody(StorageModel* model, BackgroundPool& pool, ScanJob& job);
    static void recordScan(StorageModel* model, ScanJob& job, ScanResult result, bool ranWithChangedPaths,
                           bool scannerFailed);
    void pollArrivals();
    void showProgress(std::uint64_t scan, const std::string& message);
    void finishScan(std::uint64_t scan, ScanOutcome& outcome);

    // StorageModelCapacity.cpp
    void readCapacity();
    void showCapacity(const CapacityReading& reading);
    void refreshCapacityNotice(const CapacityReading& reading, Date readAt);
    void applyCapacityObservation(const OptionalObservation& observation);

    // StorageModelRefresh.cpp
    void refreshTick();
    void refreshIfEligible();

    // Observable (see the properties), in the order the views list them.
    ScanScope scope_ = ScanScope::mac;
    bool automaticRefresh_ = false;
    bool lowSpaceWarnings_ = false;
    OptionalObservation lowSpaceObservation_;
    bool capacityUnavailable_ = false;
    bool paused_ = false;
    bool interactionPresented_ = false;
    // The current or last scan was started by the refresh tick.
    bool scheduledScan_ = false;
    OptionalDate lastScan_;
    ScanCoverage coverage_;
    GrowthChanges growthChanges_;
    StorageItemList* itemList_;
    Notes notes_;
    Paths roots_;
    PathSet kept_;
    bool busy_ = false;
    bool scanning_ = false;
    std::string status_{readyStatus};
    PathSet selected_;
    bool didScan_ = false;
    OptionalPlan plan_;
    std::string home_;
    std::string freeSpace_;

    // `dataFolder` resolved at start-up; absent when it could not be.
    ModelServices services_;
    // Without a data folder: the one note that says so; nothing is written.
    std::string dataFolderNote_;
    std::shared_ptr<PreferencesFile> preferences_;
    // Token of the current operation; replaced at each start.
    std::shared_ptr<ScanCancellation> cancellation_;
    std::shared_ptr<ScanChanges> changes_;
    std::unique_ptr<RepeatingTimers::Timer> refreshTimer_;
    // The last complete scan of this run: the source of reused measurements.
    std::shared_ptr<const ScanHistory> sessionHistory_;
    std::shared_ptr<const StorageGrowthHistory> growthHistory_;
    // False once "scan-growth.json" failed to read: it is then left alone.
    bool growthHistoryWritable_ = true;
    OptionalDate lastFullScan_;
    OptionalDate lastAttempt_;

    // Counts the scans that emptied `notes`: a late note of a settings write
    // queued before one belongs to the notes it emptied.
    std::uint64_t notesRound_ = 0;
    // The running scan.
    std::uint64_t scanNumber_ = 0;
    std::shared_ptr<ScanArrivals> arrivals_;
    std::unique_ptr<RepeatingTimers::Timer> arrivalPoll_;
    bool capacityReadPending_ = false;

    // Declared last, stopped first in the destructor body.
    std::unique_ptr<BackgroundPool> pool_;
};

} // namespace sorvane

namespace sorvane {

template <class T> void StorageModel::release(T value) {
    pool_->run(BackgroundPool::Lane::files, [held = std::make_shared<T>(std::move(value))] {});
}

template <class T> void StorageModel::assign(T& field, T value, void (StorageModel::*changed)()) {
    if (field == value) return;
    field = std::move(value);
    emit(this->*changed)();
}

} // namespace sorvane
