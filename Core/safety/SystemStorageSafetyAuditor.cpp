/*
 * Audits one storage folder by recording safety evidence and handing it to SafetyVerdictPolicy.
 * inspect first writes an unknown placeholder for every required check. It then replaces records
 * check by check as it observes the path, its owner, lock files, a shared ps/lsof snapshot and Git
 * state, and a later write for a check overwrites an earlier one. ps and lsof run once per auditor
 * under lock_, and every later inspect reads the same parsed snapshot. Cancellation and the
 * deadline are checked before work starts, before Git and at the end.
 */
#include "Core/safety/SystemStorageSafetyAuditor.h"

#include "Core/paths/PathText.h"

#include "Core/files/FileInspection.h"
#include "Core/platform/SysCalls.h"
#include "Core/safety/GitEvidence.h"
#include "Core/safety/SafetyVerdictPolicy.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

using Outcome = SafetyCheckOutcome;

// Detail of the placeholders, so an unobserved check reaches the policy as unknown rather than
// missing.
constexpr const char* placeholderText = "No complete proof collected for this check; kept for review.";
constexpr const char* startGateText = "Safety inspection cancelled or deadline reached.";
constexpr const char* localPathPassedText = "Accessible local directory; no candidate/ancestor symlinks.";
constexpr const char* localPathFailedText = "Local directory or symlink checks failed.";
constexpr const char* pathIdentityText =
    "Current path inspected; scan-to-preflight inode continuity is not established.";
constexpr const char* measuredText = "Inventory measurement completed; safety proof remains separate.";
constexpr const char* notMeasuredText = "Inventory measurement was incomplete.";
constexpr const char* noCommandsText =
    "No commands run: candidate is unavailable, linked or outside supported local storage.";
constexpr const char* personalText = "Personal-data location; report only.";
constexpr const char* notPersonalText =
    "No complete personal-data absence proof; location names are not proof.";
constexpr const char* recentText = "Measured writes are recent or timestamp is in the future.";
constexpr const char* oldText = "Latest measured change is at least 60 minutes old; not a last-used claim.";
constexpr const char* ownText = "Directory belongs to current user; descendant ownership not fully proved.";
constexpr const char* foreignText = "Directory is owned by another user; no privilege escalation.";
constexpr const char* simulatorText =
    "Simulator inventory is a scan hint; shutdown never proves device data is replaceable.";
constexpr const char* endGateText =
    "Safety inspection interrupted or deadline exhausted; partial observations retained.";

// Seconds from `earlier` to `later`; beyond the clock's range, ±infinity.
double secondsBetween(Date earlier, Date later) {
    std::int64_t ticks = 0;
    if (__builtin_sub_overflow(std::int64_t{later.time_since_epoch().count()},
                               std::int64_t{earlier.time_since_epoch().count()}, &ticks))
        return later > earlier ? std::numeric_limits<double>::infinity()
                               : -std::numeric_limits<double>::infinity();
    return std::chrono::duration<double>(Date::duration(ticks)).count();
}

} // namespace

SystemStorageSafetyAuditor::SystemStorageSafetyAuditor(std::string_view home,
                                                       const ScanCancellation& cancellation,
                                                       std::shared_ptr<StorageSafetyCommandRunning> runner,
                                                       Clock now, const PathProfile& profile)
    : home_(FileInspection::canonicalURL(home, profile)), cancellation_(cancellation),
      runner_(std::move(runner)),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })), profile_(profile) {
}

CommandEnvironment SystemStorageSafetyAuditor::environment() const {
    return auditEnvironment(home_);
}

// Each command gets at most commandTimeLimit from when it starts, cut to the overall deadline.
// With now at t and the deadline at t+5s, the limit is t+2s; with the deadline at t+1s, it is
// t+1s.
Date SystemStorageSafetyAuditor::commandDeadline(Date deadline) const {
    const Date limited = now_() + commandTimeLimit;
    return limited < deadline ? limited : deadline;
}

CleanupCandidateKind SystemStorageSafetyAuditor::kind(const StorageItem& item) const {
    switch (item.kind) {
    case StorageKind::dependencies:
        return CleanupCandidateKind::dependencies;
    case StorageKind::builds:
        return CleanupCandidateKind::buildOutput;
    case StorageKind::caches:
        return CleanupCandidateKind::packageCache;
    case StorageKind::simulators:
        return CleanupCandidateKind::simulatorDevice;
    case StorageKind::review:
        return CleanupCandidateKind::appData;
    case StorageKind::workspaces:
        break;
    }
    // Workspaces are classified by their .git entry. If readMetadata succeeds on it within
    // gitFileLimit, the folder is a worktree; if .git is a safe local directory, a clone;
    // otherwise a temporary workspace.
    const auto git = PathText::appending(item.url, ".git");
    if (FileInspection::readMetadata(git, gitFileLimit, profile_)) return CleanupCandidateKind::gitWorktree;
    if (FileInspection::safeLocalDirectory(git, profile_)) return CleanupCandidateKind::gitClone;
    return CleanupCandidateKind::temporaryWorkspace;
}

const SystemStorageSafetyAuditor::Snapshot& SystemStorageSafetyAuditor::snapshot(Date deadline) {
    // The lock is held across both runs, so concurrent inspects wait and then share the first
    // result. The deadline of whichever call arrives first governs both commands.
    std::lock_guard guard(lock_);
    if (snapshots_) return *snapshots_;

    // Each run computes its own commandDeadline when it starts, so lsof's two-second limit begins
    // after ps has finished.
    const auto run = [&](std::string_view executable, const auto& arguments) {
        return runner_->run(std::string(executable),
                            std::vector<std::string>(arguments.begin(), arguments.end()), environment(),
                            commandDeadline(deadline), cancellation_);
    };
    Snapshot taken;
    taken.processList = run(processListExecutable, processListArguments);
    taken.openFiles = run(openFileExecutable, openFileArguments);

    // Partial output is read as well: a match in it still counts.
    taken.parsed = ProcessSnapshot::parse(taken.processList.output, taken.openFiles.output, profile_);
    // The snapshot is stored even when a run failed, and nothing here ever retakes it. The
    // returned reference therefore stays valid for later callers.
    snapshots_ = std::move(taken);
    return *snapshots_;
}

std::pair<StorageSafetyCommandResult, StorageSafetyCommandResult>
SystemStorageSafetyAuditor::processSnapshots(Date deadline) {
    const auto& taken = snapshot(deadline);
    return {taken.processList, taken.openFiles};
}

SafetyAssessment SystemStorageSafetyAuditor::inspect(const StorageItem& item,
                                                     const ScanConfiguration& configuration,
                                                     const Uuid& runID, Date deadline) {
    const std::string& path = item.url;
    const CleanupCandidateKind candidateKind = kind(item);
    // One start time stamps every audit record, so their age is measured from the start of this
    // inspect, not from each individual observation.
    const Date started = now_();

    // Keyed by check, so a later write replaces an earlier one and only the last record for each
    // check reaches the policy.
    std::map<SafetyCheck, SafetyCheckEvidence> records;
    const auto write = [&](SafetyCheck check, Outcome outcome, std::string detail, Date observedAt,
                           std::string_view source) {
        records[check] = SafetyCheckEvidence{path,
                                             candidateKind,
                                             runID,
                                             SafetyPhase::scan,
                                             check,
                                             outcome,
                                             observedAt,
                                             std::string(source),
                                             std::move(detail)};
    };
    const auto audit = [&](SafetyCheck check, Outcome outcome, std::string detail) {
        write(check, outcome, std::move(detail), started, auditSource);
    };
    // Moves the records out and sorts them by rawValue, so it runs once per inspect, at each
    // return. The context uses the scan phase and auditEvidenceMaximumAge of 30, which lies inside
    // the policy's 60-second limit.
    const auto evaluate = [&] {
        std::vector<SafetyCheckEvidence> evidence;
        evidence.reserve(records.size());
        for (auto& [check, record] : records)
            evidence.push_back(std::move(record));
        std::sort(evidence.begin(), evidence.end(), [](const auto& left, const auto& right) {
            return rawValue(left.check) < rawValue(right.check);
        });
        return SafetyVerdictPolicy::evaluate({path, candidateKind}, evidence,
                                             {runID, SafetyPhase::scan, now_(), auditEvidenceMaximumAge});
    };

    for (const auto check : SafetyVerdictPolicy::requiredChecks(candidateKind))
        audit(check, Outcome::unknown, placeholderText);

    // When already cancelled, or when the deadline is not later than the start, nothing is
    // observed and all other checks keep their placeholders.
    if (cancellation_.isCancelled() || !(started < deadline)) {
        audit(SafetyCheck::completeInspection, Outcome::unknown, startGateText);
        return evaluate();
    }

    const bool safe = FileInspection::safeLocalDirectory(path, profile_);
    audit(SafetyCheck::localPath, safe ? Outcome::passed : Outcome::failed,
          safe ? localPathPassedText : localPathFailedText);
    // The audit itself records pathIdentity only as unknown or failed, because it does not
    // establish inode continuity since the scan.
    audit(SafetyCheck::pathIdentity, safe ? Outcome::unknown : Outcome::failed, pathIdentityText);
    audit(SafetyCheck::completeInspection, item.measurement.complete ? Outcome::passed : Outcome::unknown,
          item.measurement.complete ? measuredText : notMeasuredText);
    // An unsafe path stops before the personal-data, ownership, lock and command checks, so no ps,
    // lsof or git runs for it.
    if (!safe) {
        audit(SafetyCheck::repositoryState, Outcome::unknown, noCommandsText);
        return evaluate();
    }

    bool personal = false;
    // Only absolute paths are compared. The '/' boundary test keeps home/Documents2 from matching
    // home/Documents, while home/Documents/x does match.
    if (path.starts_with('/')) {
        const auto canonical = FileInspection::canonicalURL(path, profile_);
        for (const auto name : personalFolderNames) {
            const auto folder = PathText::appending(home_, name);
            if (canonical == folder || (canonical.starts_with(folder) && canonical.size() > folder.size() &&
                                        canonical[folder.size()] == '/'))
                personal = true;
        }
    }
    // A personal location fails this check, which makes the policy return never. Elsewhere the
    // check stays unknown, because folder names prove nothing.
    audit(SafetyCheck::personalDataAbsent, personal ? Outcome::failed : Outcome::unknown,
          personal ? personalText : notPersonalText);

    // Without a modification date, the placeholder remains. Example: a change 30 minutes before
    // the start gives 1800 seconds, below 3600, so it counts as recent and fails; a future
    // timestamp gives a negative age and also fails.
    if (item.measurement.modified) {
        const bool recent = secondsBetween(*item.measurement.modified, started) < recentWriteThreshold;
        audit(SafetyCheck::recentWritesAbsent, recent ? Outcome::failed : Outcome::passed,
              recent ? recentText : oldText);
    }

    struct stat status {};
    // lstat examines the folder entry itself, not a link target. Ownership by the current user
    // only yields unknown, another owner fails the check, and an lstat error leaves the
    // placeholder.
    if (sys::lstat(path.c_str(), &status) == 0) {
        const bool own = status.st_uid == ::geteuid();
        audit(SafetyCheck::ownership, own ? Outcome::unknown : Outcome::failed, own ? ownText : foreignText);
    }

    std::int64_t locks = 0;
    for (const auto lock : activeLockPaths) {
        struct stat lockStatus {};
        // fstatat with flags 0 follows symlinks, so a lock reached through a link counts. Any lock
        // found fails the check; finding none leaves it unknown.
        if (sys::fstatat(AT_FDCWD, PathText::appending(path, lock).c_str(), &lockStatus, 0) == 0) ++locks;
    }
    audit(SafetyCheck::locksAbsent, locks >= 1 ? Outcome::failed : Outcome::unknown,
          "Known active lock paths found: " + std::to_string(locks) +
              ". Package lock manifests are not treated as active locks.");

    const auto& taken = snapshot(deadline);
    const auto found = taken.parsed.matches(path);
    // A list counts as reliable only when its run succeeded and the parser judged it readable for
    // this path. Matches still count from partial output.
    const bool processListReliable = taken.processList.succeeded && taken.parsed.processListReadable(path);
    const bool openFileListComplete = taken.openFiles.succeeded && taken.parsed.openFileListReadable(path);
    const auto pathMatches = found.commandPaths;
    const auto buildMatches = found.buildCommands;
    const auto openMatches = found.openFiles;
    const auto directoryMatches = found.workingDirectories;

    // Any command-path or working-directory match fails the check; a pass needs both lists to be
    // reliable. The earlier of the two run times is used, so freshness follows the older list.
    write(SafetyCheck::processesIdle,
          pathMatches + directoryMatches > 0            ? Outcome::failed
          : processListReliable && openFileListComplete ? Outcome::passed
                                                        : Outcome::unknown,
          "Matching command paths: " + std::to_string(pathMatches) + "; matching working directories: " +
              std::to_string(directoryMatches) + ". Raw commands not retained.",
          std::min(taken.processList.observedAt, taken.openFiles.observedAt), processSource);
    // Build detection comes from the process list alone, so only ps reliability and time matter
    // here.
    write(SafetyCheck::buildsIdle,
          buildMatches > 0      ? Outcome::failed
          : processListReliable ? Outcome::passed
                                : Outcome::unknown,
          "Matching build commands: " + std::to_string(buildMatches) +
              ". Snapshot does not prove 60 seconds of continuous idle.",
          taken.processList.observedAt, processListSource);
    // Depends only on lsof, so a failed or denied open-file run leaves this unknown while the
    // ps-based checks may still pass.
    write(SafetyCheck::openFilesAbsent,
          openMatches > 0        ? Outcome::failed
          : openFileListComplete ? Outcome::passed
                                 : Outcome::unknown,
          "Matching open-file/cwd paths: " + std::to_string(openMatches) +
              ". Denied, truncated or unavailable inventory is unknown.",
          taken.openFiles.observedAt, openFileSource);

    // Only simulator devices get this check. A set protection makes it fail; otherwise it stays
    // unknown.
    if (candidateKind == CleanupCandidateKind::simulatorDevice)
        audit(SafetyCheck::simulatorState, item.protection ? Outcome::failed : Outcome::unknown,
              simulatorText);

    // Git runs only while time remains. Its put callback writes through write, so its records can
    // replace placeholders and earlier audit records for the same checks.
    if (!cancellation_.isCancelled() && now_() < deadline) {
        const GitEvidence::Put put = [&](SafetyCheck check, Outcome outcome, const std::string& detail,
                                         Date observedAt) {
            write(check, outcome, detail, observedAt, GitEvidence::evidenceSource);
        };
        GitEvidence::collectGit(item, configuration, deadline, *runner_, cancellation_, environment(), put,
                                now_);
    }

    // A late cancellation or deadline overrides completeInspection to unknown, even after a
    // complete measurement. Every observation recorded so far is kept.
    if (cancellation_.isCancelled() || !(now_() < deadline))
        audit(SafetyCheck::completeInspection, Outcome::unknown, endGateText);

    return evaluate();
}

} // namespace sorvane
