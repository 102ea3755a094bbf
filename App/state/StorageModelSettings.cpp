/*
 * Applies the user's settings and kept items to the model and saves them. save() changes only the
 * values it is given and normalizes the roots. When the configuration key changes, it clears the
 * shown results, selection, plan and session history, so the next scan is full. Every call to
 * save() and keep() ends in writePreferences(), which copies the fields on the main thread and
 * writes them on the files lane in call order.
 */
#include "App/state/BackgroundPool.h"
#include "App/state/SavedPreferences.h"
#include "App/state/StorageModel.h"

#include "Core/history/ScanHistory.h"
#include "Core/paths/PathText.h"
#include "Core/platform/PathResolution.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>

namespace sorvane {

void StorageModel::save(std::optional<std::vector<std::string>> roots, std::optional<ScanScope> scope,
                        std::optional<bool> refresh, std::optional<bool> lowSpaceWarnings) {
    // Taken before any change, so a new scope or new roots that alter the key can be detected
    // below.
    const auto oldKey = currentKey();
    if (scope) assign(scope_, *scope, &StorageModel::scopeChanged);
    if (refresh) assign(automaticRefresh_, *refresh, &StorageModel::automaticRefreshChanged);
    if (lowSpaceWarnings) {
        // Cleared even when unchanged; the next scan that is not stopped shows it again.
        assign(lowSpaceWarnings_, *lowSpaceWarnings, &StorageModel::lowSpaceWarningsChanged);
        assign(lowSpaceObservation_, OptionalObservation(), &StorageModel::lowSpaceObservationChanged);
        assign(capacityUnavailable_, false, &StorageModel::capacityUnavailableChanged);
    }
    if (roots) {
        Paths resolved;
        resolved.reserve(roots->size());
        // Relative entries are dropped, and each absolute one is resolved through links; sort and
        // unique then remove duplicates. For example, /b, docs, /a, /b gives /a, /b when none of
        // them is a link.
        for (const auto& root : *roots)
            if (root.starts_with('/')) resolved.push_back(PathResolution::resolvingSymlinks(root));
        std::sort(resolved.begin(), resolved.end());
        resolved.erase(std::unique(resolved.begin(), resolved.end()), resolved.end());
        assign(roots_, std::move(resolved), &StorageModel::rootsChanged);
    }
    // Under a different key, the shown items, selection, plan and session history describe other
    // folders. Dropping the history and the last full-scan date makes the next scan full.
    if (currentKey() != oldKey) {
        replaceItems({});
        assign(selected_, PathSet(), &StorageModel::selectedChanged);
        assign(plan_, OptionalPlan(), &StorageModel::planChanged);
        assign(didScan_, false, &StorageModel::didScanChanged);
        release(std::move(sessionHistory_));
        assign(growthChanges_, GrowthChanges(), &StorageModel::growthChangesChanged);
        lastFullScan_.reset();
        setStatus(scopeUpdatedStatus);
    }
    writePreferences();
}

void StorageModel::keep(const StorageItem& item) {
    // insert and erase report whether anything changed, so each signal fires only on a real
    // change. save() with no arguments leaves every setting as it is and only writes the
    // preferences.
    if (kept_.insert(item.url).second) emit keptChanged();
    if (selected_.erase(item.url) > 0) emit selectedChanged();
    save();
}

void StorageModel::revealFailed(std::string_view path, std::string_view sentence) {
    // A sentence from the caller is shown as it is; otherwise the status names only the last
    // component of the path.
    if (!sentence.empty()) {
        setStatus(sentence);
        return;
    }
    setStatus(std::string(revealFailedStart) + std::string(PathText::lastComponent(path)) +
              std::string(revealFailedEnd));
}

// Written on the files lane, in the order of the calls; a failure comes back
// as a note.
void StorageModel::writePreferences() {
    if (!services_.dataFolder) {
        // Nowhere to write; the one note says why, once.
        if (std::find(notes_.begin(), notes_.end(), dataFolderNote_) == notes_.end())
            appendNote(dataFolderNote_);
        return;
    }
    // Copied here on the main thread, so the files-lane task does not read model fields that later
    // calls may change.
    SavedPreferences preferences{.roots = roots_,
                                 .kept = kept_,
                                 .scope = scope_,
                                 .automaticRefresh = automaticRefresh_,
                                 .lowSpaceWarnings = lowSpaceWarnings_,
                                 .lastAttempt = lastAttempt_};
    pool_->run(BackgroundPool::Lane::files,
               [this, file = preferences_, preferences = std::move(preferences), round = notesRound_] {
                   try {
                       file->write(preferences);
                   } catch (const std::exception& error) {
                       // A scan started since emptied the notes this one belongs to; its own
                       // save reports the same failure in its notes.
                       QMetaObject::invokeMethod(
                           this,
                           [this, round, note = std::string(settingsNote) + error.what()] {
                               if (round == notesRound_) appendNote(note);
                           },
                           Qt::QueuedConnection);
                   }
               });
}

} // namespace sorvane
