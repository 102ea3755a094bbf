#include "Core/base/ScanCancellation.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace sorvane {
namespace {

using namespace std::chrono_literals;

std::vector<std::int64_t>* yieldsAt = nullptr;
ScanCancellation* observed = nullptr;

void recordYield(std::chrono::microseconds duration) {
    EXPECT_EQ(duration, 3000us);
    yieldsAt->push_back(observed->checks());
}

class ScanCancellationTest : public ::testing::Test {
  protected:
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
    EXPECT_EQ(yields, (std::vector<std::int64_t>{256, 512}));

    token.cancel();
    for (int i = 0; i < 300; ++i)
        EXPECT_FALSE(token.checkpoint()); // passes 768 while stopped
    EXPECT_EQ(yields.size(), 2u);
    EXPECT_EQ(token.checks(), 900);
}

TEST_F(ScanCancellationTest, StopIsFinalEvenWhenPausedAfterwards) {
    ScanCancellation token;
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_FALSE(token.checkpoint());
    token.setPaused(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(token.checkpoint());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
}

TEST_F(ScanCancellationTest, PausedCheckpointWaitsForResumeOrStop) {
    for (const bool resume : {true, false}) {
        ScanCancellation token;
        token.setPaused(true);
        std::atomic<bool> returned{false};
        auto waiting = std::async(std::launch::async, [&] {
            const bool result = token.checkpoint();
            returned = true;
            return result;
        });
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(returned.load());
        const auto released = std::chrono::steady_clock::now();
        if (resume)
            token.setPaused(false);
        else
            token.cancel();
        ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
        EXPECT_EQ(waiting.get(), resume);
        EXPECT_LT(std::chrono::steady_clock::now() - released, 250ms);
        EXPECT_EQ(token.checks(), 1);
    }
}

} // namespace
} // namespace sorvane
