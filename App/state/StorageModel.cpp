/*
 * Builds the application state and runs its start-up: the constructor creates the item list,
 * cancellation token, empty growth history and worker pool, then start() resolves the data folder,
 * reads settings, the saved scan and the growth history in that order, arms the refresh timer and
 * asks for a capacity reading. The small setters here emit their change signal only when a value
 * really changes, and the derived lists give the views references into the current items.
 */
#include "App/state/StorageModel.h"

#include "App/state/BackgroundPool.h"
#include "App/state/SavedPreferences.h"
#include "App/state/ScanArrivals.h"
#include "Core/base/ScanCancellation.h"
#include "Core/history/ScanHistory.h"
#include "Core/history/StorageGrowthHistory.h"
#include "Core/paths/CanonicalPaths.h"
#include "Core/paths/PathText.h"
#include "Core/platform/DataFolder.h"
#include "Core/policy/ScanChanges.h"
#include "Core/scan/ProjectLocations.h"

#include <exception>

namespace sorvane {

StorageModel::StorageModel(QObject* parent) : StorageModel(ModelServices::system(), parent) {}

StorageModel::StorageModel(ModelServices services, QObject* parent)
    : QObject(parent), itemList_(new StorageItemList(this)), services_(std::move(services)),
      cancellation_(std::make_shared<ScanCancellation>()),
      growthHistory_(std::make_shared<const StorageGrowthHistory>()),
      pool_(std::make_unique<BackgroundPool>()) {
    // Runs inside the constructor, so start-up sets fields directly and emits no property signals:
    // nothing is connected yet.
    start();
}

StorageModel::~StorageModel() {
    // A scan stops at its next checkpoint; queued writes still finish. Results
    // the workers post meanwhile die with this object, unseen.
    cancellation_->cancel();
    // Both timers go before the pool, so no tick or poll can queue work while the workers are
    // being stopped.
    arrivalPoll_.reset();
    refreshTimer_.reset();
    pool_.reset();
}

// Nothing is written at start-up, and the low-space notice waits for the first scan.
void StorageModel::start() {
    home_ = FileInspection::canonicalURL(services_.user.home);
    // Resolved once, so that every file of this run lives in the one real folder.
    auto dataFolder = DataFolder::resolved(services_.dataFolder);
    // From here on an empty folder means nothing is read or written, and dataFile returns an empty
    // path.
    services_.dataFolder = std::move(dataFolder.folder);
    if (!services_.dataFolder) {
        dataFolderNote_ = std::string(dataFolderNote) + dataFolder.problem;
        notes_.push_back(dataFolderNote_);
    }
    preferences_ = std::make_shared<PreferencesFile>(services_.dataFolder);
    // Order matters: settings set scope and roots before the saved scan compares its key, and the
    // saved scan sets `lastScan_` before the growth history matches its date.
    loadSettings();
    if (services_.makeChanges) changes_ = services_.makeChanges();
    loadSavedScan();
    loadGrowthHistory();
    // The callback captures `this`; the destructor drops the timer before the object's members go.
    refreshTimer_ = services_.timers->repeat(refreshInterval, [this] { refreshTick(); });
    readCapacity();
}

void StorageModel::loadSettings() {
    auto stored = preferences_->read();
    // Settings the user cannot read (left by root) are not lost in silence.
    if (!preferences_->unreadable().empty())
        notes_.push_back(std::string(settingsReadStart) + preferences_->unreadable() +
                         std::string(settingsReadEnd));
    if (!stored) {
        // No stored settings: suggested folders, every other field keeps its default.
        roots_ = ProjectLocations::suggested(home_);
        return;
    }
    roots_ = std::move(stored->roots);
    kept_ = std::move(stored->kept);
    // Fields missing from the file fall back to the mac scope, with refresh and low-space warnings
    // off.
    scope_ = stored->scope.value_or(ScanScope::mac);
    automaticRefresh_ = stored->automaticRefresh.value_or(false);
    lowSpaceWarnings_ = stored->lowSpaceWarnings.value_or(false);
    lastAttempt_ = stored->lastAttempt;
}

void StorageModel::loadSavedScan() {
    if (!services_.dataFolder) return;
    const auto history = ScanHistory::read(dataFile(ScanHistory::fileName));
    // A saved scan of another scope or folder list is not shown.
    if (!history || history->configurationKey() != currentKey()) return;
    release(itemList_->replaceAll(history->displayItems()));
    coverage_ = history->coverage();
    lastScan_ = history->date();
    didScan_ = true;
    status_ = savedResultsStatus;
}

void StorageModel::loadGrowthHistory() {
    if (!services_.dataFolder) return;
    try {
        if (auto read = StorageGrowthHistory::read(dataFile(StorageGrowthHistory::fileName)))
            growthHistory_ = std::make_shared<const StorageGrowthHistory>(std::move(*read));
    } catch (const std::exception&) {
        growthHistoryWritable_ = false;
        notes_.emplace_back(growthReadNote);
        return;
    }
    const auto& snapshots = growthHistory_->snapshots;
    // Changes are shown only when the last snapshot matches both the current key and the date of
    // the loaded scan.
    if (!snapshots.empty() && snapshots.back().configurationKey == currentKey() && lastScan_ &&
        snapshots.back().date == *lastScan_)
        growthChanges_ = growthHistory_->changes();
}

void StorageModel::setStatus(std::string_view status) {
    if (status_ == status) return;
    status_ = status;
    emit statusChanged();
}

void StorageModel::appendNote(std::string note) {
    notes_.push_back(std::move(note));
    emit notesChanged();
}

void StorageModel::replaceItems(StorageItems items) {
    // Skips the reset and the signal when the list stays empty.
    if (items.empty() && itemList_->items().empty()) return;
    release(itemList_->replaceAll(std::move(items)));
    emit itemsChanged();
}

std::string StorageModel::currentKey() const {
    return ScanHistory::configurationKey(scope_, roots_);
}

std::string StorageModel::dataFile(std::string_view name) const {
    return services_.dataFolder ? PathText::appending(*services_.dataFolder, name) : std::string();
}

void StorageModel::setInteractionPresented(bool presented) {
    assign(interactionPresented_, presented, &StorageModel::interactionPresentedChanged);
}

void StorageModel::setKept(PathSet kept) {
    assign(kept_, std::move(kept), &StorageModel::keptChanged);
}

void StorageModel::setSelected(PathSet selected) {
    assign(selected_, std::move(selected), &StorageModel::selectedChanged);
}

ItemRefs StorageModel::visibleItems() const {
    ItemRefs visible;
    visible.reserve(items().size());
    for (const auto& item : items())
        if (!kept_.contains(item.url)) visible.emplace_back(item);
    return visible;
}

ItemRefs StorageModel::selectedItems() const {
    ItemRefs chosen;
    // An empty selection skips the walk over all items.
    if (selected_.empty()) return chosen;
    for (const auto& item : items())
        if (selected_.contains(item.url)) chosen.emplace_back(item);
    return chosen;
}

ScanConfiguration StorageModel::configuration() const {
    // Built afresh on each call from the current home, folders and scope, with the class budgets
    // and the host path profile.
    return ScanConfiguration::make(home_, roots_, scope_, std::nullopt, std::nullopt, maxEntries, maxSeconds,
                                   largeFolderBytes, PathProfile::host(), services_.user);
}

} // namespace sorvane
