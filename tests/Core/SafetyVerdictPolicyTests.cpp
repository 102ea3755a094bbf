// The verdict policy, in order: the required checks per kind; the verdict
// table; missing evidence in byte order; the path and freshness tests; personal
// folders.

#include "Core/safety/SafetyVerdictPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace sorvane {

// gtest uses this hook to print blockers in failure messages as (check, reason), with - for a
// whole-evaluation blocker. It sits in namespace sorvane so that argument-dependent lookup finds
// it.
void PrintTo(const SafetyBlocker& blocker, std::ostream* out) {
    *out << "(" << (blocker.check ? rawValue(*blocker.check) : "-") << ", " << rawValue(blocker.reason)
         << ")";
}

namespace {

using namespace std::chrono_literals;
using Reason = SafetyBlocker::Reason;
using Evidence = std::vector<SafetyCheckEvidence>;

const Uuid kRun = *Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
// A second run ID, used to make a record belong to another run.
const Uuid kOtherRun = *Uuid::parse("1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
// Fixed evaluation time shared by every context and every record.
const Date kNow = *dateFromReferenceSeconds(790000000.25);
const std::string kCache = "/home/u/.npm/_cacache";

// Defaults to the scan phase and a 30-second freshness window, the setting most cases use.
SafetyEvaluationContext context(SafetyPhase phase = SafetyPhase::scan, double window = 30) {
    return {kRun, phase, kNow, window};
}

SafetyCheckEvidence record(const CleanupCandidate& candidate, SafetyCheck check,
                           SafetyCheckOutcome outcome = SafetyCheckOutcome::passed,
                           SafetyPhase phase = SafetyPhase::scan) {
    // Each record matches the candidate and the run and was observed 5 s before kNow. That is
    // inside the default 30-second window, so only what a case changes can block.
    return {candidate.id,         candidate.kind,          kRun, phase, check, outcome, kNow - 5s,
            "local-safety-audit", "Observed for the test."};
}

// One fresh, passing, matching record for every required check.
Evidence satisfied(const CleanupCandidate& candidate, SafetyPhase phase = SafetyPhase::scan) {
    Evidence evidence;
    // Records follow the order in which requiredChecks iterates its set, giving one record per
    // check and no duplicates.
    for (const SafetyCheck check : SafetyVerdictPolicy::requiredChecks(candidate.kind))
        evidence.push_back(record(candidate, check, SafetyCheckOutcome::passed, phase));
    return evidence;
}

// Returns the first record for the check; the check must be in the list, since the find result is
// dereferenced without testing for end.
SafetyCheckEvidence& recordOf(Evidence& evidence, SafetyCheck check) {
    return *std::find_if(evidence.begin(), evidence.end(), [&](const auto& e) { return e.check == check; });
}

// Orders checks by raw name in byte order rather than by enum order, which the tests below show is
// the order evaluate reports blockers in.
std::vector<SafetyCheck> sortedByName(std::set<SafetyCheck> checks) {
    std::vector<SafetyCheck> sorted(checks.begin(), checks.end());
    std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return rawValue(a) < rawValue(b); });
    return sorted;
}

// packageCache needs only the base checks, and every other kind needs the base plus its own
// additions. The rows, together with packageCache, cover all twelve kinds, and kinds such as
// containerData or personalFiles add nothing.
TEST(SafetyVerdictPolicy, RequiredChecksPerKind) {
    const auto base = SafetyVerdictPolicy::requiredChecks(CleanupCandidateKind::packageCache);
    EXPECT_EQ(base.size(), 13u);
    EXPECT_TRUE(base.count(SafetyCheck::pathIdentity) && base.count(SafetyCheck::cleanupMethod));
    EXPECT_FALSE(base.count(SafetyCheck::trackedFilesAbsent));

    const struct {
        CleanupCandidateKind kind;
        std::set<SafetyCheck> added;
    } rows[] = {
        {CleanupCandidateKind::buildOutput,
         {SafetyCheck::trackedFilesAbsent, SafetyCheck::repositoryState, SafetyCheck::ignoredUniqueData}},
        {CleanupCandidateKind::dependencies,
         {SafetyCheck::trackedFilesAbsent, SafetyCheck::repositoryState, SafetyCheck::ignoredUniqueData}},
        {CleanupCandidateKind::gitWorktree,
         {SafetyCheck::repositoryState, SafetyCheck::unpublishedCommits, SafetyCheck::ignoredUniqueData,
          SafetyCheck::forgeMergeState, SafetyCheck::sharedStashes, SafetyCheck::dependentWorktrees,
          SafetyCheck::toolRegistryState}},
        {CleanupCandidateKind::gitClone,
         {SafetyCheck::repositoryState, SafetyCheck::unpublishedCommits, SafetyCheck::ignoredUniqueData,
          SafetyCheck::forgeMergeState, SafetyCheck::sharedStashes, SafetyCheck::dependentWorktrees,
          SafetyCheck::toolRegistryState}},
        {CleanupCandidateKind::temporaryWorkspace,
         {SafetyCheck::repositoryState, SafetyCheck::unpublishedCommits, SafetyCheck::ignoredUniqueData,
          SafetyCheck::forgeMergeState, SafetyCheck::sharedStashes, SafetyCheck::dependentWorktrees,
          SafetyCheck::toolRegistryState}},
        {CleanupCandidateKind::simulatorDevice, {SafetyCheck::simulatorState}},
        {CleanupCandidateKind::simulatorRuntime, {SafetyCheck::simulatorState}},
        {CleanupCandidateKind::containerData, {}},
        {CleanupCandidateKind::vmImage, {}},
        {CleanupCandidateKind::appData, {}},
        {CleanupCandidateKind::personalFiles, {}},
    };
    // The expected set is the base joined with the row's additions, so an addition already in the
    // base would not change it.
    for (const auto& row : rows) {
        auto expected = base;
        expected.insert(row.added.begin(), row.added.end());
        EXPECT_EQ(SafetyVerdictPolicy::requiredChecks(row.kind), expected) << rawValue(row.kind);
    }
}

// One row of the verdict table, giving the expected verdict and the exact blocker list, order
// included.
struct VerdictCase {
    const char* name;
    CleanupCandidate candidate;
    std::function<void(Evidence&)> change; // applied to a fully satisfied evidence list
    SafetyEvaluationContext context;
    CleanupVerdict verdict;
    std::vector<SafetyBlocker> blockers;
};

// Each case starts from satisfied evidence for its candidate in the scan phase, applies its
// change, and evaluates. The assessment must then echo the changed evidence unaltered and in
// order.
TEST(SafetyVerdictPolicy, VerdictTable) {
    const CleanupCandidate cache{kCache, CleanupCandidateKind::packageCache};
    const CleanupCandidate build{"/home/u/app/.build", CleanupCandidateKind::buildOutput};
    const CleanupCandidate deps{"/home/u/app/node_modules", CleanupCandidateKind::dependencies};
    const auto nothing = [](Evidence&) {};
    // Relabels every record as executionPreflight so that it matches a preflight context.
    const auto preflight = [](Evidence& e) {
        for (auto& r : e)
            r.phase = SafetyPhase::executionPreflight;
    };
    // Builds a change that edits only the record for one check.
    const auto on = [](SafetyCheck check, std::function<void(SafetyCheckEvidence&)> edit) {
        return [=](Evidence& e) { edit(recordOf(e, check)); };
    };
    const SafetyCheck own = SafetyCheck::ownership;

    // Fully satisfied evidence gives recommend in the scan phase. In preflight, caches and build
    // output become auto, while dependencies stay recommend. A second record for a check is
    // ambiguous even when it belongs to another candidate. An age equal to the 30-second window is
    // fresh, one nanosecond more is stale, and records from the future or too old for the clock to
    // measure are stale as well.
    const VerdictCase cases[] = {
        {"all passed in scan", cache, nothing, context(), CleanupVerdict::recommend, {}},
        {"cache in preflight",
         cache,
         preflight,
         context(SafetyPhase::executionPreflight),
         CleanupVerdict::auto_,
         {}},
        {"build output in preflight",
         build,
         preflight,
         context(SafetyPhase::executionPreflight),
         CleanupVerdict::auto_,
         {}},
        {"dependencies in preflight stay a recommendation",
         deps,
         preflight,
         context(SafetyPhase::executionPreflight),
         CleanupVerdict::recommend,
         {}},
        {"missing check",
         cache,
         [](Evidence& e) {
             // Dropping the ownership record leaves that check with no evidence at all.
             e.erase(
                 std::find_if(e.begin(), e.end(), [](auto& r) { return r.check == SafetyCheck::ownership; }));
         },
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::missingEvidence}}},
        {"failed check",
         cache,
         on(own, [](auto& r) { r.outcome = SafetyCheckOutcome::failed; }),
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::failedCheck}}},
        {"unknown check",
         cache,
         on(own, [](auto& r) { r.outcome = SafetyCheckOutcome::unknown; }),
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::unknownCheck}}},
        {"duplicate observation",
         cache,
         [&](Evidence& e) { e.push_back(record(cache, own)); },
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::ambiguousEvidence}}},
        {"second record is another candidate's",
         cache,
         [&](Evidence& e) { e.push_back(record(deps, own)); },
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::ambiguousEvidence}}},
        {"another candidate",
         cache,
         on(own, [](auto& r) { r.candidateID = "/home/u/.npm"; }),
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::differentCandidate}}},
        {"another kind",
         cache,
         on(own, [](auto& r) { r.candidateKind = CleanupCandidateKind::appData; }),
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::differentClassification}}},
        {"another run",
         cache,
         on(own, [](auto& r) { r.runID = kOtherRun; }),
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::differentRun}}},
        {"another phase",
         cache,
         on(own, [](auto& r) { r.phase = SafetyPhase::executionPreflight; }),
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::differentPhase}}},
        {"age equal to the window is fresh",
         cache,
         on(own, [](auto& r) { r.observedAt = kNow - 30s; }),
         context(),
         CleanupVerdict::recommend,
         {}},
        {"a nanosecond older than the window",
         cache,
         on(own, [](auto& r) { r.observedAt = kNow - 30s - 1ns; }),
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::staleEvidence}}},
        {"observed a millisecond in the future",
         cache,
         on(own, [](auto& r) { r.observedAt = kNow + 1ms; }),
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::staleEvidence}}},
        {"age beyond the clock's range",
         cache,
         on(own, [](auto& r) { r.observedAt = Date::min(); }),
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::staleEvidence}}},
        {"foreign, stale and failed at once",
         cache,
         on(own,
            [](auto& r) {
                // Three mismatches and a failure on one record give one blocker each, in the order
                // classification, run, staleness, outcome; the hour-old time is far past 30 s.
                r.candidateKind = CleanupCandidateKind::vmImage;
                r.runID = kOtherRun;
                r.observedAt = kNow - 1h;
                r.outcome = SafetyCheckOutcome::failed;
            }),
         context(),
         CleanupVerdict::blocked,
         {{own, Reason::differentClassification},
          {own, Reason::differentRun},
          {own, Reason::staleEvidence},
          {own, Reason::failedCheck}}},
        {"an observed check the kind does not require still counts",
         cache,
         [&](Evidence& e) {
             // simulatorState is not required for a cache, yet its unknown outcome still blocks.
             e.push_back(record(cache, SafetyCheck::simulatorState, SafetyCheckOutcome::unknown));
         },
         context(),
         CleanupVerdict::blocked,
         {{SafetyCheck::simulatorState, Reason::unknownCheck}}},
        {"failed personal data of another path is just a record",
         cache,
         [&](Evidence& e) {
             // A failed personalDataAbsent record for another path only blocks, as
             // differentCandidate plus failedCheck; it does not force never.
             recordOf(e, SafetyCheck::personalDataAbsent).candidateID = "/home/u/Documents";
             recordOf(e, SafetyCheck::personalDataAbsent).outcome = SafetyCheckOutcome::failed;
         },
         context(),
         CleanupVerdict::blocked,
         {{SafetyCheck::personalDataAbsent, Reason::differentCandidate},
          {SafetyCheck::personalDataAbsent, Reason::failedCheck}}},
        {"personal files kind",
         {kCache, CleanupCandidateKind::personalFiles},
         [](Evidence& e) { e.clear(); },
         context(),
         CleanupVerdict::never,
         {{SafetyCheck::personalDataAbsent, Reason::personalData}}},
        {"failed personal data from another run and phase an hour ago",
         cache,
         [&](Evidence& e) {
             // The personalFiles kind gives never even with no evidence. In the same way, a failed
             // personalDataAbsent record for this candidate gives never with personalData as the
             // only blocker. That holds although the record is from another run and phase, is an
             // hour old, and is judged under an invalid window of -1.
             auto& r = recordOf(e, SafetyCheck::personalDataAbsent);
             r.outcome = SafetyCheckOutcome::failed;
             r.runID = kOtherRun;
             r.phase = SafetyPhase::executionPreflight;
             r.observedAt = kNow - 1h;
         },
         context(SafetyPhase::scan, -1),
         CleanupVerdict::never,
         {{SafetyCheck::personalDataAbsent, Reason::personalData}}},
        {"whole-evaluation blockers come first",
         {"relative/path", CleanupCandidateKind::packageCache},
         [](Evidence& e) {
             // A relative path and a 120-second window, above the 60-second maximum, add
             // whole-evaluation blockers that come before every per-check blocker.
             for (auto& r : e)
                 r.candidateID = "relative/path";
             // One unknown check, so that a per-check blocker appears after the two
             // whole-evaluation blockers.
             recordOf(e, SafetyCheck::buildsIdle).outcome = SafetyCheckOutcome::unknown;
         },
         context(SafetyPhase::scan, 120),
         CleanupVerdict::blocked,
         {{std::nullopt, Reason::invalidPath},
          {std::nullopt, Reason::invalidFreshnessWindow},
          {SafetyCheck::buildsIdle, Reason::unknownCheck}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Evidence is rebuilt for each case, so changes never carry over.
        Evidence evidence = satisfied(c.candidate);
        c.change(evidence);
        const auto assessment = SafetyVerdictPolicy::evaluate(c.candidate, evidence, c.context);
        EXPECT_EQ(assessment.verdict, c.verdict);
        EXPECT_EQ(assessment.blockers, c.blockers);
        // The assessment holds the evidence exactly as given, duplicates and foreign records
        // included.
        EXPECT_EQ(assessment.evidence, evidence);
    }
}

TEST(SafetyVerdictPolicy, MissingEvidenceFollowsTheCheckNamesInByteOrder) {
    // With no evidence and the invalid path "/", the blockers are invalidPath followed by one
    // missingEvidence per required check, sorted by raw name. So buildsIdle comes first and
    // uniqueDataAbsent last.
    const auto assessment =
        SafetyVerdictPolicy::evaluate({"/", CleanupCandidateKind::appData}, {}, context());
    std::vector<SafetyBlocker> expected{{std::nullopt, Reason::invalidPath}};
    for (const SafetyCheck check :
         sortedByName(SafetyVerdictPolicy::requiredChecks(CleanupCandidateKind::appData)))
        expected.push_back({check, Reason::missingEvidence});
    EXPECT_EQ(assessment.verdict, CleanupVerdict::blocked);
    EXPECT_EQ(assessment.blockers, expected);
    EXPECT_EQ(rawValue(*expected[1].check), "buildsIdle");
    EXPECT_EQ(rawValue(*expected.back().check), "uniqueDataAbsent");

    // Observed checks join the required ones in the same order.
    const CleanupCandidate worktree{"/tmp/codex-1", CleanupCandidateKind::gitWorktree};
    // The worktree has a single unknown simulatorState record, and its unknownCheck blocker is
    // placed by name among the missingEvidence blockers for the required checks.
    Evidence evidence{record(worktree, SafetyCheck::simulatorState, SafetyCheckOutcome::unknown)};
    const auto mixed = SafetyVerdictPolicy::evaluate(worktree, evidence, context());
    std::vector<SafetyCheck> order;
    // Every blocker here names a check, since the path is valid and the window is the default one.
    for (const auto& blocker : mixed.blockers)
        order.push_back(*blocker.check);
    auto all = SafetyVerdictPolicy::requiredChecks(worktree.kind);
    all.insert(SafetyCheck::simulatorState);
    EXPECT_EQ(order, sortedByName(all));
}

// Invalid paths are the root, the empty path, relative paths, "//", any . or .. component, and an
// embedded NUL. Valid paths include a trailing slash, a leading double slash before a name, names
// such as ... or .b, and a doubled inner slash.
TEST(SafetyVerdictPolicy, PathTest) {
    const struct {
        std::string path;
        bool valid;
    } rows[] = {
        {"/", false},     {"", false},       {"home/u", false},
        {"//", false},    {"/a/./b", false}, {"/a/../b", false},
        {"/a/..", false}, {".", false},      {std::string("/a\0b", 4), false},
        {"/a/", true},    {"//a", true},     {"/a/...", true},
        {"/a/.b", true},  {"/a//b", true},
    };
    for (const auto& row : rows) {
        const CleanupCandidate candidate{row.path, CleanupCandidateKind::packageCache};
        // Satisfied evidence carries the same path, so invalidPath is the only possible blocker
        // and valid paths give none.
        const auto blockers =
            SafetyVerdictPolicy::evaluate(candidate, satisfied(candidate), context()).blockers;
        const bool flagged =
            !blockers.empty() && blockers.front() == SafetyBlocker{std::nullopt, Reason::invalidPath};
        EXPECT_EQ(flagged, !row.valid) << row.path;
        EXPECT_EQ(blockers.size(), row.valid ? 0u : 1u) << row.path;
    }
}

// Valid windows are above zero and at most 60 seconds. Zero, negative values, NaN, infinity and
// 60.000001 are refused.
TEST(SafetyVerdictPolicy, FreshnessWindowTest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double window;
        bool valid;
    } rows[] = {{0, false},         {-1, false}, {nan, false},  {inf, false},
                {60.000001, false}, {60, true},  {0.001, true}, {30, true}};
    const CleanupCandidate cache{kCache, CleanupCandidateKind::packageCache};
    for (const auto& row : rows) {
        // Records observed at `now` so that the window alone decides.
        Evidence evidence = satisfied(cache);
        // Age zero, so no record is stale whatever the window.
        for (auto& r : evidence)
            r.observedAt = kNow;
        const auto assessment =
            SafetyVerdictPolicy::evaluate(cache, evidence, context(SafetyPhase::scan, row.window));
        // A case counts as flagged only with exactly one invalidFreshnessWindow blocker.
        const bool flagged = std::count(assessment.blockers.begin(), assessment.blockers.end(),
                                        SafetyBlocker{std::nullopt, Reason::invalidFreshnessWindow}) == 1;
        EXPECT_EQ(flagged, !row.valid) << row.window;
    }
}

// What the scan audit records: a placeholder for every required check, with the
// personal-data record failed for the home folder's personal folders.
Evidence auditShaped(const CleanupCandidate& candidate, SafetyCheckOutcome personalData) {
    Evidence evidence;
    // Every required check starts as unknown; only localPath is then set to passed, and
    // personalDataAbsent takes the caller's outcome.
    for (const SafetyCheck check : SafetyVerdictPolicy::requiredChecks(candidate.kind))
        evidence.push_back(record(candidate, check, SafetyCheckOutcome::unknown));
    recordOf(evidence, SafetyCheck::localPath).outcome = SafetyCheckOutcome::passed;
    recordOf(evidence, SafetyCheck::personalDataAbsent).outcome = personalData;
    return evidence;
}

// Under each of five personal folders, both for the folder itself and for a project inside it, a
// failed personalDataAbsent record gives never. The only blocker is personalData, and the unknown
// placeholders add none.
TEST(SafetyVerdictPolicy, PersonalFoldersAreNeverProposed) {
    for (const char* folder : {"Documents", "Desktop", "Pictures", "Movies", "Music"}) {
        const std::string personal = "/home/u/" + std::string(folder);
        for (const std::string& path : {personal, personal + "/app/node_modules"}) {
            const CleanupCandidate candidate{path, CleanupCandidateKind::dependencies};
            const Evidence evidence = auditShaped(candidate, SafetyCheckOutcome::failed);
            const auto assessment = SafetyVerdictPolicy::evaluate(candidate, evidence, context());
            EXPECT_EQ(assessment.verdict, CleanupVerdict::never) << path;
            EXPECT_EQ(assessment.blockers,
                      (std::vector<SafetyBlocker>{{SafetyCheck::personalDataAbsent, Reason::personalData}}))
                << path;
            EXPECT_EQ(assessment.evidence, evidence);
        }
    }

    // Elsewhere the same placeholders only block.
    const CleanupCandidate elsewhere{"/home/u/DocumentsArchive/node_modules",
                                     CleanupCandidateKind::dependencies};
    // A path that merely begins with a folder's name, with personal data unknown, is blocked. Each
    // unknown placeholder then gives an unknownCheck blocker, while the passed localPath gives
    // none.
    const auto blocked = SafetyVerdictPolicy::evaluate(
        elsewhere, auditShaped(elsewhere, SafetyCheckOutcome::unknown), context());
    EXPECT_EQ(blocked.verdict, CleanupVerdict::blocked);
    for (const SafetyCheck check : {SafetyCheck::pathIdentity, SafetyCheck::rebuildability,
                                    SafetyCheck::cleanupMethod, SafetyCheck::personalDataAbsent})
        EXPECT_EQ(std::count(blocked.blockers.begin(), blocked.blockers.end(),
                             SafetyBlocker{check, Reason::unknownCheck}),
                  1)
            << rawValue(check);
    EXPECT_EQ(std::count(blocked.blockers.begin(), blocked.blockers.end(),
                         SafetyBlocker{SafetyCheck::localPath, Reason::unknownCheck}),
              0);
}

} // namespace
} // namespace sorvane
