/*
 * Lists the checks an assessment can rest on and the three outcomes a single observation of a
 * check can have. Both enums carry text names so evidence can name them in JSON.
 */
#pragma once

#include "Core/base/EnumStrings.h"

namespace sorvane {

// The named observations an assessment may need, in their fixed order.
enum class SafetyCheck {
    pathIdentity,
    completeInspection,
    localPath,
    personalDataAbsent,
    processesIdle,
    openFilesAbsent,
    buildsIdle,
    locksAbsent,
    recentWritesAbsent,
    uniqueDataAbsent,
    rebuildability,
    ownership,
    cleanupMethod,
    trackedFilesAbsent,
    repositoryState,
    unpublishedCommits,
    ignoredUniqueData,
    forgeMergeState,
    sharedStashes,
    dependentWorktrees,
    toolRegistryState,
    simulatorState,
};

// Twenty-two names, one per check in declaration order. The enum and this array must change
// together, and the size must match the count of checks.
template <> struct EnumNames<SafetyCheck> {
    static constexpr std::array<std::string_view, 22> names{
        "pathIdentity",       "completeInspection", "localPath",       "personalDataAbsent",
        "processesIdle",      "openFilesAbsent",    "buildsIdle",      "locksAbsent",
        "recentWritesAbsent", "uniqueDataAbsent",   "rebuildability",  "ownership",
        "cleanupMethod",      "trackedFilesAbsent", "repositoryState", "unpublishedCommits",
        "ignoredUniqueData",  "forgeMergeState",    "sharedStashes",   "dependentWorktrees",
        "toolRegistryState",  "simulatorState"};
};

// With unknown beside passed and failed, a check that could not be observed is recorded as such
// instead of being forced into passed or failed.
enum class SafetyCheckOutcome { passed, failed, unknown };

template <> struct EnumNames<SafetyCheckOutcome> {
    static constexpr std::array<std::string_view, 3> names{"passed", "failed", "unknown"};
};

} // namespace sorvane
