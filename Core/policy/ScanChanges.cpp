#include "Core/policy/ScanChanges.h"

#include "Core/platform/SystemChangeSource.h"

#include <utility>

namespace sorvane {

ScanChanges::ScanChanges(const std::string& root) : ScanChanges(SystemChangeSource::make(root)) {}

ScanChanges::ScanChanges(std::unique_ptr<ChangeSource> source) : source_(std::move(source)) {
    if (!source_) {
        reliable_ = false;
        return;
    }
    active_ = source_->start([this](ChangeBatch&& batch) { receive(std::move(batch)); });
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
    if (reliable_ && flushed) result = std::move(paths_);
    paths_ = PathSet();
    reliable_ = active_;
    return result;
}

} // namespace sorvane
