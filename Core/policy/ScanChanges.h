#pragma once

#include "Core/platform/ChangeSource.h"
#include "Core/platform/MarkedMounts.h"
#include "Core/scan/ScanConfiguration.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

namespace sorvane {

// The paths changed anywhere below a root since the last drain, so a rescan can
// reuse this run's measurements for everything no changed path touches. The
// app's StorageModel makes one at start-up (on "/") and calls drain() at the
// start of each scan; an absent result means "treat everything as changed".
class ScanChanges final {
  public:
    using PathSet = std::unordered_set<std::string>;

    static constexpr std::size_t changedPathLimit = 10'000;
    // Flags that make an interval untrustworthy: must-scan-subdirectories,
    // user-dropped, kernel-dropped, identifiers wrapped, root changed.
    static constexpr std::uint32_t untrustedFlags = 0x2f;

    // Watches `root` with the system's change source, on the mounts mountUses()
    // gives for the user's default scan; when there is none (or it will not
    // start) every drain returns nothing.
    explicit ScanChanges(const std::string& root);
    // `source` may be null: a source that could not be created.
    explicit ScanChanges(std::unique_ptr<ChangeSource> source);
    ~ScanChanges();
    ScanChanges(const ScanChanges&) = delete;
    ScanChanges& operator=(const ScanChanges&) = delete;

    // The paths changed since the previous drain (possibly none), or nothing
    // when that set cannot be trusted. Starts a new interval. Blocks only for
    // the source's flush, never while the source waits on the tracker.
    std::optional<PathSet> drain();

    // Whether the source started; fixed at creation.
    bool active() const { return active_; }

    // Which mounts to watch, by the scanner's own rules. No scan enters a
    // protected system folder, so mounts there are ignored. The default scan
    // (`scan`) walks the rest unless excluded; a mount in a mount area (walked
    // through any folder the user chooses there) or one holding a temporary
    // root is watched as well. Other mounts are reported whole: a folder the
    // user chooses may still lie on them.
    static MarkedMounts::Uses mountUses(ScanConfiguration scan);

  private:
    void receive(ChangeBatch&& batch);

    std::mutex mutex_;
    PathSet paths_;
    bool reliable_ = true;
    bool active_ = false;
    std::unique_ptr<ChangeSource> source_;
};

} // namespace sorvane
