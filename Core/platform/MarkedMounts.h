#pragma once

#include "Core/platform/MountTable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvane {

// Which mounts whole-file-system marks cover, and which mount points a drain
// must report because events cannot speak for them. Each file system (device)
// is marked once, through its primary mount: of its watched mounts, the one
// showing the most of it (shortest root; the first such in table order). Events of that file system
// resolve to paths through the primary only, so every other mount of it, every
// mount whose file system could not be marked, and every mount new, gone or
// changed since the last update is reported as a whole.
//
// Which mounts count is the caller's to say, by the scanner's rules: only file
// systems a scan walks are marked, and mounts no scan ever enters are not even
// reported, since nothing measured can change there.
class MarkedMounts {
  public:
    // Marks the file system of a mount; its identifier (fsid) when marked,
    // nothing when the kernel or the mount refused.
    using Marker = std::function<std::optional<std::uint64_t>(const MountEntry&)>;

    enum class Use {
        watch,  // marked through it when it is its file system's primary
        report, // never marked through; reported as a whole on every update
        ignore, // neither marked nor ever reported
    };
    // The use of a mount, by its mount point. Called on every update.
    using Uses = std::function<Use(const std::string& mountPoint)>;

    // Without `uses`, every mount is watched.
    explicit MarkedMounts(Marker marker, Uses uses = {})
        : marker_(std::move(marker)), uses_(std::move(uses)) {}

    // Takes a new table: marks file systems whose primary mount is new or
    // changed, then returns the mount points to report (sorted, unique). The
    // first table only marks: there is no earlier table to compare with.
    std::vector<std::string> update(const std::vector<MountEntry>& table);

    // Whether a mount may be marked at all: local file systems only, never an
    // automount point. The others are reported as a whole on every update.
    static bool watchable(const MountEntry& mount);

    // Whether the mount with this identifier is the marked primary of its file
    // system, so events speak for everything below it.
    bool covers(int mountID) const;

    // The primary mount through which events of a file system resolve. Nothing
    // for an unknown identifier or one two file systems share.
    const MountEntry* primaryFor(std::uint64_t fsid) const;

  private:
    struct FileSystem {
        MountEntry primary;
        std::optional<std::uint64_t> fsid;
    };

    Use useOf(const MountEntry& mount) const { return uses_ ? uses_(mount.mountPoint) : Use::watch; }

    Marker marker_;
    Uses uses_;
    bool started_ = false;
    std::vector<MountEntry> table_;
    std::map<std::string, FileSystem> fileSystems_;     // by device
    std::map<std::uint64_t, const FileSystem*> byFsid_; // null: shared, ambiguous
};

} // namespace sorvane
