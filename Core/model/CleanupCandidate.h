/*
 * Names the kinds of thing a cleanup verdict can be about and pairs a candidate's path with its
 * kind. Equality compares both fields, and toJson and fromJson convert a candidate to and from
 * JSON.
 */
#pragma once

#include "Core/base/EnumStrings.h"
#include "Core/base/JsonFwd.h"

#include <string>

namespace sorvane {

enum class CleanupCandidateKind {
    packageCache,
    buildOutput,
    dependencies,
    gitWorktree,
    gitClone,
    simulatorDevice,
    simulatorRuntime,
    containerData,
    vmImage,
    temporaryWorkspace,
    appData,
    personalFiles,
};

// Holds one string per enumerator, in declaration order. A new kind needs its name at the same
// index and the array size raised.
template <> struct EnumNames<CleanupCandidateKind> {
    static constexpr std::array<std::string_view, 12> names{
        "packageCache", "buildOutput",        "dependencies",     "gitWorktree",
        "gitClone",     "simulatorDevice",    "simulatorRuntime", "containerData",
        "vmImage",      "temporaryWorkspace", "appData",          "personalFiles"};
};

// The subject of one verdict evaluation.
struct CleanupCandidate {
    std::string id; // canonical absolute path
    CleanupCandidateKind kind = CleanupCandidateKind::packageCache;

    friend bool operator==(const CleanupCandidate&, const CleanupCandidate&) = default;

    Json toJson() const;
    static CleanupCandidate fromJson(const Json& json);
};

} // namespace sorvane
