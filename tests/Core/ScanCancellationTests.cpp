/*
 * Checks the token a scan polls to stop or pause: checkpoint() counts each call, returns true
 * while the scan may go on and false once it is cancelled, and while running hands a 3000 µs yield
 * to a hook on every 256th call. The hook is a static function pointer swapped with
 * setYieldForTesting, so the yield test first points two globals at its own vector and token, and
 * TearDown puts the default back. The timing tests keep the quickest of five tries, so a busy
 * machine cannot hide a release that waited for a periodic recheck.
 */
#include "Core/base/ScanCancellation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace sorvane {
namespace {

using namespace std::chrono_literals;

// Globals because the yield hook is a plain function with no context; the yield test points them
// at its local vector and token before installing recordYield.
std::vector<std::int64_t>* yieldsAt = nullptr;
ScanCancellation* observed = nullptr;

// Logs the check count at each yield, so the test learns on which checkpoint the yield came, and
// asserts every yield asks for 3000 µs.
void recordYield(std::chrono::microseconds duration) {
    EXPECT_EQ(duration, 3000us);
    yieldsAt->push_back(observed->checks());
}

class ScanCancellationTest : public ::testing::Test {
  protected:
    // Restores the default yield after every test, so a hook that reads a finished test's locals
    // never stays installed.
    void TearDown() override { ScanCancellation::setYieldForTesting(&ScanCancellation::defaultYield); }
};

TEST_F(ScanCancellationTest, FreshTokenGoesOn) {
    ScanCancellation token;
    EXPECT_FALSE(token.isCancelled());
    EXPECT_TRUE(token.checkpoint());
    EXPECT_EQ(token.checks(), 1);
}

TEST_F(ScanCancellationTest, YieldsOnEvery256thCheckpointOnlyWhileRunning) {
    ScanCancellation token;
    std::vector<std::int64_t> yields;
    yieldsAt = &yields;
    observed = &token;
    ScanCancellation::setYieldForTesting(&recordYield);
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(token.checkpoint());
    // 600 checkpoints cross 256 and 512 only; the hook already sees the current call counted, so
    // the yields log as 256 and 512.
    EXPECT_EQ(yields, (std::vector<std::int64_t>{256, 512}));

    token.cancel();
    // The count keeps rising while cancelled, from 600 to 900, but no yield happens, even at 768.
    for (int i = 0; i < 300; ++i)
        EXPECT_FALSE(token.checkpoint()); // passes 768 while stopped
    EXPECT_EQ(yields.size(), 2u);
    EXPECT_EQ(token.checks(), 900);
}

TEST_F(ScanCancellationTest, StopIsFinalEvenWhenPausedAfterwards) {
    // Holding would cost a recheck (0.25 s) every time; the quickest of five
    // tries shows whether it did, however busy the machine.
    auto quickest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        ScanCancellation token;
        token.cancel();
        EXPECT_TRUE(token.isCancelled());
        EXPECT_FALSE(token.checkpoint());
        token.setPaused(true);
        const auto start = std::chrono::steady_clock::now();
        // Cancel came first, so the pause set afterwards must not make this checkpoint wait.
        EXPECT_FALSE(token.checkpoint());
        quickest = std::min(quickest, std::chrono::steady_clock::now() - start);
    }
    EXPECT_LT(quickest, 100ms);
}

TEST_F(ScanCancellationTest, PausedCheckpointWaitsForResumeOrStop) {
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resumed" : "stopped");
        // A release that waited for the periodic recheck would come some 0.2 s
        // late every time; the quickest of five releases shows whether it did.
        auto quickest = std::chrono::steady_clock::duration::max();
        for (int i = 0; i < 5; ++i) {
            ScanCancellation token;
            token.setPaused(true);
            std::atomic<bool> returned{false};
            // Runs the checkpoint on another thread because a paused checkpoint blocks its caller.
            auto waiting = std::async(std::launch::async, [&] {
                const bool result = token.checkpoint();
                returned = true;
                return result;
            });
            // 50 ms lets the worker reach checkpoint and block; returned still false shows it is
            // waiting rather than finished.
            std::this_thread::sleep_for(50ms);
            EXPECT_FALSE(returned.load());
            const auto released = std::chrono::steady_clock::now();
            if (resume)
                token.setPaused(false);
            else
                token.cancel();
            // The 30 s bound only keeps a hung checkpoint from stalling the suite; the latency
            // check is the quickest-of-five below.
            ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
            quickest = std::min(quickest, std::chrono::steady_clock::now() - released);
            // Resume releases with true, cancel with false; either way the blocked call counts as
            // one check.
            EXPECT_EQ(waiting.get(), resume);
            EXPECT_EQ(token.checks(), 1);
        }
        EXPECT_LT(quickest, 100ms);
    }
}

} // namespace
} // namespace sorvane
