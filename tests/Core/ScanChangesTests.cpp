/*
 * Exercises ScanChanges, which gathers the paths a change source reports between drains and hands
 * them back as a set, or as nullopt when the interval cannot be trusted. A fake feed shared with a
 * fake source lets each test push batches with flags or an unreadable mark, make start or flush
 * fail, and count batches begun and delivered. The scenario table runs push and drain steps in
 * order on a fresh tracker. Further tests cover the path cap, sources that never run, failed
 * flushes, trackers destroyed while a thread keeps pushing, and a two-thread stress run in which
 * each batch either lands whole in one drain or falls in an untrusted interval.
 */
#include "Core/policy/ScanChanges.h"

#include "support/FakeChangeSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace sorvane {
namespace {

using test::FakeChangeFeed;
using test::FakeChangeSource;
using PathSet = ScanChanges::PathSet;

// Builds distinct paths prefix+0 up to prefix+(count-1); count 3 with prefix /b7/ gives /b7/0,
// /b7/1, /b7/2, which the stress test parses back to batch 7.
std::vector<std::string> numberedPaths(std::size_t count, const std::string& prefix = "/p/") {
    std::vector<std::string> paths;
    paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        paths.push_back(prefix + std::to_string(i));
    return paths;
}

// The feed is shared, so a test can keep pushing into it after ScanChanges has taken ownership of
// the source.
struct Tracker {
    std::shared_ptr<FakeChangeFeed> feed = std::make_shared<FakeChangeFeed>();
    std::unique_ptr<ScanChanges> changes;

    // feed is declared first and so initialised before this body runs, which lets the source be
    // built from it.
    Tracker() { changes = std::make_unique<ScanChanges>(std::make_unique<FakeChangeSource>(feed)); }
};

// One step of a scenario: a batch to push, or a drain with what it must return.
struct Step {
    // Set when the step pushes; for such steps drain is false and expected unused.
    std::optional<ChangeBatch> batch;
    bool drain = false;
    // nullopt here means the drain must report an untrusted interval, which is not the same as an
    // empty set.
    std::optional<PathSet> expected;
};
Step pushBatch(ChangeBatch batch) {
    return {std::move(batch), false, std::nullopt};
}
// One flag value for the whole batch, so each push made here carries exactly one flags entry
// whatever the number of paths.
Step push(std::vector<std::string> paths, std::uint32_t flags = 0) {
    return pushBatch({.paths = std::move(paths), .flags = {flags}, .unreadable = false});
}
Step pushUnreadable(std::vector<std::string> paths) {
    return pushBatch({.paths = std::move(paths), .flags = {0}, .unreadable = true});
}
Step drainsTo(std::optional<PathSet> expected) {
    return {std::nullopt, true, std::move(expected)};
}

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// Each scenario gets a fresh tracker, so a flagged or unreadable batch in one cannot spoil the
// next.
TEST(ScanChanges, Scenarios) {
    const std::vector<Scenario> scenarios = {
        {"paths since the last drain",
         {push({"/a/1", "/a/2"}), push({"/b"}), drainsTo(PathSet{"/a/1", "/a/2", "/b"})}},
        {"the same path many times counts once", {push({"/a", "/a"}), push({"/a"}), drainsTo(PathSet{"/a"})}},
        {"two drains without events: the second is empty, not nothing",
         {push({"/a"}), drainsTo(PathSet{"/a"}), drainsTo(PathSet{})}},
        {"kernel-dropped loses one interval, the next is trusted again",
         {push({"/a"}), push({"/b"}, ChangeFlag::kernelDropped), push({"/c"}), drainsTo(std::nullopt),
          push({"/d"}), drainsTo(PathSet{"/d"})}},
        {"must-scan-subdirectories",
         {push({"/a"}, ChangeFlag::mustScanSubdirectories), drainsTo(std::nullopt)}},
        {"user-dropped", {push({"/a"}, ChangeFlag::userDropped), drainsTo(std::nullopt)}},
        {"identifiers wrapped", {push({"/a"}, ChangeFlag::eventIdentifiersWrapped), drainsTo(std::nullopt)}},
        {"root changed", {push({"/a"}, ChangeFlag::rootChanged), drainsTo(std::nullopt)}},
        {"history-done alone stays trusted",
         {push({"/a"}, ChangeFlag::historyDone), drainsTo(PathSet{"/a"})}},
        {"mount and unmount stay trusted",
         {push({"/a"}, ChangeFlag::mount), push({"/b"}, ChangeFlag::unmount), drainsTo(PathSet{"/a", "/b"})}},
        {"one flagged event among several spoils the batch",
         {pushBatch({.paths = {"/a", "/b"}, .flags = {0, ChangeFlag::kernelDropped}, .unreadable = false}),
          drainsTo(std::nullopt)}},
        {"an unreadable batch is not trusted",
         {pushUnreadable({"/a"}), drainsTo(std::nullopt), drainsTo(PathSet{})}},
        {"an unreadable batch with no paths at all", {pushUnreadable({}), drainsTo(std::nullopt)}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        Tracker tracker;
        for (const Step& step : scenario.steps) {
            if (step.batch) tracker.feed->push(*step.batch);
            if (step.drain) {
                // Compares optionals, so nullopt and an empty PathSet differ; the
                // empty-not-nothing scenario depends on that.
                EXPECT_EQ(tracker.changes->drain(), step.expected);
            }
        }
    }
}

// The cap counts paths as pushed, not distinct paths: two copies of /new overflow it just as two
// different paths do.
TEST(ScanChanges, CapCountsEveryPathOfTheBatch) {
    struct Case {
        const char* name;
        std::vector<std::string> batch;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {"one more path reaches the limit", {"/new"}, true},
        {"two paths pass it", {"/new1", "/new2"}, false},
        {"two equal paths pass it too", {"/new", "/new"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracker tracker;
        // With limit L, L-1 distinct paths plus one new path makes exactly L and stays trusted;
        // plus two makes L+1 and spoils the interval.
        tracker.feed->push(numberedPaths(ScanChanges::changedPathLimit - 1));
        tracker.feed->push(c.batch);
        // ASSERT rather than EXPECT, because the size check dereferences drained.
        std::optional<PathSet> drained = tracker.changes->drain();
        ASSERT_EQ(drained.has_value(), c.trusted);
        if (c.trusted) {
            EXPECT_EQ(drained->size(), ScanChanges::changedPathLimit);
        }
        // The set was emptied either way: the next interval starts clean.
        tracker.feed->push({"/after"});
        EXPECT_EQ(tracker.changes->drain(), PathSet{"/after"});
    }
}

TEST(ScanChanges, WithoutARunningSourceNothingIsEverTrusted) {
    // A null source: active() is false and every drain, not just the first, is nullopt.
    ScanChanges noSource(std::unique_ptr<ChangeSource>{});
    EXPECT_FALSE(noSource.active());
    EXPECT_EQ(noSource.drain(), std::nullopt);
    EXPECT_EQ(noSource.drain(), std::nullopt);

    auto feed = std::make_shared<FakeChangeFeed>();
    // The constructor tries to start the source once; after a failed start the tracker stays
    // inactive and no drain is trusted.
    feed->startSucceeds = false;
    ScanChanges notStarted(std::make_unique<FakeChangeSource>(feed));
    EXPECT_EQ(feed->startCount(), 1);
    EXPECT_FALSE(notStarted.active());
    EXPECT_EQ(notStarted.drain(), std::nullopt);
    EXPECT_EQ(notStarted.drain(), std::nullopt);
}

TEST(ScanChanges, AFlushThatCannotConfirmDeliveryLosesOnlyItsInterval) {
    Tracker tracker;
    EXPECT_TRUE(tracker.changes->active());
    // With flushes failing, the drain cannot confirm delivery and reports nullopt; the next
    // successful flush is trusted again.
    tracker.feed->flushSucceeds = false;
    tracker.feed->push({"/a"});
    EXPECT_EQ(tracker.changes->drain(), std::nullopt);
    tracker.feed->flushSucceeds = true;
    tracker.feed->push({"/b"});
    EXPECT_EQ(tracker.changes->drain(), PathSet{"/b"});
}

// Twenty trackers are built and destroyed on one feed while a thread keeps pushing; the test
// passes by finishing without a crash.
TEST(ScanChanges, NoDeliveryReachesATrackerThatIsGone) {
    auto feed = std::make_shared<FakeChangeFeed>();
    std::atomic<bool> stop = false;
    std::thread pusher([&] {
        // Bounded by both a count and the stop flag, so the pusher ends even if the trackers
        // finish first.
        for (int i = 0; i < 20'000 && !stop; ++i) {
            feed->push({"/busy"});
        }
    });
    for (int i = 0; i < 20; ++i) {
        // Each tracker lives for one loop pass, so its destruction races with the pusher's
        // deliveries.
        ScanChanges changes(std::make_unique<FakeChangeSource>(feed));
        changes.drain();
    }
    stop = true;
    pusher.join();
    feed->push({"/late"}); // no source left: nobody delivers, nothing breaks
}

// Pushes numbered batches from one thread while another drains. Every batch must
// land whole in exactly one drain, unless it was delivered in an interval that
// ended untrusted; flagged and over-the-cap batches never reach a drain.
TEST(ScanChanges, StressEveryPathLandsOnceOrInAnUntrustedInterval) {
    constexpr int batches = 4000;
    Tracker tracker;
    std::vector<std::size_t> sizes(batches);
    std::vector<bool> flagged(batches);
    // The fixed seed keeps the mix repeatable: about 3 in 100 batches flagged, 1 in 100 at half
    // the cap, the rest 1 to 5 paths.
    std::mt19937 random(7);
    for (int b = 0; b < batches; ++b) {
        int roll = static_cast<int>(random() % 100);
        flagged[b] = roll < 3;
        // Two half-cap batches together with any other path exceed the cap, so some intervals end
        // untrusted without any flag.
        sizes[b] = roll == 99 ? ScanChanges::changedPathLimit / 2 : 1 + random() % 5;
    }

    std::thread producer([&] {
        for (int b = 0; b < batches; ++b) {
            std::uint32_t flags = flagged[b] ? ChangeFlag::kernelDropped : 0;
            tracker.feed->push(numberedPaths(sizes[b], "/b" + std::to_string(b) + "/"), flags);
        }
    });

    // A batch finished before a drain starts belongs to an earlier interval; one
    // not yet begun when the drain returns belongs to a later one.
    struct Drain {
        std::uint64_t deliveredBefore;
        std::uint64_t begunAfter;
        std::optional<PathSet> paths;
    };
    std::vector<Drain> drains;
    // deliveredBefore is read before the drain and begun after it, so each drain's window covers
    // every batch that could straddle it.
    auto drainOnce = [&] {
        std::uint64_t before = tracker.feed->delivered();
        std::optional<PathSet> paths = tracker.changes->drain();
        drains.push_back({before, tracker.feed->begun(), std::move(paths)});
    };
    // Drains until the feed reports every batch delivered, then once more after join so the last
    // interval is collected too.
    while (tracker.feed->delivered() < batches)
        drainOnce();
    producer.join();
    drainOnce();

    std::size_t untrusted = 0;
    for (const Drain& drain : drains)
        untrusted += drain.paths ? 0 : 1;
    // The run must produce both kinds of drain, or the checks below would prove nothing about one
    // of them.
    EXPECT_GT(untrusted, 0u);
    EXPECT_LT(untrusted, drains.size());

    // Which drain saw each batch, and how many of its paths.
    std::map<int, std::pair<std::size_t, std::size_t>> seen; // batch -> (drain, count)
    for (std::size_t d = 0; d < drains.size(); ++d) {
        if (!drains[d].paths) continue;
        for (const std::string& path : *drains[d].paths) {
            // Paths look like /b<batch>/<n>; the text from index 2 up to the second slash is the
            // batch, so /b17/3 gives 17.
            int batch = std::stoi(path.substr(2, path.find('/', 1) - 2));
            auto [it, fresh] = seen.try_emplace(batch, d, 0);
            // The drain that first saw a batch must hold all of its paths; a later drain holding
            // one means the batch was split.
            ASSERT_EQ(it->second.first, d) << path << " reached two drains";
            ++it->second.second;
        }
    }
    for (int b = 0; b < batches; ++b) {
        auto it = seen.find(b);
        if (it != seen.end()) {
            EXPECT_FALSE(flagged[b]) << "flagged batch " << b << " was trusted";
            EXPECT_EQ(it->second.second, sizes[b]) << "batch " << b << " arrived in part";
            continue;
        }
        // Lost: some untrusted drain must have closed an interval that may hold it.
        bool explained = false;
        for (std::size_t d = 0; d < drains.size() && !explained; ++d) {
            // Batches are pushed in order from 0, so an index compares with the counters; a lost
            // batch is explained by an untrusted drain whose window runs from the previous drain's
            // deliveredBefore to its own begunAfter.
            std::uint64_t from = d == 0 ? 0 : drains[d - 1].deliveredBefore;
            explained =
                !drains[d].paths && from <= std::uint64_t(b) && std::uint64_t(b) < drains[d].begunAfter;
        }
        EXPECT_TRUE(explained) << "batch " << b << " vanished from a trusted interval";
    }
}

} // namespace
} // namespace sorvane
