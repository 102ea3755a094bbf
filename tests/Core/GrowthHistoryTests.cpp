// The size history, in order: recording a scan (what is sampled, what refuses,
// the twelve kept); the validation rules; changes between the last two
// snapshots and their rates; then the file: round trip, damage, limits, links
// and a crash before the rename.

#include "Core/base/JsonCoding.h"
#include "Core/files/AtomicFile.h"
#include "Core/history/StorageGrowthHistory.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

namespace sorvane {
namespace {

using test::TempDir;
using namespace std::chrono_literals;
using History = StorageGrowthHistory;
using HistoryError = StorageGrowthHistory::HistoryError;

Date at(double referenceSeconds) {
    return *dateFromReferenceSeconds(referenceSeconds);
}
// Every date in these tests is an offset from this one base date.
const Date t0 = at(800000000);

using test::contentOf;
using test::modeOf;

// Builds a one-item scan entry whose measurement varies only in allocated size, logical size and
// completeness; the remaining measurement fields stay fixed so they never decide an outcome.
StorageItem item(std::string path, std::int64_t allocated, std::int64_t logical,
                 StorageKind kind = StorageKind::caches, bool complete = true) {
    Measurement measurement{allocated, logical, 1, std::nullopt, "", complete};
    return StorageItem::make({.url = path,
                              .kind = kind,
                              .title = "t",
                              .explanation = "e",
                              .rebuild = "r",
                              .measurement = measurement});
}

// A nonzero skipped count is what later marks a snapshot as having coverage gaps: two skipped
// locations set hasCoverageGaps, and the default zero leaves it false.
ScanResult result(std::vector<StorageItem> items, std::int64_t skipped = 0) {
    ScanResult scan;
    scan.items = std::move(items);
    scan.coverage.skippedLocations = skipped;
    return scan;
}

// Runs the action and returns the case of the HistoryError it throws. If nothing is thrown, the
// test is failed here and tooLarge is returned only so the function has a value; the test still
// fails even when tooLarge was the expected case.
HistoryError::Case caseOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HistoryError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "expected a HistoryError";
    return HistoryError::Case::tooLarge;
}

// --- recording ---

TEST(GrowthRecord, SamplesOnlyCompleteItemsInResultOrder) {
    History history;
    EXPECT_EQ(history.version, 1);
    // /a is incomplete, so it is left out. /c is kept although its sizes are zero. The samples
    // keep the result's order (/b before /c) rather than being sorted.
    ASSERT_TRUE(history.record(result({item("/b", 10, 9), item("/a", 5, 4, StorageKind::builds, false),
                                       item("/c", 0, 0, StorageKind::review)},
                                      2),
                               "mac:", t0));
    ASSERT_EQ(history.snapshots.size(), 1u);
    const auto& snapshot = history.snapshots[0];
    EXPECT_EQ(snapshot.date, t0);
    EXPECT_EQ(snapshot.configurationKey, "mac:");
    EXPECT_TRUE(snapshot.hasCoverageGaps);
    EXPECT_EQ(snapshot.samples, (std::vector<History::Sample>{{"/b", StorageKind::caches, 10, 9},
                                                              {"/c", StorageKind::review, 0, 0}}));
    // An empty scan with no skipped locations is still recorded, with no coverage gaps.
    ASSERT_TRUE(history.record(result({}), "mac:", t0 + 1s));
    EXPECT_FALSE(history.snapshots[1].hasCoverageGaps);
}

TEST(GrowthRecord, StoppedOrBudgetLimitedScansAreNotRecorded) {
    History history;
    ASSERT_TRUE(history.record(result({item("/a", 1, 1)}), "mac:", t0));
    const auto before = history;
    auto stopped = result({item("/a", 2, 2)});
    stopped.cancelled = true;
    auto limited = result({item("/a", 2, 2)});
    limited.coverage.limited = true;
    // A cancelled or limited scan makes record return false without throwing, and the history
    // stays as it was.
    EXPECT_FALSE(history.record(stopped, "mac:", t0 + 1h));
    EXPECT_FALSE(history.record(limited, "mac:", t0 + 1h));
    // Not recorded, so its date is no reason to fail either.
    EXPECT_FALSE(history.record(limited, "mac:", t0 - 1h));
    EXPECT_EQ(history, before);
}

TEST(GrowthRecord, BrokenRulesFailAndLeaveTheHistoryUnchanged) {
    History history;
    ASSERT_TRUE(history.record(result({item("/a", 1, 1)}), "mac:", t0));
    const auto before = history;

    // Only the first ten items are complete, yet the scan is refused: the item limit counts every
    // item in the result, not just the sampled ones.
    std::vector<StorageItem> many;
    for (int i = 0; i < 5001; ++i)
        many.push_back(item("/p/" + std::to_string(i), 1, 1, StorageKind::caches, i < 10));
    auto negative = item("/n", 1, 1);
    negative.measurement.bytes = -1;
    auto relative = item("/r", 1, 1);
    relative.url = "r";
    auto uncanonical = item("/u", 1, 1);
    uncanonical.url = "/u/../v";
    auto notUTF8 = item("/x", 1, 1);
    notUTF8.url = "/\xFF";

    // Each case must throw invalid and leave the earlier single snapshot untouched. Duplicate
    // paths are refused even when one of the two copies is incomplete and would not be sampled. A
    // date equal to the last snapshot's date is refused too.
    const std::vector<std::tuple<const char*, ScanResult, std::string, Date>> cases{
        {"5001 items, few complete", result(many), "mac:", t0 + 1h},
        {"duplicate paths", result({item("/d", 1, 1), item("/d", 2, 2, StorageKind::builds, false)}),
         "mac:", t0 + 1h},
        {"same date", result({}), "mac:", t0},
        {"empty key", result({}), "", t0 + 1h},
        {"key not UTF-8", result({}), "mac:\xFF", t0 + 1h},
        {"negative size", result({negative}), "mac:", t0 + 1h},
        {"relative path", result({relative}), "mac:", t0 + 1h},
        {"path not canonical", result({uncanonical}), "mac:", t0 + 1h},
        {"path not UTF-8", result({notUTF8}), "mac:", t0 + 1h},
    };
    for (const auto& [name, scan, key, date] : cases) {
        EXPECT_EQ(caseOf([&] { history.record(scan, key, date); }), HistoryError::Case::invalid) << name;
        EXPECT_EQ(history, before) << name;
    }
    // An incomplete item with a bad path is not sampled, so it breaks nothing.
    auto incomplete = uncanonical;
    incomplete.measurement.complete = false;
    EXPECT_TRUE(history.record(result({incomplete}), "mac:", t0 + 1h));
}

TEST(GrowthRecord, AClockThatSteppedBackDropsTheSnapshotsDatedAfterTheNewOne) {
    History history;
    // This builds snapshots at t0, t0+1h and t0+2h, with /a at 0, 10 and 20 bytes.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(history.record(result({item("/a", 10 * i, 10 * i)}), "mac:", t0 + i * 1h));
    const auto before = history;

    struct Case {
        const char* name;
        Date date;
        std::string key;
        std::vector<Date> dates; // empty: refused, the history unchanged
    };
    // A date of t0+90min drops only the t0+2h snapshot and appends the new one. A date before t0
    // drops all three. A date equal to any kept snapshot's date is refused. A bad key is refused
    // before anything is dropped.
    const Case cases[] = {
        {"back between two snapshots", t0 + 90min, "mac:", {t0, t0 + 1h, t0 + 90min}},
        {"back before the first", t0 - 1s, "mac:", {t0 - 1s}},
        {"back to an earlier snapshot's date", t0 + 1h, "mac:", {}},
        {"the last snapshot's date", t0 + 2h, "mac:", {}},
        {"back, but with a broken key", t0 + 90min, "", {}},
    };
    for (const auto& c : cases) {
        // Each case works on a fresh copy, so one case's result never feeds into the next. A throw
        // leaves dates empty, which is what the refused cases expect.
        auto stepped = before;
        std::vector<Date> dates;
        try {
            EXPECT_TRUE(stepped.record(result({item("/a", 5, 5)}), c.key, c.date)) << c.name;
            for (const auto& snapshot : stepped.snapshots)
                dates.push_back(snapshot.date);
        } catch (const HistoryError& error) {
            EXPECT_EQ(error.errorCase(), HistoryError::Case::invalid) << c.name;
            EXPECT_EQ(stepped, before) << c.name;
        }
        EXPECT_EQ(dates, c.dates) << c.name;
    }

    // Changes then compare the newest kept snapshot with the new one.
    ASSERT_TRUE(history.record(result({item("/a", 5, 5)}), "mac:", t0 + 90min));
    // The newest kept snapshot is now t0+1h, where /a was 10; the new value is 5, so both deltas
    // are -5 over 30 minutes.
    EXPECT_EQ(history.changes().at("/a"), (StorageGrowthChange{t0 + 1h, t0 + 90min, -5, -5}));
}

// Limits are counted in user-perceived characters, so é written as e plus a combining accent
// counts once even though it takes three bytes.
TEST(GrowthRecord, LimitsCountCharactersNotBytes) {
    const std::string e = "\xC3\xA9";       // é: one character, two bytes
    const std::string eAcute = "e\xCC\x81"; // e + combining acute: one character, three bytes
    auto repeat = [](const std::string& text, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i)
            out += text;
        return out;
    };
    // Paths may be 4096 characters including the leading slash, and keys may be 32768 characters.
    // The multi-byte cases reach up to 12286 path bytes and about 98000 key bytes, yet are judged
    // by their character counts.
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"mac:", "/" + std::string(4095, 'a'), true},
        {"mac:", "/" + std::string(4096, 'a'), false},
        {"mac:", "/" + repeat(e, 4095), true},
        {"mac:", "/" + repeat(eAcute, 4095), true},
        {"mac:", "/" + repeat(eAcute, 4096), false},
        {std::string(32'768, 'k'), "/a", true},
        {std::string(32'769, 'k'), "/a", false},
        {repeat(eAcute, 32'768), "/a", true},
        {repeat(e, 32'769), "/a", false},
    };
    for (const auto& [key, path, accepted] : cases) {
        History history;
        bool recorded = false;
        try {
            // An over-long input may either throw or return false; both leave recorded false, so
            // the test does not depend on which one happens.
            recorded = history.record(result({item(path, 1, 1)}), key, t0);
        } catch (const HistoryError&) {
        }
        EXPECT_EQ(recorded, accepted) << key.size() << " key bytes, " << path.size() << " path bytes";
    }
}

TEST(GrowthRecord, KeepsTheNewestTwelveSnapshots) {
    History history;
    // Thirteen records at hourly steps. The oldest one, at t0, is dropped when the thirteenth
    // arrives.
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(history.record(result({item("/a", i, i)}), "mac:", t0 + i * 1h));
    ASSERT_EQ(history.snapshots.size(), 12u);
    EXPECT_EQ(history.snapshots.front().date, t0 + 1h);
    EXPECT_EQ(history.snapshots.back().date, t0 + 12h);
}

TEST(GrowthRecord, AnInvalidHistoryRefusesToRecord) {
    History history;
    // Writing snapshots directly bypasses record's checks, so this history can hold a path that
    // only some path profiles accept.
    history.snapshots.push_back({t0, "mac:", false, {{"/tmp/a", StorageKind::caches, 1, 1}}});
    // /tmp/a is canonical on Linux, but not where /tmp is an alias of /private/tmp.
    auto onLinux = history;
    // record checks the whole existing history as well as the new scan, using the profile it is
    // given.
    EXPECT_TRUE(onLinux.record(result({}), "mac:", t0 + 1h, PathProfile::linuxProfile()));
    const auto before = history;
    EXPECT_EQ(caseOf([&] { history.record(result({}), "mac:", t0 + 1h, PathProfile::macOSProfile()); }),
              HistoryError::Case::invalid);
    EXPECT_EQ(history, before);
}

TEST(GrowthValidation, EachRuleBreaksTheWholeHistory) {
    // This is a valid two-snapshot history whose one change (/a from 10 to 20) proves that an
    // empty changes() below comes from the break and not from the setup.
    auto valid = [] {
        History history;
        history.snapshots = {{t0, "mac:", false, {{"/a", StorageKind::caches, 10, 10}}},
                             {t0 + 1h, "mac:", false, {{"/a", StorageKind::caches, 20, 20}}}};
        return history;
    };
    ASSERT_EQ(valid().changes().size(), 1u);
    const std::vector<std::pair<const char*, std::function<void(History&)>>> breaks{
        {"version 2", [](History& h) { h.version = 2; }},
        {"13 snapshots",
         [](History& h) {
             h.snapshots.clear();
             for (int i = 0; i < 13; ++i)
                 h.snapshots.push_back({t0 + i * 1s, "mac:", false, {}});
         }},
        {"equal dates", [](History& h) { h.snapshots[1].date = t0; }},
        {"empty key", [](History& h) { h.snapshots[0].configurationKey = ""; }},
        {"5001 samples",
         [](History& h) {
             // Adding 5000 samples to the existing one gives a snapshot of 5001 samples.
             for (int i = 0; i < 5000; ++i)
                 h.snapshots[0].samples.push_back({"/s/" + std::to_string(i), StorageKind::caches, 0, 0});
         }},
        {"duplicate path", [](History& h) { h.snapshots[1].samples.push_back(h.snapshots[1].samples[0]); }},
        {"no leading slash", [](History& h) { h.snapshots[0].samples[0].path = "a"; }},
        {"trailing slash", [](History& h) { h.snapshots[0].samples[0].path = "/a/"; }},
        {"dot component", [](History& h) { h.snapshots[0].samples[0].path = "/x/./a"; }},
        {"negative logical", [](History& h) { h.snapshots[0].samples[0].logicalBytes = -1; }},
    };
    TempDir dir;
    for (const auto& [name, change] : breaks) {
        auto history = valid();
        change(history);
        // An invalid history yields no changes instead of throwing. Writing it throws invalid
        // before any file is created.
        EXPECT_TRUE(history.changes().empty()) << name;
        EXPECT_EQ(caseOf([&] { history.write(dir / "scan-growth.json"); }), HistoryError::Case::invalid)
            << name;
        EXPECT_FALSE(std::filesystem::exists(dir / "scan-growth.json")) << name;
    }
}

// --- changes and rates ---

TEST(GrowthChanges, ComparesOnlyTheLastTwoSnapshotsOfOneKey) {
    History history;
    // /kind changes kind, /gone disappears and /new appears. None of these compare, so only /same
    // and /shrunk produce changes.
    ASSERT_TRUE(history.record(
        result({item("/same", 100, 90), item("/kind", 5, 5), item("/gone", 1, 1), item("/shrunk", 500, 400)}),
        "k", t0));
    ASSERT_TRUE(history.record(result({item("/same", 100, 90), item("/kind", 9, 9, StorageKind::builds),
                                       item("/new", 7, 7), item("/shrunk", 200, 100)}),
                               "k", t0 + 2h));
    const auto changes = history.changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes.at("/same"), (StorageGrowthChange{t0, t0 + 2h, 0, 0}));
    // /shrunk goes from 500 to 200 allocated bytes and from 400 to 100 logical bytes, so both
    // deltas are -300.
    EXPECT_EQ(changes.at("/shrunk"), (StorageGrowthChange{t0, t0 + 2h, -300, -300}));

    // A different key in between: nothing, although older snapshots share the new key.
    ASSERT_TRUE(history.record(result({item("/same", 1, 1)}), "other", t0 + 3h));
    ASSERT_TRUE(history.record(result({item("/same", 2, 2)}), "k", t0 + 4h));
    EXPECT_TRUE(history.changes().empty());

    // A single snapshot has nothing to compare against.
    History single;
    ASSERT_TRUE(single.record(result({item("/same", 1, 1)}), "k", t0));
    EXPECT_TRUE(single.changes().empty());
}

TEST(GrowthRates, PerDayOverTheDocumentedIntervals) {
    struct Case {
        std::chrono::nanoseconds interval;
        std::int64_t delta;
        std::optional<double> perDay;
    };
    // The per-day rate is delta × 86400 / interval in seconds, and any interval under 60 seconds
    // gives no rate. For example, 60s with 1000 bytes gives 1000 × 1440 = 1,440,000; 1h with -500
    // gives -500 × 24 = -12,000; 7 days with 7000 gives 1000. Zero and negative intervals give no
    // rate.
    const std::vector<Case> cases{
        {59s, 1000, std::nullopt},
        {60s - 1ns, 1000, std::nullopt},
        {60s, 1000, 1'440'000.0},
        {1h, -500, -12'000.0},
        {24h, 86'400, 86'400.0},
        {7 * 24h, 7'000, 1'000.0},
        {24h, 0, 0.0},
        {0s, 1000, std::nullopt},
        {-1h, 1000, std::nullopt},
        {24h, std::numeric_limits<std::int64_t>::max(),
         static_cast<double>(std::numeric_limits<std::int64_t>::max())},
    };
    for (const auto& c : cases) {
        // Logical bytes use the negated delta, so each rate is checked with both signs. Negating
        // int64 max cannot overflow.
        const StorageGrowthChange change{t0, t0 + c.interval, c.delta, -c.delta};
        // interval() is in seconds, as a double.
        EXPECT_DOUBLE_EQ(change.interval(), std::chrono::duration<double>(c.interval).count());
        EXPECT_EQ(change.allocatedBytesPerDay(), c.perDay) << c.interval.count();
        if (c.perDay) {
            ASSERT_TRUE(change.logicalBytesPerDay());
            EXPECT_DOUBLE_EQ(*change.logicalBytesPerDay(), -*c.perDay);
        } else {
            EXPECT_EQ(change.logicalBytesPerDay(), std::nullopt);
        }
    }
    // Dates centuries apart still give a finite interval.
    const StorageGrowthChange far{Date::min(), Date::max(), 1, 1};
    EXPECT_GT(far.interval(), 1e10);
    EXPECT_TRUE(far.allocatedBytesPerDay());
}

// --- files ---

class GrowthFileTest : public ::testing::Test {
  protected:
    // The rename hook is global; clearing it here stops the crash test's hook from reaching later
    // tests.
    void TearDown() override { AtomicFile::setBeforeRenameForTesting(nullptr); }
    static History sample() {
        History history;
        // Two snapshots 90 seconds apart under the same key, so they compare. The first has a
        // skipped location, which gives it coverage gaps.
        EXPECT_TRUE(history.record(result({item("/a", 4096, 100), item("/b", 0, 0, StorageKind::review)}, 1),
                                   "folders:2:/a", t0));
        EXPECT_TRUE(history.record(result({item("/a", 8192, 300)}), "folders:2:/a", t0 + 90s));
        return history;
    }
    std::string file() const { return dir / "Sorvane/scan-growth.json"; }
    std::string put(const std::string& content) const {
        return dir.writeFile("Sorvane/scan-growth.json", content);
    }
    TempDir dir;
};

TEST_F(GrowthFileTest, RoundTripsThroughANewFolderWith0700And0600) {
    const auto target = dir / "deep/er/scan-growth.json";
    const auto history = sample();
    // The write has to create both missing folders on its own.
    history.write(target);
    EXPECT_EQ(modeOf(dir / "deep"), 0700u);
    EXPECT_EQ(modeOf(dir / "deep/er"), 0700u);
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(History::read(target), history);
    const auto json = Json::parse(contentOf(target));
    // Sample 1 of snapshot 0 is /b, and its kind is stored as a name rather than a number.
    EXPECT_EQ(json["snapshots"][0]["samples"][1]["kind"], "review");
    EXPECT_EQ(json["snapshots"][0]["hasCoverageGaps"], true);
}

TEST_F(GrowthFileTest, AMissingFileIsNoHistory) {
    EXPECT_EQ(History::read(file()), std::nullopt);
    dir.writeFile("plain", "x");
    // A path whose parent is a plain file is treated as a missing history, not as an error.
    EXPECT_EQ(History::read(dir / "plain/scan-growth.json"), std::nullopt);
}

TEST_F(GrowthFileTest, DamagedFilesFailAndStayOnDisk) {
    // Each case edits a copy of a good encoding, so it breaks one thing only.
    const auto good = sample().toJson();
    auto with = [&](auto change) {
        auto json = good;
        change(json);
        return json.dump();
    };
    const std::string text = good.dump();
    // Rule breaks and unreadable files are `invalid`; what does not decode is the decoder's error.
    const std::vector<std::tuple<const char*, std::string, bool>> cases{
        {"empty", "", true},
        {"version 2", with([](Json& j) { j["version"] = 2; }), true},
        {"dates out of order", with([](Json& j) { j["snapshots"][1]["date"] = 800000000; }), true},
        {"{}", "{}", false},
        {"truncated", text.substr(0, text.size() - 3), false},
        {"version as text", with([](Json& j) { j["version"] = "1"; }), false},
        {"gaps as number", with([](Json& j) { j["snapshots"][0]["hasCoverageGaps"] = 1; }), false},
        {"bytes as fraction", with([](Json& j) { j["snapshots"][0]["samples"][0]["allocatedBytes"] = 1.5; }),
         false},
        {"unknown kind", with([](Json& j) { j["snapshots"][0]["samples"][0]["kind"] = "junk"; }), false},
        {"no samples", with([](Json& j) { j["snapshots"][0].erase("samples"); }), false},
    };
    for (const auto& [name, content, invalid] : cases) {
        put(content);
        if (invalid) {
            EXPECT_EQ(caseOf([&] { History::read(file()); }), HistoryError::Case::invalid) << name;
        } else {
            EXPECT_THROW(History::read(file()), JsonError) << name;
        }
        // A failed read never removes or rewrites the file.
        EXPECT_EQ(contentOf(file()), content) << name;
    }
}

TEST_F(GrowthFileTest, SpecialOrOversizedFilesAreInvalid) {
    const auto real = dir.writeFile("real.json", sample().toJson().dump());
    ASSERT_TRUE(History::read(real));
    // A link to a readable history is still refused, as is a FIFO below. Neither is followed or
    // opened as the history.
    dir.symlink(real, "Sorvane/scan-growth.json");
    EXPECT_EQ(caseOf([&] { History::read(file()); }), HistoryError::Case::invalid);
    std::filesystem::remove(file());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    EXPECT_EQ(caseOf([&] { History::read(file()); }), HistoryError::Case::invalid);
    std::filesystem::remove(file());

    auto json = sample().toJson();
    // The key is added first with an empty value, so the measured size already includes the key
    // and its quotes. The spaces then bring the dump to exactly 20,000,001 bytes.
    json["padding"] = "";
    json["padding"] = std::string(20'000'001 - json.dump().size(), ' ');
    put(json.dump());
    EXPECT_EQ(caseOf([&] { History::read(file()); }), HistoryError::Case::invalid);
}

TEST_F(GrowthFileTest, TheTwelveNewestSnapshotsReachTheFile) {
    History history;
    // This is the same as the in-memory cap: of thirteen records one minute apart, only the twelve
    // newest reach the file.
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(history.record(result({item("/a", i, i)}), "mac:", t0 + i * 1min));
    history.write(file());
    const auto read = History::read(file());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->snapshots.size(), 12u);
    // The oldest surviving snapshot is the one recorded with i = 1.
    EXPECT_EQ(read->snapshots.front().samples[0].allocatedBytes, 1);
}

TEST_F(GrowthFileTest, TooLargeKeepsThePreviousFile) {
    const auto previous = sample();
    previous.write(file());
    const auto before = contentOf(file());
    History big;
    // Five snapshots of 5000 samples each, with paths of over 1000 characters, come to well over
    // 25 MB when encoded, so the write must fail with tooLarge.
    const std::string stem = "/" + std::string(1000, 'p') + "/";
    for (int s = 0; s < 5; ++s) {
        History::Snapshot snapshot{t0 + s * 1h, "mac:", false, {}};
        for (int i = 0; i < 5000; ++i)
            snapshot.samples.push_back({stem + std::to_string(i), StorageKind::caches, 1, 1});
        big.snapshots.push_back(std::move(snapshot));
    }
    EXPECT_EQ(caseOf([&] { big.write(file()); }), HistoryError::Case::tooLarge);
    EXPECT_EQ(contentOf(file()), before);
    // Only the previous file remains in the folder, so no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Sorvane"), {}), 1);
}

TEST_F(GrowthFileTest, NeverWritesThroughALinkOrAnUnsafeFolder) {
    const auto elsewhere = dir.writeFile("elsewhere.json", "not ours");
    dir.symlink(elsewhere, "Sorvane/scan-growth.json");
    // A link at the target path is refused. The link's destination keeps its content, and the link
    // itself stays in place.
    EXPECT_EQ(caseOf([&] { sample().write(file()); }), HistoryError::Case::invalid);
    EXPECT_EQ(contentOf(elsewhere), "not ours");
    EXPECT_TRUE(std::filesystem::is_symlink(file()));

    // The nearest existing ancestor is a link: refused before any folder is made.
    const auto real = dir.makeDir("real");
    dir.symlink(real, "link");
    EXPECT_EQ(caseOf([&] { sample().write(dir / "link/new/scan-growth.json"); }),
              HistoryError::Case::invalid);
    // The refusal comes before any folder is created inside the link's destination.
    EXPECT_FALSE(std::filesystem::exists(real + "/new"));
    // The same below an existing link further up.
    EXPECT_EQ(caseOf([&] { sample().write(dir / "link/scan-growth.json"); }), HistoryError::Case::invalid);
    EXPECT_FALSE(std::filesystem::exists(real + "/scan-growth.json"));
}

TEST_F(GrowthFileTest, ACrashBeforeTheRenameKeepsThePreviousHistory) {
    const auto previous = sample();
    previous.write(file());
    auto next = previous;
    // next adds a third snapshot, so a read that returned it would differ from previous.
    ASSERT_TRUE(next.record(result({item("/a", 1, 1)}), "folders:2:/a", t0 + 1h));
    struct Crash {};
    // The hook runs just before the rename and throws, which stands in for a crash at that moment.
    AtomicFile::setBeforeRenameForTesting([](const std::string&) { throw Crash{}; });
    EXPECT_THROW(next.write(file()), Crash);
    // The file still decodes to the previous history, so the half-done write never replaced it.
    EXPECT_EQ(History::read(file()), previous);
}

} // namespace
} // namespace sorvane
