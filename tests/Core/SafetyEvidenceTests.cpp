/*
 * Checks the JSON encoding and decoding of the safety model types, and the helpers they rest on:
 * UUID text, reference-second dates and file URLs. Each model test builds values in memory and
 * writes them with toJson and JsonCoding::dump. It then either compares the exact text or parses
 * it back and expects an equal value. Decode tests start from a valid encoding, spoil one field
 * and expect JsonError, the exception every bad input here must raise.
 */
#include "Core/base/JsonCoding.h"
#include "Core/model/CleanupCandidate.h"
#include "Core/model/CleanupVerdict.h"
#include "Core/model/SafetyAssessment.h"
#include "Core/model/SafetyEvaluationContext.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// Fixed run ID that keeps encoded output predictable; it is parsed from lower case and written
// back in upper case, as the key-order test shows.
const Uuid kRun = *Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");

// Builds one evidence record for a fixed candidate, run and scan phase, so only the check, outcome
// and observed time vary. The time is given in seconds from the reference date and is dereferenced
// unchecked, so callers pass values within the date range.
SafetyCheckEvidence evidence(SafetyCheck check, SafetyCheckOutcome outcome, double at) {
    return {"/home/u/p/node_modules",
            CleanupCandidateKind::dependencies,
            kRun,
            SafetyPhase::scan,
            check,
            outcome,
            *dateFromReferenceSeconds(at),
            "local-safety-audit",
            "Nothing was proved."};
}

// Pins the count and raw strings of each enum. SafetyCheck has 22 cases, running from pathIdentity
// to simulatorState, and CleanupVerdict::auto_ is written as "auto". Raw names are case-sensitive,
// so "Blocked" is not a verdict.
TEST(SafetyEnums, CaseStringsAndOrder) {
    const auto checks = allCases<SafetyCheck>();
    ASSERT_EQ(checks.size(), 22u);
    EXPECT_EQ(rawValue(checks.front()), "pathIdentity");
    EXPECT_EQ(rawValue(checks.back()), "simulatorState");
    EXPECT_EQ(rawValue(SafetyCheck::ignoredUniqueData), "ignoredUniqueData");
    EXPECT_EQ(rawValue(CleanupVerdict::auto_), "auto");
    EXPECT_EQ(allCases<CleanupCandidateKind>().size(), 12u);
    EXPECT_EQ(rawValue(CleanupCandidateKind::temporaryWorkspace), "temporaryWorkspace");
    EXPECT_EQ(allCases<SafetyBlocker::Reason>().size(), 12u);
    EXPECT_EQ(rawValue(SafetyBlocker::Reason::unknownCheck), "unknownCheck");
    EXPECT_EQ(rawValue(SafetyPhase::executionPreflight), "executionPreflight");
    EXPECT_EQ(fromRaw<CleanupVerdict>("Blocked"), std::nullopt);
}

// A blocker with no check applies to the whole evaluation. Encoding leaves the check key out,
// decoding accepts that key missing or null, and the reason key is always required.
TEST(SafetyBlocker, AbsentCheckIsLeftOutAndReadFromMissingOrNull) {
    const SafetyBlocker wholeEvaluation{std::nullopt, SafetyBlocker::Reason::invalidPath};
    EXPECT_EQ(JsonCoding::dump(wholeEvaluation.toJson()), R"({"reason":"invalidPath"})");
    EXPECT_EQ(SafetyBlocker::fromJson(JsonCoding::parse(R"({"reason":"invalidPath"})")), wholeEvaluation);
    EXPECT_EQ(SafetyBlocker::fromJson(JsonCoding::parse(R"({"check":null,"reason":"invalidPath"})")),
              wholeEvaluation);
    EXPECT_THROW(SafetyBlocker::fromJson(JsonCoding::parse(R"({"check":"pathIdentity"})")), JsonError);
}

// Keys come out in declaration order, the run ID in upper case, and the date as plain reference
// seconds, here 1.5.
TEST(SafetyCheckEvidence, WritesTheNineKeysInOrder) {
    const auto e = evidence(SafetyCheck::openFilesAbsent, SafetyCheckOutcome::failed, 1.5);
    EXPECT_EQ(
        JsonCoding::dump(e.toJson()),
        R"({"candidateID":"/home/u/p/node_modules","candidateKind":"dependencies",)"
        R"("runID":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","phase":"scan","check":"openFilesAbsent",)"
        R"("outcome":"failed","observedAt":1.5,"source":"local-safety-audit","detail":"Nothing was proved."})");
}

// Encoding, dumping, parsing and decoding must give back an equal value, which keeps blocker and
// evidence order; the empty case shows that empty arrays are still written.
TEST(SafetyAssessment, RoundTripKeepsOrder) {
    const SafetyAssessment empty{CleanupVerdict::recommend, {}, {}};
    const SafetyAssessment full{
        CleanupVerdict::blocked,
        {{SafetyCheck::processesIdle, SafetyBlocker::Reason::unknownCheck},
         {std::nullopt, SafetyBlocker::Reason::invalidFreshnessWindow},
         {SafetyCheck::localPath, SafetyBlocker::Reason::failedCheck}},
        {evidence(SafetyCheck::processesIdle, SafetyCheckOutcome::unknown, 10),
         evidence(SafetyCheck::localPath, SafetyCheckOutcome::failed, 9),
         evidence(SafetyCheck::completeInspection, SafetyCheckOutcome::passed, 11.25)}};
    for (const auto& a : {empty, full})
        EXPECT_EQ(SafetyAssessment::fromJson(JsonCoding::parse(JsonCoding::dump(a.toJson()))), a);
    EXPECT_EQ(JsonCoding::dump(empty.toJson()), R"({"verdict":"recommend","blockers":[],"evidence":[]})");
}

TEST(SafetyAssessment, DecodeFailures) {
    const SafetyAssessment good{CleanupVerdict::blocked,
                                {{SafetyCheck::processesIdle, SafetyBlocker::Reason::unknownCheck}},
                                {evidence(SafetyCheck::processesIdle, SafetyCheckOutcome::unknown, 10)}};
    // Each case names one corruption applied to the valid encoding of good, and that name is
    // streamed into the failure message.
    struct Case {
        const char* what;
        std::function<void(Json&)> spoil;
    };
    const std::vector<Case> cases{
        {"verdict letter case", [](Json& j) { j["verdict"] = "Blocked"; }},
        {"missing evidence", [](Json& j) { j.erase("evidence"); }},
        {"blockers not array", [](Json& j) { j["blockers"] = Json::object(); }},
        {"unknown reason", [](Json& j) { j["blockers"][0]["reason"] = "other"; }},
        {"bad run id", [](Json& j) { j["evidence"][0]["runID"] = "not-a-uuid"; }},
        {"missing detail", [](Json& j) { j["evidence"][0].erase("detail"); }},
        {"numeric outcome", [](Json& j) { j["evidence"][0]["outcome"] = 0; }},
        {"string date", [](Json& j) { j["evidence"][0]["observedAt"] = "now"; }},
    };
    // The encoding is rebuilt for every case, so one spoil never leaks into the next.
    for (const auto& c : cases) {
        Json json = good.toJson();
        c.spoil(json);
        EXPECT_THROW(SafetyAssessment::fromJson(json), JsonError) << c.what;
    }
}

TEST(CleanupCandidate, RoundTrip) {
    const CleanupCandidate candidate{"/home/u/wt", CleanupCandidateKind::gitWorktree};
    EXPECT_EQ(CleanupCandidate::fromJson(candidate.toJson()), candidate);
    // A candidate without its kind key fails to decode.
    EXPECT_THROW(CleanupCandidate::fromJson(JsonCoding::parse(R"({"id":"/x"})")), JsonError);
}

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    const auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // Parsing needs the 8-4-4-4-12 hex layout. Empty text, no hyphens, one digit short, a non-hex
    // letter and a misplaced hyphen are all refused.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC0-C247A3E6E5F"})
        EXPECT_EQ(Uuid::parse(bad), std::nullopt) << bad;
    const auto a = Uuid::random();
    const auto b = Uuid::random();
    EXPECT_NE(a, b);
    // Position 14 holds the version digit, and random UUIDs carry 4 there.
    EXPECT_EQ(a.string()[14], '4');
    EXPECT_EQ(Uuid::parse(a.string()), a);
}

TEST(Date, ReferenceSecondsRoundTripAndRange) {
    const auto epoch = dateFromReferenceSeconds(0);
    ASSERT_TRUE(epoch);
    // Reference second 0 sits 978307200 Unix seconds after the Unix epoch.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(epoch->time_since_epoch()).count(), 978307200);
    EXPECT_DOUBLE_EQ(secondsSinceReferenceDate(*dateFromReferenceSeconds(-12.5)), -12.5);
    // Values the clock cannot hold, such as 1e300 or NaN, give nullopt instead of wrapping.
    EXPECT_EQ(dateFromReferenceSeconds(1e300), std::nullopt);
    EXPECT_EQ(dateFromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    // The last whole second the clock can hold, with its fraction, is still a date.
    const double last = static_cast<double>(dateLimitSeconds) + 0.999 - referenceDateUnixSeconds;
    ASSERT_TRUE(dateFromReferenceSeconds(last));
    // With last = limit + 0.999 - reference, this argument equals -(limit + 0.999) - reference.
    // That is the same distance below the Unix epoch, so the range is symmetric in Unix seconds.
    ASSERT_TRUE(dateFromReferenceSeconds(-last - 2 * referenceDateUnixSeconds));
    // Three seconds past the last whole second is out of range.
    EXPECT_EQ(dateFromReferenceSeconds(last + 3), std::nullopt);
}

TEST(JsonCoding, HostileTextGivesJsonErrorNeverAnotherException) {
    // Empty text, truncated input, an invalid UTF-8 byte, a partial literal and trailing text all
    // surface as JsonError.
    for (const char* text : {"", "{", "{\"a\":", "[1,2", "\"\xFF\"", "nul", "{\"a\":1}}"})
        EXPECT_THROW(JsonCoding::parse(text), JsonError) << text;
    // A string holding a lone UTF-8 lead byte cannot be dumped.
    Json bad = std::string("\xC3");
    EXPECT_THROW(JsonCoding::dump(bad), JsonError);
}

TEST(JsonCoding, FileURLs) {
    // Space, # and ? are percent-escaped on the way out and restored on the way in.
    EXPECT_EQ(JsonCoding::fileURLString("/a b/c#d?e"), "file:///a%20b/c%23d%3Fe");
    EXPECT_EQ(JsonCoding::pathFromFileURL("file:///a%20b/c%23d%3Fe"), "/a b/c#d?e");
    // A localhost host is accepted, the scheme is read case-insensitively, the single-slash form
    // is accepted, and a trailing slash is dropped except on the root.
    EXPECT_EQ(JsonCoding::pathFromFileURL("file://localhost/x/"), "/x");
    EXPECT_EQ(JsonCoding::pathFromFileURL("FILE:///"), "/");
    EXPECT_EQ(JsonCoding::pathFromFileURL("file:/x"), "/x");
    // These are refused: no path, an empty authority with no path, another scheme, a query, a
    // truncated escape, and no scheme at all.
    for (const char* bad : {"file:", "file://", "http:///x", "file:///x?y", "file:///%4", "x"})
        EXPECT_EQ(JsonCoding::pathFromFileURL(bad), std::nullopt) << bad;
    // Only absolute paths can be written as file URLs.
    EXPECT_THROW(JsonCoding::fileURLString("relative"), JsonError);
}

} // namespace
} // namespace sorvane
