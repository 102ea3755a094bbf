/*
 * Decides a cleanup verdict from safety evidence records. requiredChecks gives the checks a
 * candidate kind needs. evaluate groups every record by its check and gives each required check an
 * empty group to start. Any group without exactly one matching, fresh, passing record turns into
 * blockers. A personal-files candidate, or a failed personal-data record for the candidate,
 * returns never before anything else is judged. With no blockers, the verdict is auto_ in
 * execution preflight for package caches and build output, and recommend otherwise.
 */
#include "Core/safety/SafetyVerdictPolicy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string_view>

namespace sorvane::SafetyVerdictPolicy {

namespace {

using Reason = SafetyBlocker::Reason;

// Upper bound on context.maximumEvidenceAge. A window that is zero, negative, NaN, infinite or
// above 60 seconds becomes an invalidFreshnessWindow blocker.
constexpr double maximumWindowSeconds = 60.0;

// Accepts an absolute path with no NUL, no "." or ".." component and at least one non-empty
// component. Empty pieces from repeated or trailing slashes are allowed. "/" fails because both
// pieces around its slash are empty, so anyComponent stays false.
bool validPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    if (path.find('\0') != std::string_view::npos) return false;
    bool anyComponent = false;
    std::size_t start = 0;
    // Using <= lets the loop examine the piece after the final slash. Each step moves start past a
    // slash or past the end, so the loop always ends.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, end - start);
        if (component == "." || component == "..") return false;
        if (!component.empty()) anyComponent = true;
        start = end + 1;
    }
    return anyComponent;
}

bool validWindow(const SafetyEvaluationContext& context) {
    // `now` is an integer tick count and therefore always finite.
    const double window = context.maximumEvidenceAge;
    return std::isfinite(window) && window > 0 && window <= maximumWindowSeconds;
}

// now − observedAt in seconds, or nothing when the difference does not fit the clock.
// Subtracting whole ticks keeps an age equal to the window exact.
std::optional<double> ageSeconds(Date now, Date observedAt) {
    std::int64_t ticks = 0;
    if (__builtin_sub_overflow(std::int64_t{now.time_since_epoch().count()},
                               std::int64_t{observedAt.time_since_epoch().count()}, &ticks))
        return std::nullopt;
    return std::chrono::duration<double>(Date::duration(ticks)).count();
}

// A stale record is one whose age cannot be computed, whose age is negative (observed in the
// future) or whose age is above the window. An age exactly equal to the window is still fresh:
// with a window of 30 and an age of 30.0, the record passes.
bool stale(const SafetyCheckEvidence& record, const SafetyEvaluationContext& context) {
    const auto age = ageSeconds(context.now, record.observedAt);
    if (!age || !std::isfinite(*age)) return true;
    return *age < 0 || *age > context.maximumEvidenceAge;
}

// Run, phase and age are not compared here, so any failed personal-data record for this id is
// enough to end the evaluation.
bool isPersonalDataRecord(const SafetyCheckEvidence& record, const CleanupCandidate& candidate) {
    return record.candidateID == candidate.id && record.check == SafetyCheck::personalDataAbsent &&
           record.outcome == SafetyCheckOutcome::failed;
}

} // namespace

// Worked counts: 13 base checks. Build output and dependencies reach 16, the three Git-style kinds
// reach 20, simulator kinds reach 14, and the remaining kinds stay at 13.
std::set<SafetyCheck> requiredChecks(CleanupCandidateKind kind) {
    std::set<SafetyCheck> checks{
        SafetyCheck::pathIdentity,       SafetyCheck::completeInspection, SafetyCheck::localPath,
        SafetyCheck::personalDataAbsent, SafetyCheck::processesIdle,      SafetyCheck::openFilesAbsent,
        SafetyCheck::buildsIdle,         SafetyCheck::locksAbsent,        SafetyCheck::recentWritesAbsent,
        SafetyCheck::uniqueDataAbsent,   SafetyCheck::rebuildability,     SafetyCheck::ownership,
        SafetyCheck::cleanupMethod,
    };
    switch (kind) {
    case CleanupCandidateKind::buildOutput:
    case CleanupCandidateKind::dependencies:
        checks.insert(
            {SafetyCheck::trackedFilesAbsent, SafetyCheck::repositoryState, SafetyCheck::ignoredUniqueData});
        break;
    case CleanupCandidateKind::gitWorktree:
    case CleanupCandidateKind::gitClone:
    case CleanupCandidateKind::temporaryWorkspace:
        checks.insert({SafetyCheck::repositoryState, SafetyCheck::unpublishedCommits,
                       SafetyCheck::ignoredUniqueData, SafetyCheck::forgeMergeState,
                       SafetyCheck::sharedStashes, SafetyCheck::dependentWorktrees,
                       SafetyCheck::toolRegistryState});
        break;
    case CleanupCandidateKind::simulatorDevice:
    case CleanupCandidateKind::simulatorRuntime:
        checks.insert(SafetyCheck::simulatorState);
        break;
    case CleanupCandidateKind::packageCache:
    case CleanupCandidateKind::containerData:
    case CleanupCandidateKind::vmImage:
    case CleanupCandidateKind::appData:
    case CleanupCandidateKind::personalFiles:
        break;
    }
    return checks;
}

SafetyAssessment evaluate(const CleanupCandidate& candidate, const std::vector<SafetyCheckEvidence>& evidence,
                          const SafetyEvaluationContext& context) {
    // Personal data ends the evaluation whatever the record's run, phase or age.
    if (candidate.kind == CleanupCandidateKind::personalFiles ||
        std::any_of(evidence.begin(), evidence.end(), [&](const SafetyCheckEvidence& record) {
            return isPersonalDataRecord(record, candidate);
        }))
        return {CleanupVerdict::never, {{SafetyCheck::personalDataAbsent, Reason::personalData}}, evidence};

    std::vector<SafetyBlocker> blockers;
    if (!validPath(candidate.id)) blockers.push_back({std::nullopt, Reason::invalidPath});
    if (!validWindow(context)) blockers.push_back({std::nullopt, Reason::invalidFreshnessWindow});

    // Records of every candidate, run and phase count here, so foreign records
    // make a check ambiguous rather than disappear.
    std::map<SafetyCheck, std::vector<const SafetyCheckEvidence*>> groups;
    // operator[] inserts an empty group for each required check, and that group becomes
    // missingEvidence if no record arrives for it.
    for (const SafetyCheck check : requiredChecks(candidate.kind))
        groups[check];
    for (const auto& record : evidence)
        groups[record.check].push_back(&record);

    // Checks that appear only in the evidence are judged too, so a failing record for a check that
    // is not required still blocks. Sorting by rawValue fixes the blocker order regardless of how
    // the map orders SafetyCheck.
    std::vector<SafetyCheck> considered;
    considered.reserve(groups.size());
    for (const auto& group : groups)
        considered.push_back(group.first);
    std::sort(considered.begin(), considered.end(),
              [](SafetyCheck a, SafetyCheck b) { return rawValue(a) < rawValue(b); });

    for (const SafetyCheck check : considered) {
        const auto& records = groups[check];
        if (records.empty()) {
            blockers.push_back({check, Reason::missingEvidence});
            continue;
        }
        if (records.size() > 1) {
            blockers.push_back({check, Reason::ambiguousEvidence});
            continue;
        }
        // One record can collect several blockers at once. For example, a stale failed record from
        // another run yields differentRun, staleEvidence and failedCheck.
        const SafetyCheckEvidence& record = *records.front();
        if (record.candidateID != candidate.id) blockers.push_back({check, Reason::differentCandidate});
        if (record.candidateKind != candidate.kind)
            blockers.push_back({check, Reason::differentClassification});
        if (record.runID != context.runID) blockers.push_back({check, Reason::differentRun});
        if (record.phase != context.phase) blockers.push_back({check, Reason::differentPhase});
        if (stale(record, context)) blockers.push_back({check, Reason::staleEvidence});
        if (record.outcome == SafetyCheckOutcome::failed) blockers.push_back({check, Reason::failedCheck});
        if (record.outcome == SafetyCheckOutcome::unknown) blockers.push_back({check, Reason::unknownCheck});
    }

    // Any blocker, even an invalid path or window alone, yields blocked. Blockers keep the order
    // they were added: path, then window, then checks by rawValue.
    if (!blockers.empty()) return {CleanupVerdict::blocked, std::move(blockers), evidence};
    // Only execution preflight can make removal automatic, and only for package caches and build
    // output. A clean scan-phase result is at most recommend.
    const bool automatic = context.phase == SafetyPhase::executionPreflight &&
                           (candidate.kind == CleanupCandidateKind::packageCache ||
                            candidate.kind == CleanupCandidateKind::buildOutput);
    return {automatic ? CleanupVerdict::auto_ : CleanupVerdict::recommend, {}, evidence};
}

} // namespace sorvane::SafetyVerdictPolicy
