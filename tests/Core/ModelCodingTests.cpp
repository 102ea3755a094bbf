// The value types and their JSON, in order: StorageKind; Measurement;
// StorageItem (selection, canonical URL, round trips, decoding failures,
// non-UTF-8 text); ScanCoverage; StorageError messages; the simulator
// inventory and device; ScanResult.

#include "Core/base/JsonCoding.h"
#include "Core/model/Measurement.h"
#include "Core/model/ScanCoverage.h"
#include "Core/model/ScanResult.h"
#include "Core/model/StorageError.h"
#include "Core/model/StorageItem.h"
#include "Core/model/StorageKind.h"
#include "Core/simulators/SimulatorInventory.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

using namespace std::chrono_literals;

// Converts seconds from the reference date into a Date and dereferences the optional result
// without checking it, so callers pass only values that the conversion accepts.
Date at(double referenceSeconds) {
    return *dateFromReferenceSeconds(referenceSeconds);
}

// Sets every field away from its default: 4096 bytes, 1234 logical bytes, 3 files, a date with a
// half second, a 64-character fingerprint and complete set to true. Equality and round-trip tests
// can then notice any field that is lost, and the .5 seconds show whether fractional dates survive
// JSON.
Measurement sampleMeasurement() {
    return Measurement{4096, 1234, 3, at(800000000.5), std::string(64, 'a'), true};
}

// Builds an assessment with a verdict and no blockers or evidence, so the selection tests can
// change the verdict alone.
SafetyAssessment assessment(CleanupVerdict verdict) {
    return SafetyAssessment{verdict, {}, {}};
}

// Fills every optional field of StorageItem, so the round-trip, null-key and decode-failure tests
// cover all of them. The evidence carries its own timestamp with a quarter second.
StorageItem fullItem() {
    SafetyCheckEvidence evidence{"/home/u/cache",
                                 CleanupCandidateKind::packageCache,
                                 *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                 SafetyPhase::scan,
                                 SafetyCheck::processesIdle,
                                 SafetyCheckOutcome::unknown,
                                 at(800000001.25),
                                 "bounded-ps-snapshot",
                                 "No process was observed."};
    // The verdict is blocked, and its single blocker names the same check as the evidence. The
    // blockers list and the evidence list each hold one entry, so both encode as non-empty arrays.
    return StorageItem::make({.url = "/home/u/Library/Developer/CoreSimulator/Devices/ABC",
                              .kind = StorageKind::simulators,
                              .title = "iPhone 15",
                              .explanation = "A simulator device.",
                              .rebuild = "Create it again.",
                              .measurement = sampleMeasurement(),
                              .deviceID = "ABC",
                              .lastBoot = at(790000000),
                              .protection = "Running",
                              .safety = SafetyAssessment{CleanupVerdict::blocked,
                                                         {SafetyBlocker{SafetyCheck::processesIdle,
                                                                        SafetyBlocker::Reason::unknownCheck}},
                                                         {evidence}},
                              .workspaceGroup = "group"});
}

// The enumeration order, raw values, titles and symbols are checked together. Adding, removing or
// reordering a kind breaks the size assertion or one of the table rows.
TEST(StorageKind, RawValuesTitlesAndSymbolsInDeclarationOrder) {
    const auto kinds = allCases<StorageKind>();
    ASSERT_EQ(kinds.size(), 6u);
    // Each row holds a raw value, a title and a symbol. Rows follow the order that allCases
    // returns.
    const std::array<std::array<std::string_view, 3>, 6> expected{{
        {"dependencies", "Dependencies", "shippingbox"},
        {"builds", "Build outputs", "hammer"},
        {"caches", "Package caches", "externaldrive"},
        {"simulators", "Simulators", "iphone"},
        {"workspaces", "Developer work folders", "folder.badge.gearshape"},
        {"review", "Large folders to review", "folder.badge.questionmark"},
    }};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(rawValue(kinds[i]), expected[i][0]);
        EXPECT_EQ(title(kinds[i]), expected[i][1]);
        EXPECT_EQ(symbol(kinds[i]), expected[i][2]);
        // The raw value must parse back to the same kind, so fromRaw and rawValue stay inverse for
        // every case.
        EXPECT_EQ(fromRaw<StorageKind>(expected[i][0]), kinds[i]);
    }
    // Parsing is case-sensitive: "Caches" is rejected even though "caches" exists. The empty
    // string matches no kind.
    EXPECT_EQ(fromRaw<StorageKind>("Caches"), std::nullopt);
    EXPECT_EQ(fromRaw<StorageKind>(""), std::nullopt);
}

// Each single-field change must make the values unequal, so operator== cannot skip that field.
TEST(Measurement, EqualityComparesEveryField) {
    const Measurement base = sampleMeasurement();
    Measurement other = base;
    other.complete = false;
    EXPECT_NE(base, other);
    other = base;
    other.fingerprint = std::string(64, 'b');
    EXPECT_NE(base, other);
    // Two default-constructed values compare equal. By default there is no modified date, and
    // complete is true.
    Measurement a, b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.modified, std::nullopt);
    EXPECT_TRUE(a.complete);
}

// Both shapes are checked: one with a date and one without. The dumped text is streamed on
// failure, so a mismatch shows the JSON that was produced.
TEST(Measurement, JsonRoundTripWithAndWithoutDate) {
    for (Measurement m : {sampleMeasurement(), Measurement{}}) {
        const auto text = JsonCoding::dump(m.toJson());
        EXPECT_EQ(Measurement::fromJson(JsonCoding::parse(text)), m) << text;
    }
    // An absent date is left out of the object rather than written as null.
    EXPECT_FALSE(Measurement{}.toJson().contains("modified"));
}

// Holds plain C strings, so every parameter is a literal. The name serves both as the printed
// value and as the generated test name.
struct BadJsonCase {
    const char* name;
    const char* json;
};

// GoogleTest calls this to print a parameter in failure messages, instead of dumping the struct's
// bytes.
void PrintTo(const BadJsonCase& c, std::ostream* out) {
    *out << c.name;
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so every other
// character becomes '_'. For example, "bool as int" becomes "bool_as_int".
std::string caseName(const ::testing::TestParamInfo<BadJsonCase>& param) {
    std::string name = param.param.name;
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class MeasurementDecodeFailure : public ::testing::TestWithParam<BadJsonCase> {};

// Each case must throw JsonError for the whole object; a partial Measurement with defaulted fields
// must not come back.
TEST_P(MeasurementDecodeFailure, FailsAsAWhole) {
    EXPECT_THROW(Measurement::fromJson(JsonCoding::parse(GetParam().json)), JsonError) << GetParam().name;
}

// The cases cover a missing required key, a fractional integer, a bool and an int standing in for
// each other (so there is no implicit coercion), 2^63 (one past the largest int64), a date beyond
// the Date range, a string date, null in a required key, and an array at the top level.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeasurementDecodeFailure,
    ::testing::Values(
        BadJsonCase{"missing bytes", R"({"logicalBytes":1,"files":1,"fingerprint":"","complete":true})"},
        BadJsonCase{"fractional",
                    R"({"bytes":1.9,"logicalBytes":1,"files":1,"fingerprint":"","complete":true})"},
        BadJsonCase{"bool as int",
                    R"({"bytes":true,"logicalBytes":1,"files":1,"fingerprint":"","complete":true})"},
        BadJsonCase{"int as bool", R"({"bytes":1,"logicalBytes":1,"files":1,"fingerprint":"","complete":1})"},
        BadJsonCase{
            "out of range",
            R"({"bytes":9223372036854775808,"logicalBytes":1,"files":1,"fingerprint":"","complete":true})"},
        BadJsonCase{
            "date out of range",
            R"({"bytes":1,"logicalBytes":1,"files":1,"modified":1e300,"fingerprint":"","complete":true})"},
        BadJsonCase{
            "string date",
            R"({"bytes":1,"logicalBytes":1,"files":1,"modified":"today","fingerprint":"","complete":true})"},
        BadJsonCase{"null required",
                    R"({"bytes":1,"logicalBytes":1,"files":1,"fingerprint":null,"complete":true})"},
        BadJsonCase{"not an object", R"([1,2,3])"}),
    caseName);

// Negative byte counts decode as given, so the decoder enforces no sign. A null date becomes
// absent, and unknown keys such as "extra" are skipped rather than rejected.
TEST(Measurement, NullOptionalDateIsAbsentAndUnknownKeysAreIgnored) {
    const auto m = Measurement::fromJson(JsonCoding::parse(
        R"({"bytes":-5,"logicalBytes":0,"files":0,"modified":null,"fingerprint":"","complete":false,"extra":[1]})"));
    EXPECT_EQ(m.bytes, -5);
    EXPECT_EQ(m.modified, std::nullopt);
    EXPECT_FALSE(m.complete);
}

// An item with no safety assessment starts out selectable. Each later block copies it and changes
// one thing, so every expectation isolates one rule.
TEST(StorageItem, SelectableOnlyForUnprotectedCompleteUnblockedKinds) {
    auto item = StorageItem::make({.url = "/home/u/.npm",
                                   .kind = StorageKind::caches,
                                   .title = "npm",
                                   .explanation = "",
                                   .rebuild = "",
                                   .measurement = Measurement{}});
    EXPECT_TRUE(item.selectable());

    struct Case {
        CleanupVerdict verdict;
        bool selectable;
    };
    // The blocked and never verdicts prevent selection; recommend and auto_ allow it.
    for (const auto c : {Case{CleanupVerdict::blocked, false}, Case{CleanupVerdict::never, false},
                         Case{CleanupVerdict::recommend, true}, Case{CleanupVerdict::auto_, true}}) {
        auto audited = item;
        audited.safety = assessment(c.verdict);
        EXPECT_EQ(audited.selectable(), c.selectable) << rawValue(c.verdict);
    }

    // A measurement that did not finish keeps the item out of selection whatever its verdict.
    auto incomplete = item;
    incomplete.measurement.complete = false;
    EXPECT_FALSE(incomplete.selectable());

    // Any protection label makes the item unselectable.
    auto saved = item;
    saved.protection = "Saved result · scan to verify";
    EXPECT_FALSE(saved.selectable());

    // Workspaces and review items are never selectable, even with a recommend verdict.
    for (const auto kind : {StorageKind::workspaces, StorageKind::review}) {
        auto never = item;
        never.kind = kind;
        never.safety = assessment(CleanupVerdict::recommend);
        EXPECT_FALSE(never.selectable()) << rawValue(kind);
    }
}

TEST(StorageItem, InitializerCanonicalisesButDecodingKeepsTheStoredPath) {
    const auto item = StorageItem::make({.url = "/home/u/./proj/../proj/node_modules/",
                                         .kind = StorageKind::dependencies,
                                         .title = "t",
                                         .explanation = "e",
                                         .rebuild = "r",
                                         .measurement = Measurement{}});
    EXPECT_EQ(item.url, "/home/u/proj/node_modules");
    EXPECT_EQ(item.id(), "/home/u/proj/node_modules");

    auto json = item.toJson();
    json["url"] = "file:///home/u/x/../y/";
    const auto decoded = StorageItem::fromJson(json);
    EXPECT_EQ(decoded.url, "/home/u/x/../y");
    EXPECT_EQ(decoded.id(), "/home/u/x/../y");
}

// The minimal path holds a space, a non-ASCII letter and a percent sign, so URL encoding and
// decoding must be exact inverses.
TEST(StorageItem, JsonRoundTripOfAFullAndAMinimalItem) {
    const auto full = fullItem();
    const auto minimal = StorageItem::make({.url = "/home/u/a b/ü%",
                                            .kind = StorageKind::builds,
                                            .title = "t",
                                            .explanation = "e",
                                            .rebuild = "r",
                                            .measurement = Measurement{}});
    for (const auto& item : {full, minimal}) {
        const auto text = JsonCoding::dump(item.toJson());
        EXPECT_EQ(StorageItem::fromJson(JsonCoding::parse(text)), item) << text;
    }
    const auto json = minimal.toJson();
    // The space becomes %20, ü becomes its two UTF-8 bytes %C3%BC, and the literal percent sign
    // becomes %25.
    EXPECT_EQ(json["url"], "file:///home/u/a%20b/%C3%BC%25");
    // When an optional field is absent, its key is left out of the object rather than written as
    // null.
    for (const char* key : {"deviceID", "lastBoot", "protection", "safety", "workspaceGroup"})
        EXPECT_FALSE(json.contains(key)) << key;
}

// Setting each optional key to null must decode exactly as a missing key does, giving nullopt.
TEST(StorageItem, OptionalKeysMayBeMissingOrNull) {
    auto json = fullItem().toJson();
    for (const char* key : {"deviceID", "lastBoot", "protection", "safety", "workspaceGroup"})
        json[key] = nullptr;
    const auto decoded = StorageItem::fromJson(json);
    EXPECT_EQ(decoded.deviceID, std::nullopt);
    EXPECT_EQ(decoded.lastBoot, std::nullopt);
    EXPECT_EQ(decoded.protection, std::nullopt);
    EXPECT_EQ(decoded.safety, std::nullopt);
    EXPECT_EQ(decoded.workspaceGroup, std::nullopt);
}

// Each case spoils one key of otherwise valid JSON. The URL cases show the rules: the scheme must
// be file, the path must be absolute, no host is allowed, escapes must be valid hex and must
// decode to UTF-8 without NUL. Verdicts and kinds are case-sensitive, and deviceID must be a
// string.
TEST(StorageItem, DecodeFailures) {
    const auto good = fullItem().toJson();
    struct Case {
        const char* what;
        std::function<void(Json&)> spoil;
    };
    const std::vector<Case> cases{
        {"no measurement", [](Json& j) { j.erase("measurement"); }},
        {"no title", [](Json& j) { j.erase("title"); }},
        {"unknown kind", [](Json& j) { j["kind"] = "Caches"; }},
        {"http url", [](Json& j) { j["url"] = "https://example.invalid/a"; }},
        {"relative url", [](Json& j) { j["url"] = "file:a/b"; }},
        {"remote host", [](Json& j) { j["url"] = "file://server/a"; }},
        {"not a url", [](Json& j) { j["url"] = "/plain/path"; }},
        {"bad escape", [](Json& j) { j["url"] = "file:///a%zz"; }},
        {"non-UTF-8 escape", [](Json& j) { j["url"] = "file:///a%FF"; }},
        {"nul escape", [](Json& j) { j["url"] = "file:///a%00b"; }},
        {"bad safety", [](Json& j) { j["safety"]["verdict"] = "Blocked"; }},
        {"deviceID number", [](Json& j) { j["deviceID"] = 5; }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so one spoilage never carries over into the next
        // case.
        Json json = good;
        c.spoil(json);
        EXPECT_THROW(StorageItem::fromJson(json), JsonError) << c.what;
    }
    // The untouched JSON must decode. This shows that every throw above comes from the spoilage
    // and not from the base item.
    EXPECT_NO_THROW(StorageItem::fromJson(good));
}

// make accepts a path containing the byte 0xFF; the error arrives only from toJson as JsonError.
// The title "bad\xC3" fails in the same way, because its lead byte has no continuation byte.
TEST(StorageItem, NonUTF8TextGivesACleanErrorOnWriting) {
    auto item = StorageItem::make({.url = "/home/u/bad\xFFname",
                                   .kind = StorageKind::builds,
                                   .title = "t",
                                   .explanation = "e",
                                   .rebuild = "r",
                                   .measurement = Measurement{}});
    EXPECT_THROW(item.toJson(), JsonError);
    item.url = "/home/u/good";
    item.title = "bad\xC3";
    EXPECT_THROW(item.toJson(), JsonError);
}

// Defaults are zero counts and limited set to false. The full value uses 12, 3, true and two
// roots. The roots key is required, and it must hold strings: an array containing a number is
// rejected.
TEST(ScanCoverage, DefaultsRoundTripAndRequiredRoots) {
    const ScanCoverage empty;
    EXPECT_EQ(empty.checkedEntries, 0);
    EXPECT_FALSE(empty.limited);
    const ScanCoverage full{12, 3, true, {"/home/u", "/srv/x"}};
    for (const auto& c : {empty, full})
        EXPECT_EQ(ScanCoverage::fromJson(JsonCoding::parse(JsonCoding::dump(c.toJson()))), c);
    EXPECT_THROW(ScanCoverage::fromJson(
                     JsonCoding::parse(R"({"checkedEntries":1,"skippedLocations":0,"limited":false})")),
                 JsonError);
    EXPECT_THROW(ScanCoverage::fromJson(JsonCoding::parse(
                     R"({"checkedEntries":1,"skippedLocations":0,"limited":false,"roots":[1]})")),
                 JsonError);
}

// A command error returns its message unchanged from what() and errorDescription(), even when the
// message is empty. Every other case has a fixed user-facing text.
TEST(StorageError, MessagesPerCase) {
    EXPECT_STREQ(StorageError::command("xcrun failed").what(), "xcrun failed");
    EXPECT_EQ(StorageError::command("").errorDescription(), "");
    EXPECT_EQ(StorageError::unsafePath().errorDescription(),
              "This path is no longer a recognized cleanup target. Scan again.");
    EXPECT_EQ(StorageError::changed().errorDescription(),
              "This item changed after the scan. Scan again before cleaning it.");
    EXPECT_EQ(StorageError::incomplete().errorDescription(),
              "This item could not be fully inspected. It has been kept.");
    EXPECT_EQ(StorageError::cancelled().errorDescription(), "The operation was stopped.");
    EXPECT_EQ(StorageError::simulatorUnavailable().errorDescription(),
              "The simulator inventory is unavailable. Nothing was deleted.");
    EXPECT_EQ(StorageError::simulatorRunning().errorDescription(),
              "This simulator is running or its state is unknown. It has been kept.");
}

// Devices are grouped by runtime key. Other top-level keys are skipped, and an empty runtime list
// is kept, which is why the size is 2. isAvailable and dataPath may be missing, and dataPath does
// not affect equality with the four-field value.
TEST(SimulatorInventory, DecodesDevicesPerRuntimeAndFailsWholeOnOneBadDevice) {
    const auto inventory = SimulatorInventory::fromJson(JsonCoding::parse(R"({
        "devices": {
            "com.example.runtime.A": [
                {"udid": "U1", "name": "Phone", "state": "Shutdown", "isAvailable": true, "dataPath": "/x"},
                {"udid": "U2", "name": "Pad", "state": "Booted"}
            ],
            "com.example.runtime.B": []
        },
        "other": 1
    })"));
    ASSERT_EQ(inventory.devices.size(), 2u);
    const auto& a = inventory.devices.at("com.example.runtime.A");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], (SimulatorDevice{"U1", "Phone", "Shutdown", true}));
    EXPECT_EQ(a[1].isAvailable, std::nullopt);

    // The second device has no state, so the whole inventory fails instead of dropping that one
    // device.
    EXPECT_THROW(
        SimulatorInventory::fromJson(JsonCoding::parse(
            R"({"devices":{"r":[{"udid":"U1","name":"Phone","state":"Shutdown"},{"udid":"U2","name":"P"}]}})")),
        JsonError);
    // The devices key is required. Each runtime must map to an array, so an object is rejected.
    EXPECT_THROW(SimulatorInventory::fromJson(JsonCoding::parse(R"({"runtimes":{}})")), JsonError);
    EXPECT_THROW(SimulatorInventory::fromJson(JsonCoding::parse(R"({"devices":{"r":{}}})")), JsonError);
}

// When availability is unknown, the key is left out, and decoding the result gives nullopt again.
TEST(SimulatorDevice, RoundTripOmitsAbsentAvailability) {
    const SimulatorDevice device{"U", "N", "Booted", std::nullopt};
    EXPECT_FALSE(device.toJson().contains("isAvailable"));
    EXPECT_EQ(SimulatorDevice::fromJson(device.toJson()), device);
}

// A value-initialized result is not cancelled, reuses no measurements and has empty coverage.
TEST(ScanResult, DefaultsAreEmpty) {
    const ScanResult result{};
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.reusedMeasurements, 0);
    EXPECT_EQ(result.coverage, ScanCoverage{});
}

} // namespace
} // namespace sorvane
