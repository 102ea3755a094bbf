/*
 * Gathers the paths a change source reports between drains. receive runs on the source's delivery
 * thread and drain runs on the caller's, so both take mutex_. Once an interval turns unreliable,
 * its paths are dropped and further batches are ignored until drain starts a new interval.
 */
#include "Core/policy/ScanChanges.h"

#include "Core/paths/CanonicalPaths.h"
#include "Core/paths/PathText.h"
#include "Core/platform/SystemChangeSource.h"
#include "Core/scan/ScannerRules.h"

#include <algorithm>
#include <utility>

namespace sorvane {

// The mounts to mark come from the default scan of the current user's home. When make yields no
// source, the delegated constructor marks the tracker unreliable.
ScanChanges::ScanChanges(const std::string& root)
    : ScanChanges(SystemChangeSource::make(
                      root, SystemChangeSource::readInterval,
                      mountUses(ScanConfiguration::make(UserFolders::current().home, {}, ScanScope::mac,
                                                        std::nullopt, std::nullopt, 0, 0, 0)))
                      .source) {}

MarkedMounts::Uses ScanChanges::mountUses(ScanConfiguration scan) {
    return [scan = std::move(scan)](const std::string& mountPoint) {
        using enum MarkedMounts::Use;
        const PathProfile& profile = scan.profile;
        if (Scanner::protectedSystemPath(mountPoint, profile)) return ignore;
        const auto holds = [&](const std::vector<std::string>& folders, bool below) {
            return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
                return below ? FileInspection::contains(folder, mountPoint)
                             : FileInspection::contains(mountPoint, folder);
            });
        };
        if (holds(profile.mountAreas, true) || holds(scan.temporaryRoots, false)) return watch;
        // The walk reaches the mount point only through folders it may enter.
        for (std::string_view folder = mountPoint;; folder = PathText::parentOf(folder)) {
            if (Scanner::excluded(folder, scan)) return report;
            if (folder == "/" || folder.empty()) break;
        }
        return watch;
    };
}

ScanChanges::ScanChanges(std::unique_ptr<ChangeSource> source) : source_(std::move(source)) {
    if (!source_) {
        reliable_ = false;
        return;
    }
    active_ = source_->start([this](ChangeBatch&& batch) { receive(std::move(batch)); });
    // A source that will not start is released, so drain no longer flushes it. active_ stays
    // false, so every later drain also resets reliable_ to false.
    if (!active_) {
        reliable_ = false;
        source_.reset();
    }
}

ScanChanges::~ScanChanges() {
    // The source joins its thread here, while the set and lock still exist.
    source_.reset();
}

void ScanChanges::receive(ChangeBatch&& batch) {
    bool untrusted = batch.unreadable;
    // Any batch flag in untrustedFlags spoils the whole interval, as an unreadable batch does.
    for (std::uint32_t flags : batch.flags) {
        if (flags & untrustedFlags) untrusted = true;
    }
    std::lock_guard lock(mutex_);
    if (untrusted) {
        reliable_ = false;
        paths_.clear();
    }
    // An untrusted interval ends in nothing, so its paths need no keeping.
    if (!reliable_) return;
    // With 9,990 paths kept, a batch of 20 would reach 10,010 and pass the limit. The interval
    // then becomes unreliable instead of keeping a partial set.
    if (paths_.size() + batch.paths.size() > changedPathLimit) {
        reliable_ = false;
        paths_.clear();
        return;
    }
    for (std::string& path : batch.paths) {
        paths_.insert(std::move(path));
    }
}

std::optional<ScanChanges::PathSet> ScanChanges::drain() {
    // Outside the lock: the flush waits for deliveries, which take it.
    bool flushed = source_ ? source_->flush() : true;
    std::lock_guard lock(mutex_);
    std::optional<PathSet> result;
    // A failed flush withholds the set even when every delivered batch was trusted.
    if (reliable_ && flushed) result = std::move(paths_);
    paths_ = PathSet();
    // Each new interval is reliable only when the source started, so an inactive tracker never
    // reports a set.
    reliable_ = active_;
    return result;
}

} // namespace sorvane
