#include "Core/platform/MarkedMounts.h"

#include "Core/platform/VolumeFacts.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace sorvane {

std::vector<std::string> MarkedMounts::update(const std::vector<MountEntry>& table) {
    std::vector<std::string> report;

    std::vector<Use> uses;
    uses.reserve(table.size());
    for (const MountEntry& entry : table)
        uses.push_back(useOf(entry));
    const auto reportUnlessIgnored = [&](const MountEntry& entry, Use use) {
        if (use != Use::ignore) report.push_back(entry.mountPoint);
    };

    if (started_) {
        std::unordered_map<int, const MountEntry*> before;
        for (const MountEntry& entry : table_)
            before.emplace(entry.id, &entry);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const MountEntry& entry = table[i];
            auto old = before.find(entry.id);
            if (old == before.end()) {
                reportUnlessIgnored(entry, uses[i]); // new
                continue;
            }
            if (!(*old->second == entry)) {
                reportUnlessIgnored(*old->second, useOf(*old->second)); // changed
                reportUnlessIgnored(entry, uses[i]);
            }
            before.erase(old);
        }
        for (const auto& [id, entry] : before)
            reportUnlessIgnored(*entry, useOf(*entry)); // gone
    }

    // The primary of each file system: the shortest root, the first of equals.
    std::map<std::string, const MountEntry*> primaries;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (uses[i] != Use::watch) continue;
        const MountEntry& entry = table[i];
        auto [it, fresh] = primaries.try_emplace(entry.device, &entry);
        if (!fresh && entry.root.size() < it->second->root.size()) it->second = &entry;
    }
    for (auto it = fileSystems_.begin(); it != fileSystems_.end();) {
        it = primaries.contains(it->first) ? std::next(it) : fileSystems_.erase(it);
    }
    for (const auto& [device, primary] : primaries) {
        auto known = fileSystems_.find(device);
        if (known != fileSystems_.end() && known->second.primary == *primary) continue;
        // A new primary of a known file system marks it again: harmless in the
        // kernel, and the mount's own answer is the one to trust.
        fileSystems_[device] = FileSystem{*primary, watchable(*primary) ? marker_(*primary) : std::nullopt};
    }

    byFsid_.clear();
    for (const auto& [device, fileSystem] : fileSystems_) {
        if (!fileSystem.fsid) continue;
        auto [it, fresh] = byFsid_.try_emplace(*fileSystem.fsid, &fileSystem);
        if (!fresh) it->second = nullptr;
    }

    if (started_) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (!covers(table[i].id)) reportUnlessIgnored(table[i], uses[i]);
        }
    }

    table_ = table;
    started_ = true;
    std::sort(report.begin(), report.end());
    report.erase(std::unique(report.begin(), report.end()), report.end());
    return report;
}

bool MarkedMounts::watchable(const MountEntry& mount) {
    // Remote and FUSE file systems change where no local event sees it; an
    // automount point mounts (and may wait on the network) when opened.
    return VolumeFacts::isLocalFilesystemName(mount.type) && mount.type != "autofs";
}

bool MarkedMounts::covers(int mountID) const {
    for (const auto& [device, fileSystem] : fileSystems_) {
        if (fileSystem.primary.id == mountID) return fileSystem.fsid.has_value();
    }
    return false;
}

const MountEntry* MarkedMounts::primaryFor(std::uint64_t fsid) const {
    auto it = byFsid_.find(fsid);
    return it == byFsid_.end() || !it->second ? nullptr : &it->second->primary;
}

} // namespace sorvane
