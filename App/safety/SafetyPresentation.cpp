/*
 * Turns an item's safety assessment into the texts and orderings the panels show. checkTitles is
 * indexed by SafetyCheck's value, and a static_assert ties its length to the enum's name count.
 * rank orders outcomes for orderedEvidence's sort. Every function reads the item through a const
 * reference and returns new values, so the stored assessment keeps its order.
 */
#include "App/safety/SafetyPresentation.h"

#include <algorithm>
#include <array>
#include <set>

namespace sorvane {

namespace {

// The order must follow the enum's declaration order. The static_assert catches a count mismatch
// but not a reordering.
constexpr std::array<std::string_view, 22> checkTitles{
    "Folder identity",
    "Inspection coverage",
    "Local storage",
    "Personal files",
    "Running processes",
    "Open files and working directories",
    "Build activity",
    "Runtime locks",
    "Recent changes",
    "Unique local work",
    "How to rebuild",
    "Ownership",
    "Cleanup method",
    "Tracked files in this folder",
    "Git working tree",
    "Local-only commits",
    "Ignored files and settings",
    "Remote merge verification",
    "Shared Git stashes",
    "Linked worktrees",
    "Agent and IDE registrations",
    "Simulator state",
};
static_assert(checkTitles.size() == EnumNames<SafetyCheck>::names.size());

// A lower rank sorts first: failed 0, unknown 1, passed 2.
int rank(SafetyCheckOutcome outcome) {
    switch (outcome) {
    case SafetyCheckOutcome::failed:
        return 0;
    case SafetyCheckOutcome::unknown:
        return 1;
    case SafetyCheckOutcome::passed:
        break;
    }
    return 2;
}

} // namespace

std::string safetyTitle(const StorageItem& item) {
    if (!item.safety) {
        // Without an assessment, workspaces and review items read "Manual review only"; all other
        // kinds read "Safety not checked".
        const bool manual = item.kind == StorageKind::workspaces || item.kind == StorageKind::review;
        return manual ? "Manual review only" : "Safety not checked";
    }
    // never, and any value outside the enum, ends at "Personal files · report only".
    switch (item.safety->verdict) {
    case CleanupVerdict::auto_:
        return "Eligible after fresh verification";
    case CleanupVerdict::recommend:
        return "Review candidate";
    case CleanupVerdict::blocked:
        return "Keep until checks are resolved";
    case CleanupVerdict::never:
        break;
    }
    return "Personal files · report only";
}

std::string_view displayTitle(SafetyCheck check) {
    // No bounds check; valid only for values within the enum.
    return checkTitles[static_cast<std::size_t>(check)];
}

bool safetyRecommended(const StorageItem& item) {
    return item.safety && item.safety->verdict == CleanupVerdict::recommend;
}

std::vector<SafetyCheckEvidence> orderedEvidence(const StorageItem& item) {
    if (!item.safety) return {};
    // The sort works on a copy. For example, failed Runtime locks, passed Build activity and
    // unknown Ownership come out as Runtime locks, Ownership, Build activity. Titles compare
    // bytewise.
    auto evidence = item.safety->evidence;
    std::stable_sort(evidence.begin(), evidence.end(), [](const auto& a, const auto& b) {
        const int rankA = rank(a.outcome);
        const int rankB = rank(b.outcome);
        if (rankA != rankB) return rankA < rankB;
        return displayTitle(a.check) < displayTitle(b.check);
    });
    return evidence;
}

std::optional<std::string> stillUnverifiedLine(const StorageItem& item) {
    if (!item.safety) return std::nullopt;
    // The set drops duplicates and iterates in enum order. Blockers without a check are skipped.
    // An observation removes its check whatever its outcome, so a failed check does not count as
    // unverified.
    std::set<SafetyCheck> open;
    for (const auto& blocker : item.safety->blockers)
        if (blocker.check) open.insert(*blocker.check);
    for (const auto& observation : item.safety->evidence)
        open.erase(observation.check);
    if (open.empty()) return std::nullopt;

    std::vector<std::string_view> titles;
    for (const auto check : open)
        titles.push_back(displayTitle(check));
    // Alphabetical order, for example "Still unverified: Linked worktrees, Ownership".
    std::sort(titles.begin(), titles.end());
    std::string line = "Still unverified: ";
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i > 0) line += ", ";
        line += titles[i];
    }
    return line;
}

} // namespace sorvane
