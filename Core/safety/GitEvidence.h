#pragma once

#include "Core/base/Date.h"
#include "Core/base/ScanCancellation.h"
#include "Core/model/SafetyCheck.h"
#include "Core/model/StorageItem.h"
#include "Core/paths/PathProfile.h"
#include "Core/safety/IgnoredWorktreeComparison.h"
#include "Core/safety/StorageSafetyCommandRunning.h"
#include "Core/scan/ScanConfiguration.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::GitEvidence {

// What the local `git` tool knows about a candidate folder, asked read-only and
// under tight time limits. Git metadata is a reason to keep a folder, never
// proof that removing it is harmless.

inline constexpr std::string_view gitExecutable = "/usr/bin/git";
inline constexpr std::chrono::seconds commandTimeLimit{2};
inline constexpr std::chrono::seconds comparisonTimeLimit{1};
inline constexpr std::size_t envNameListLimit = 8;
inline constexpr std::size_t envNameCharacterLimit = 80;
inline constexpr std::int64_t comparisonMaximumFiles = 64;
inline constexpr std::int64_t comparisonMaximumBytes = 2'097'152;
inline constexpr std::int64_t comparisonMaximumFileBytes = 65'536;
inline constexpr std::string_view evidenceSource = "bounded-local-git";

// Records one observation; called at most once per check in one collection.
using Put = std::function<void(SafetyCheck check, SafetyCheckOutcome outcome, const std::string& detail,
                               Date observedAt)>;

// The arguments that begin every git command, ending with "-C" and `path`. Beyond
// locks, file-system monitors, hooks, the untracked cache, external diff and
// submodule recursion, they also turn off the pager and signature display, so
// that nothing a repository configures can start a program.
std::vector<std::string> gitBaseArguments(std::string_view path);

// Empties every program of one filter driver and lets it be missing.
std::vector<std::string> filterOverrideArguments(std::string_view name);

// Filter-driver names found in `git config --null --name-only --list` output.
struct FilterDrivers {
    std::vector<std::string> names; // valid names, unique, ascending
    bool invalidName = false;       // a driver name that must not reach the command line

    friend bool operator==(const FilterDrivers&, const FilterDrivers&) = default;
};
FilterDrivers filterDrivers(std::string_view configurationNames);

// The ".env" file names among ignored paths, as written in the evidence detail.
std::string envNames(const std::vector<std::string>& ignoredPaths);

// One line of git output as a canonical folder path; relative text is taken
// below `base`.
std::optional<std::string> gitPath(std::string_view text, std::string_view base,
                                   const PathProfile& profile = PathProfile::host());

// Folders inside which the ignored-file comparison may open files.
std::vector<std::string> permittedRoots(const ScanConfiguration& configuration);

bool inScope(std::string_view folder, const std::vector<std::string>& permittedRoots);

// Whether `path` lies canonically at or below `root` (which is taken as given).
bool matches(std::string_view path, std::string_view root, const PathProfile& profile = PathProfile::host());

// The Git observations of one item: runs between one and eleven git commands
// through `runner` with `environment` (the audit's command environment) and
// `cancellation` (the auditor's token), never past `deadline`, and reports each
// of repositoryState, trackedFilesAbsent, ignoredUniqueData, unpublishedCommits,
// sharedStashes, dependentWorktrees, forgeMergeState and uniqueDataAbsent
// through `put`, in that order. When the folder is not in a repository only
// repositoryState is reported. `now` is the clock (empty: the system's).
// Never fails.
void collectGit(const StorageItem& item, const ScanConfiguration& configuration, Date deadline,
                StorageSafetyCommandRunning& runner, const ScanCancellation& cancellation,
                const CommandEnvironment& environment, const Put& put, const std::function<Date()>& now = {});

} // namespace sorvane::GitEvidence
