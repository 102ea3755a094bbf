#pragma once

#include "Core/base/Date.h"
#include "Core/base/ScanCancellation.h"
#include "Core/base/Uuid.h"
#include "Core/model/CleanupCandidate.h"
#include "Core/model/SafetyAssessment.h"
#include "Core/model/StorageItem.h"
#include "Core/model/StorageSafetyAuditing.h"
#include "Core/paths/PathProfile.h"
#include "Core/safety/ProcessSnapshot.h"
#include "Core/safety/StorageSafetyCommandRunning.h"
#include "Core/safety/SystemStorageSafetyCommandRunner.h"
#include "Core/scan/ScanConfiguration.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane {

// Bounded, read-only observation of one found folder on this machine: file-system
// facts, one snapshot of running processes and open files per auditor, and the
// local Git state. Its evidence can never satisfy the verdict policy; the best an
// item gets is "blocked", or "never" inside the personal folders.
class SystemStorageSafetyAuditor final : public StorageSafetyAuditing {
  public:
    using Clock = std::function<Date()>;

    static constexpr std::array<std::string_view, 5> personalFolderNames{"Documents", "Desktop", "Pictures",
                                                                         "Movies", "Music"};
    static constexpr std::array<std::string_view, 5> activeLockPaths{".git/index.lock", ".git/shallow.lock",
                                                                     ".next/lock", ".next/dev/lock", "lock"};
    static constexpr auto buildToolNames = ProcessSnapshot::buildToolNames;
    static constexpr double recentWriteThreshold = 3600; // seconds
    static constexpr std::chrono::seconds commandTimeLimit{2};
    static constexpr double auditEvidenceMaximumAge = 30; // seconds
    static constexpr std::int64_t gitFileLimit = 8192;

    static constexpr std::string_view processListExecutable = "/bin/ps";
    static constexpr std::array<std::string_view, 2> processListArguments{"-axo", "pid=,command="};
    // "-Ki": one entry per process, not one per thread, which would overflow the
    // runner's output bound on any desktop.
    static constexpr std::string_view openFileExecutable = "/usr/bin/lsof";
    static constexpr std::array<std::string_view, 3> openFileArguments{"-nP", "-Ki", "-F0pcfn"};

    static constexpr std::string_view auditSource = "local-safety-audit";
    static constexpr std::string_view processSource = "bounded-ps-lsof-snapshot";
    static constexpr std::string_view processListSource = "bounded-ps-snapshot";
    static constexpr std::string_view openFileSource = "bounded-lsof-snapshot";

    // `home` is canonicalised here. `cancellation` must outlive the auditor.
    // `now` empty: the system clock. `profile` serves the auditor's own path work;
    // the Git step uses the configuration's.
    SystemStorageSafetyAuditor(std::string_view home, const ScanCancellation& cancellation,
                               std::shared_ptr<StorageSafetyCommandRunning> runner =
                                   std::make_shared<SystemStorageSafetyCommandRunner>(),
                               Clock now = {}, const PathProfile& profile = PathProfile::host());

    SystemStorageSafetyAuditor(const SystemStorageSafetyAuditor&) = delete;
    SystemStorageSafetyAuditor& operator=(const SystemStorageSafetyAuditor&) = delete;

    SafetyAssessment inspect(const StorageItem& item, const ScanConfiguration& configuration,
                             const Uuid& runID, Date deadline) override;

    const std::string& home() const { return home_; }
    // The command environment of every ps, lsof and git run, with HOME = home().
    CommandEnvironment environment() const;
    // The process list and open-file list, taken by the first call and then kept
    // unchanged, whether or not the runs succeeded.
    std::pair<StorageSafetyCommandResult, StorageSafetyCommandResult> processSnapshots(Date deadline);
    CleanupCandidateKind kind(const StorageItem& item) const;

  private:
    struct Snapshot {
        StorageSafetyCommandResult processList;
        StorageSafetyCommandResult openFiles;
        ProcessSnapshot parsed; // both outputs, read once so that each item only compares paths
    };

    const Snapshot& snapshot(Date deadline);
    Date commandDeadline(Date deadline) const;

    std::string home_;
    const ScanCancellation& cancellation_;
    std::shared_ptr<StorageSafetyCommandRunning> runner_;
    Clock now_;
    PathProfile profile_;
    std::mutex lock_;
    std::optional<Snapshot> snapshots_;
};

} // namespace sorvane
