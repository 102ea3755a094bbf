// The saved last scan, in order: the configuration key; the value kept and the
// items shown from it; then the file: round trip, permissions, doubtful and
// special files, the size and item limits, refused saves and a crash before the
// rename; last the refresh policy.

#include "Core/base/JsonCoding.h"
#include "Core/files/AtomicFile.h"
#include "Core/files/FileInspection.h"
#include "Core/history/ScanHistory.h"
#include "Core/policy/RefreshPolicy.h"
#include "support/TempDir.h"

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

namespace sorvane {
namespace {

using test::TempDir;
using namespace std::chrono_literals;

// Dereferences the optional without a check, so every caller passes only seconds that the
// conversion accepts, as all the finite values in these tests are.
Date at(double referenceSeconds) {
    return *dateFromReferenceSeconds(referenceSeconds);
}

using test::contentOf;
using test::modeOf;

// Every item built here shares the same texts and measurement, so items differ only by path and
// kind, and equality checks after a round trip compare like with like. The half second in the date
// must survive a save and read for those checks to hold.
StorageItem item(std::string path, StorageKind kind = StorageKind::caches) {
    return StorageItem::make(
        {.url = path,
         .kind = kind,
         .title = "Title",
         .explanation = "Explanation",
         .rebuild = "Rebuild",
         .measurement = Measurement{8192, 4000, 2, at(700000000.5), std::string(64, 'c'), true}});
}

// Carries every optional field the history might touch: protection, device, group and a blocked
// safety assessment. Tests compare against copies with only the safety reset, which shows that the
// other fields are kept.
StorageItem auditedItem() {
    SafetyCheckEvidence evidence{"/home/u/.cache/pip",
                                 CleanupCandidateKind::packageCache,
                                 *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                 SafetyPhase::scan,
                                 SafetyCheck::processesIdle,
                                 SafetyCheckOutcome::unknown,
                                 at(700000001.25),
                                 "bounded-ps-snapshot",
                                 "No process was observed."};
    auto audited = item("/home/u/.cache/pip");
    audited.protection = "In use";
    audited.deviceID = "device";
    audited.workspaceGroup = "group";
    // A single blocker and a single piece of evidence are enough here. The large-file test below
    // copies this evidence twenty-two times to show that the assessment is dropped before
    // encoding.
    audited.safety =
        SafetyAssessment{CleanupVerdict::blocked,
                         {SafetyBlocker{SafetyCheck::processesIdle, SafetyBlocker::Reason::unknownCheck}},
                         {evidence}};
    return audited;
}

// Fills fields the history keeps (items, coverage) next to fields it drops (notes, reused count),
// so one value can show both behaviours.
ScanResult resultWith(std::vector<StorageItem> items) {
    ScanResult result;
    result.items = std::move(items);
    result.notes = {"Skipped: /x"};
    result.coverage = ScanCoverage{1234, 1, false, {"/home/u"}};
    result.reusedMeasurements = 7;
    return result;
}

// The key "folders:7:/home/u" follows the key format tested below: "/home/u" is seven UTF-8 bytes.
// The date 700000100 is what the round-trip test expects back as a plain number.
ScanHistory history(std::vector<StorageItem> items = {auditedItem(), item("/home/u/dev/app/node_modules")}) {
    return ScanHistory(at(700000100), "folders:7:/home/u", resultWith(std::move(items)));
}

// Baseline JSON that file tests mutate one field at a time, so each failure traces to a single
// change.
Json historyJson() {
    return history().toJson();
}

// --- configuration key ---

struct KeyCase {
    ScanScope scope;
    std::vector<std::string> roots;
    // Selects the canonicalisation rules: under the macOS profile "/tmp/x" becomes
    // "/private/tmp/x", while under the Linux profile it stays as written.
    const PathProfile* profile;
    std::string expected;
};

// The key is the scope, a colon, then for each distinct canonical root its UTF-8 byte length, a
// colon and the path, with no separator between roots. For example, {"/b/xy", "/a"} sorts to "/a"
// then "/b/xy", giving "2:/a" followed by "5:/b/xy". No roots leave just "mac:". "/é" counts 3
// because é takes two bytes. Three spellings of "/a/c" collapse to one entry.
TEST(ConfigurationKey, CountsUTF8BytesOfDistinctSortedCanonicalRoots) {
    const auto* linux = &PathProfile::linuxProfile();
    const auto* macOS = &PathProfile::macOSProfile();
    const std::vector<KeyCase> cases{
        {ScanScope::mac, {}, linux, "mac:"},
        {ScanScope::folders, {}, linux, "folders:"},
        {ScanScope::mac, {"/Users/a/dev"}, linux, "mac:12:/Users/a/dev"},
        {ScanScope::folders, {"/b/xy", "/a"}, linux, "folders:2:/a5:/b/xy"},
        {ScanScope::mac, {"/tmp/x", "/private/tmp/x"}, macOS, "mac:14:/private/tmp/x"},
        {ScanScope::mac, {"/tmp/x", "/private/tmp/x"}, linux, "mac:14:/private/tmp/x6:/tmp/x"},
        {ScanScope::mac, {"/\xC3\xA9"}, linux, "mac:3:/\xC3\xA9"},
        {ScanScope::folders, {"/a/b/../c/", "/a/c", "/a//c"}, linux, "folders:4:/a/c"},
        // Byte order is Unicode scalar order: "Z" (5A) < "a" (61) < "é" (C3 A9).
        {ScanScope::folders, {"/\xC3\xA9", "/a", "/Z"}, linux, "folders:2:/Z2:/a3:/\xC3\xA9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanHistory::configurationKey(c.scope, c.roots, *c.profile), c.expected);
}

// Both calls use the same overload without a profile, so only root order or scope differs between
// them.
TEST(ConfigurationKey, IgnoresRootOrderButNotScope) {
    const std::vector<std::string> one{"/srv/b", "/srv/a", "/home/u"};
    const std::vector<std::string> other{"/home/u", "/srv/a", "/srv/b"};
    EXPECT_EQ(ScanHistory::configurationKey(ScanScope::folders, one),
              ScanHistory::configurationKey(ScanScope::folders, other));
    EXPECT_NE(ScanHistory::configurationKey(ScanScope::folders, one),
              ScanHistory::configurationKey(ScanScope::mac, one));
}

// --- value and display items ---

TEST(ScanHistoryValue, KeepsItemsWithoutAssessmentsAndCoverageButNotNotesStopOrReuse) {
    // Version 1, the date and the key come back exactly as given to the constructor.
    const auto saved = history();
    EXPECT_EQ(saved.version(), 1);
    EXPECT_EQ(saved.date(), at(700000100));
    EXPECT_EQ(saved.configurationKey(), "folders:7:/home/u");
    auto unaudited = auditedItem();
    unaudited.safety.reset();
    // Only the safety assessment is removed from each item; everything else, including protection,
    // matches the input.
    EXPECT_EQ(saved.items(), resultWith({unaudited, item("/home/u/dev/app/node_modules")}).items);
    EXPECT_EQ(saved.coverage(), (ScanCoverage{1234, 1, false, {"/home/u"}}));
    const auto json = saved.toJson();
    // Dropped fields are absent from the JSON rather than written as null or empty.
    EXPECT_FALSE(json["items"][0].contains("safety"));
    EXPECT_FALSE(json.contains("notes"));
    EXPECT_FALSE(json.contains("cancelled"));
    EXPECT_FALSE(json.contains("reusedMeasurements"));
}

TEST(ScanHistoryValue, DisplayItemsAreCanonicalMarkedUnauditedAndNeverSelectable) {
    auto stored = auditedItem();
    // displayItems first resolves "x/.." to give "/tmp/cache", then the macOS profile maps "/tmp"
    // to "/private/tmp".
    stored.url = "/tmp/x/../cache"; // as read back from a file, not yet canonical
    const auto plain = item("/home/u/dev/app/node_modules");
    // Establishes that the plain item starts out selectable, so the false result below comes from
    // displayItems itself.
    ASSERT_TRUE(plain.selectable());
    const auto shown = history({stored, plain}).displayItems(PathProfile::macOSProfile());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].url, "/private/tmp/cache");
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].protection, "Saved result · scan to verify");
        EXPECT_EQ(shown[i].safety, std::nullopt);
        EXPECT_FALSE(shown[i].selectable());
    }
    // Everything else is as saved.
    auto expected = stored;
    expected.url = "/private/tmp/cache";
    expected.protection = "Saved result · scan to verify";
    expected.safety.reset();
    EXPECT_EQ(shown[0], expected);
}

// --- files ---

class ScanHistoryFileTest : public ::testing::Test {
  protected:
    // The before-rename hook is set through a static call, so it outlives the test. Clearing it
    // keeps a throwing hook from breaking writes in later tests.
    void TearDown() override { AtomicFile::setBeforeRenameForTesting(nullptr); }
    // The file sits inside a subfolder, so writes exercise folder creation and the folder listing
    // can be checked for leftovers.
    std::string file() const { return dir / "Sorvane/scan-index.json"; }
    std::string put(const std::string& content) const {
        return dir.writeFile("Sorvane/scan-index.json", content);
    }
    TempDir dir;
};

TEST_F(ScanHistoryFileTest, RoundTripsThroughANewFolderWith0700And0600) {
    const auto target = dir / "a/b/Sorvane/scan-index.json";
    const auto saved = history();
    saved.write(target);
    for (const auto* folder : {"a", "a/b", "a/b/Sorvane"})
        EXPECT_EQ(modeOf(dir / folder), 0700u) << folder;
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(ScanHistory::read(target), saved);
    // Compact, in the documented keys.
    const auto text = contentOf(target);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const auto json = Json::parse(text);
    EXPECT_EQ(json["version"], 1);
    EXPECT_DOUBLE_EQ(json["date"].get<double>(), 700000100.0);
    EXPECT_TRUE(json["items"][0]["url"].get<std::string>().starts_with("file:///"));
}

// Folder modes apply only to folders the write creates; 0750 set beforehand survives, while the
// file still gets 0600.
TEST_F(ScanHistoryFileTest, AnExistingFolderKeepsItsPermissions) {
    const auto folder = dir.makeDir("Sorvane");
    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    history().write(file());
    EXPECT_EQ(modeOf(folder), 0750u);
    EXPECT_EQ(modeOf(file()), 0600u);
}

// Unknown top-level keys are skipped. A read only turns the file URL back into a path, so
// "/tmp/x/../y" keeps its ".." until display.
TEST_F(ScanHistoryFileTest, IgnoresUnknownKeysAndKeepsStoredPaths) {
    auto json = historyJson();
    json["future"] = {{"anything", true}};
    json["items"][0]["url"] = "file:///tmp/x/../y";
    put(json.dump());
    const auto read = ScanHistory::read(file());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->items()[0].url, "/tmp/x/../y");
}

// Each case breaks one thing in otherwise valid JSON. The read must return nothing and must
// neither delete nor rewrite the file, so its content is checked byte for byte afterwards. The
// version must be the integer 1: 2, "1" and 1.5 all fail, as do negative measurement counts and
// non-file URLs.
TEST_F(ScanHistoryFileTest, AnythingDoubtfulReadsAsNothingAndStaysOnDisk) {
    const auto good = historyJson().dump();
    auto with = [&](auto change) {
        auto json = historyJson();
        change(json);
        return json.dump();
    };
    const std::vector<std::pair<std::string, std::string>> cases{
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"not an object", "[1]"},
        {"empty object", "{}"},
        {"version 2", with([](Json& j) { j["version"] = 2; })},
        {"version as text", with([](Json& j) { j["version"] = "1"; })},
        {"version as fraction", with([](Json& j) { j["version"] = 1.5; })},
        {"date as text", with([](Json& j) { j["date"] = "yesterday"; })},
        {"key as number", with([](Json& j) { j["configurationKey"] = 7; })},
        {"items as object", with([](Json& j) { j["items"] = Json::object(); })},
        {"no coverage", with([](Json& j) { j.erase("coverage"); })},
        {"no items", with([](Json& j) { j.erase("items"); })},
        {"coverage limited as number", with([](Json& j) { j["coverage"]["limited"] = 0; })},
        {"item without url", with([](Json& j) { j["items"][1].erase("url"); })},
        {"item with http url", with([](Json& j) { j["items"][1]["url"] = "http://x/y"; })},
        {"item of unknown kind", with([](Json& j) { j["items"][1]["kind"] = "junk"; })},
        {"item of negative size", with([](Json& j) { j["items"][1]["measurement"]["bytes"] = -5; })},
        {"item of negative logical size",
         with([](Json& j) { j["items"][0]["measurement"]["logicalBytes"] = -1; })},
        {"item of a negative file count", with([](Json& j) { j["items"][1]["measurement"]["files"] = -7; })},
    };
    for (const auto& [name, content] : cases) {
        put(content);
        EXPECT_EQ(ScanHistory::read(file()), std::nullopt) << name;
        EXPECT_EQ(contentOf(file()), content) << name;
    }
}

// Duplicates are matched by canonical path and the first one wins. "/h/x/../a", "/h/./a" and
// "/h/a" all become "/h/a", so titles 1 and 4 remain from four items.
TEST_F(ScanHistoryFileTest, OfItemsAtOnePathOnlyTheFirstIsRead) {
    const auto named = [](std::string path, std::string title) {
        auto saved = item(std::move(path));
        saved.title = std::move(title);
        return saved;
    };
    struct Case {
        const char* name;
        std::vector<StorageItem> items;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"distinct paths", {named("/h/a", "1"), named("/h/b", "2")}, {"1", "2"}},
        {"a path repeated", {named("/h/a", "1"), named("/h/b", "2"), named("/h/a", "3")}, {"1", "2"}},
        {"one place written three ways",
         {named("/h/x/../a", "1"), named("/h/./a", "2"), named("/h/a", "3"), named("/h/b", "4")},
         {"1", "4"}},
    };
    for (const auto& c : cases) {
        history(c.items).write(file());
        const auto read = ScanHistory::read(file());
        ASSERT_TRUE(read) << c.name;
        std::vector<std::string> titles;
        for (const auto& shown : read->displayItems())
            titles.push_back(shown.title);
        EXPECT_EQ(titles, c.titles) << c.name;
    }
}

// A missing file, a symlink (even to a valid file), a FIFO and a folder all read as nothing.
TEST_F(ScanHistoryFileTest, SpecialFilesAndLinksReadAsNothing) {
    EXPECT_EQ(ScanHistory::read(file()), std::nullopt); // missing
    const auto good = historyJson().dump();
    const auto real = dir.writeFile("real.json", good);
    ASSERT_TRUE(ScanHistory::read(real));

    dir.symlink(real, "Sorvane/scan-index.json");
    EXPECT_EQ(ScanHistory::read(file()), std::nullopt);
    std::filesystem::remove(file());

    // A plain open of a FIFO would wait for a writer. The test finishing at all shows that the
    // read does not wait.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    EXPECT_EQ(ScanHistory::read(file()), std::nullopt); // and does not block
    std::filesystem::remove(file());

    dir.makeDir("Sorvane/scan-index.json");
    EXPECT_EQ(ScanHistory::read(file()), std::nullopt);
}

TEST_F(ScanHistoryFileTest, ReadsUpToTwentyMillionBytesAndNotOneMore) {
    // Dumps once with empty padding to measure the bare size, then adds that many fewer spaces.
    // Each space dumps as one byte, so the text is exactly the total.
    auto padded = [](std::size_t total) {
        auto json = historyJson();
        json["padding"] = "";
        const auto bare = json.dump().size();
        json["padding"] = std::string(total - bare, ' ');
        auto text = json.dump();
        EXPECT_EQ(text.size(), total);
        return text;
    };
    // Exactly 20,000,000 bytes is accepted and 20,000,001 is refused, so the limit is inclusive.
    put(padded(20'000'000));
    EXPECT_TRUE(ScanHistory::read(file()));
    put(padded(20'000'001));
    EXPECT_EQ(ScanHistory::read(file()), std::nullopt);
}

TEST_F(ScanHistoryFileTest, ReadsTenThousandItemsAndNotOneMore) {
    std::vector<StorageItem> items;
    for (int i = 0; i < 10'000; ++i)
        items.push_back(item("/p/" + std::to_string(i)));
    const auto saved = history(items);
    saved.write(file());
    const auto read = ScanHistory::read(file());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->items().size(), 10'000u);

    // The extra item is added through raw JSON because a write refuses 10,001 items, as the
    // refused-saves test shows.
    auto json = saved.toJson();
    json["items"].push_back(item("/p/extra").toJson());
    put(json.dump());
    EXPECT_EQ(ScanHistory::read(file()), std::nullopt);
}

// A full scan of audited items, each carrying the evidence the audit records.
TEST_F(ScanHistoryFileTest, TenThousandAuditedItemsSaveAndReadBack) {
    auto audited = auditedItem();
    // Twenty-two evidence entries of 400 detail bytes give at least 8,800 bytes per item, or over
    // 88 million across 10,000 items.
    auto evidence = audited.safety->evidence.front();
    evidence.detail = std::string(400, 'd');
    audited.safety->evidence.assign(22, evidence);
    std::vector<StorageItem> items(10'000, audited);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].url = "/home/u/dev/p" + std::to_string(i) + "/node_modules";
    // Confirms that encoding the assessments would pass readLimit. The write below succeeds only
    // because assessments are dropped before the size check.
    ASSERT_GT(items.size() * JsonCoding::dump(audited.toJson()).size(), std::size_t(ScanHistory::readLimit));

    ASSERT_NO_THROW(history(items).write(file()));
    const auto read = ScanHistory::read(file());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->items().size(), 10'000u);
    EXPECT_EQ(read->items()[9'999].url, items[9'999].url);
    EXPECT_EQ(read->items()[0].safety, std::nullopt);
    EXPECT_EQ(read->items()[0].protection, audited.protection);
}

// Older files that stored assessments still read; the assessment is ignored and the result equals
// a fresh history.
TEST_F(ScanHistoryFileTest, AFileSavedWithAssessmentsStillReads) {
    auto json = historyJson();
    json["items"][0]["safety"] = auditedItem().safety->toJson();
    put(JsonCoding::dump(json));
    const auto read = ScanHistory::read(file());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->items().size(), 2u);
    EXPECT_EQ(read->items()[0].safety, std::nullopt);
    EXPECT_EQ(*read, history());
}

// A save never swaps a file the reader accepts for one it would refuse.
TEST_F(ScanHistoryFileTest, RefusedSavesKeepThePreviousFile) {
    const auto previous = history();
    previous.write(file());
    const auto before = contentOf(file());

    auto huge = item("/p/huge");
    // At 20,000,000 bytes this one field already fills the whole read limit, so the encoded file
    // must exceed it.
    huge.explanation = std::string(20'000'000, 'x');
    std::vector<StorageItem> tooMany;
    for (int i = 0; i <= 10'000; ++i)
        tooMany.push_back(item("/p/" + std::to_string(i)));
    auto notUTF8 = item("/p/bad");
    // A lone byte 0xE9 is not valid UTF-8, so the title cannot be encoded as JSON.
    notUTF8.title = "caf\xE9";
    auto badRoot = resultWith({item("/p/ok")});
    badRoot.coverage.roots = {"/home/\xFF"};

    // The refusals cover the size limit, the item limit, bad UTF-8 in an item, a root and the key.
    // Each must throw with the previous file unchanged and still readable.
    for (const auto& refused :
         {history({huge}), history(tooMany), history({notUTF8}), ScanHistory(at(1), "folders:", badRoot),
          ScanHistory(at(1), "mac:\xFF", resultWith({}))}) {
        EXPECT_ANY_THROW(refused.write(file()));
        EXPECT_EQ(contentOf(file()), before);
        EXPECT_EQ(ScanHistory::read(file()), previous);
    }
    // Only the saved file remains in the folder, so refused writes leave no temporary files
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Sorvane"), {}), 1);

    // Oversize is reported as file_too_large, while bad text surfaces as JsonError from encoding.
    try {
        history({huge}).write(file());
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
    }
    EXPECT_THROW(history({notUTF8}).write(file()), JsonError);
}

TEST_F(ScanHistoryFileTest, AMeasuredFileFromTheFarFutureStillReadsBack) {
    // Any date a walk keeps must survive the saved scan: one file stamped in the
    // year 2258 must not turn the whole file unreadable.
    const auto folder = dir.makeDir("cache");
    const auto stamped = dir.writeFile("cache/a.bin", "x");
    // Checks a far-future second count and the upper bound dateLimitSeconds, each with the largest
    // nanosecond part.
    for (const std::int64_t seconds : {std::int64_t{9'100'000'000}, dateLimitSeconds}) {
        struct timespec times[2] = {{static_cast<time_t>(seconds), 999'999'999},
                                    {static_cast<time_t>(seconds), 999'999'999}};
        ASSERT_EQ(::utimensat(AT_FDCWD, stamped.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        // This cancellation is never triggered, so the measurement runs to completion.
        ScanCancellation never;
        const auto measurement = FileInspection::measure(folder, never, Date::max());
        ASSERT_TRUE(measurement.modified.has_value());
        ScanResult result;
        result.items = {StorageItem::make({.url = folder,
                                           .kind = StorageKind::caches,
                                           .title = "T",
                                           .explanation = "E",
                                           .rebuild = "R",
                                           .measurement = measurement})};
        // The history date is now, so only the measured modification time in the item carries the
        // extreme value.
        const ScanHistory saved(std::chrono::system_clock::now(), "mac:", result);
        ASSERT_NO_THROW(saved.write(file()));
        EXPECT_TRUE(ScanHistory::read(file()).has_value()) << seconds;
    }
}

// The write goes through a temporary file renamed into place. A throw before the rename leaves the
// old file untouched.
TEST_F(ScanHistoryFileTest, ACrashBeforeTheRenameKeepsThePreviousScan) {
    const auto previous = history();
    previous.write(file());
    struct Crash {};
    AtomicFile::setBeforeRenameForTesting([](const std::string&) { throw Crash{}; });
    EXPECT_THROW(ScanHistory(at(800000000), "mac:", resultWith({item("/new")})).write(file()), Crash);
    EXPECT_EQ(ScanHistory::read(file()), previous);
}

// A regular file where the folder belongs makes creation fail. The platform's not_a_directory code
// reaches the caller as a system_error.
TEST_F(ScanHistoryFileTest, AFileInPlaceOfTheFolderFailsWithThePlatformError) {
    dir.writeFile("Sorvane", "a file");
    try {
        history().write(file());
        FAIL() << "expected an error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::not_a_directory);
    }
}

// --- refresh policy ---

struct RefreshCase {
    const char* name;
    // idle is compared against 120 inclusive; busy and powered are the current state.
    bool enabled, busy, powered;
    double idle;
    // No value means no scan has ever been saved, which counts as due.
    std::optional<Date> lastScan;
    bool expected;
};

// A refresh is due only when the policy is enabled, the app is not busy, power is on and idle is
// at least 120. NaN fails that comparison and infinity passes. The last scan must also be absent,
// at least 21,600 s (six hours times 3,600) before now, or later than now. An age of 21,599 s or
// one tick short is held off, and an age of zero is not due.
TEST(RefreshPolicy, RefreshesOnlyWhenIdleOnPowerAndSixHoursAfterTheLastScan) {
    const Date now = at(800000000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<RefreshCase> cases{
        {"idle 120, never scanned", true, false, true, 120, std::nullopt, true},
        {"idle 119.9", true, false, true, 119.9, std::nullopt, false},
        {"idle not a number", true, false, true, nan, std::nullopt, false},
        {"idle infinite", true, false, true, std::numeric_limits<double>::infinity(), std::nullopt, true},
        {"switched off", false, false, true, 500, std::nullopt, false},
        {"busy", true, true, true, 500, std::nullopt, false},
        {"on battery", true, false, false, 500, std::nullopt, false},
        {"exactly six hours", true, false, true, 500, now - 21'600s, true},
        {"one second younger", true, false, true, 500, now - 21'599s, false},
        {"one tick younger", true, false, true, 500, now - 21'600s + Date::duration(1), false},
        {"long ago", true, false, true, 500, Date::min(), true},
        // The clock stepped back, or the saved date is wrong: due, not held off until then.
        {"from the future", true, false, true, 500, now + 1s, true},
        {"years ahead", true, false, true, 500, now + 24h * 365 * 6, true},
        {"centuries ahead", true, false, true, 500, Date::max(), true},
        {"from the future but busy", true, true, true, 500, now + 1s, false},
        {"just now", true, false, true, 500, now, false},
    };
    // Each failure prints the case name, since many cases differ in one field only.
    for (const auto& c : cases)
        EXPECT_EQ(RefreshPolicy::shouldRefresh(c.enabled, c.busy, c.powered, c.idle, c.lastScan, now),
                  c.expected)
            << c.name;
}

} // namespace
} // namespace sorvane
