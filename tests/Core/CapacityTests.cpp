/*
 * Tests the low-space judgement and the volume reading that feeds it. LowSpacePolicy::evaluate
 * takes an on/off switch, an optional StorageCapacityObservation and the current time, and returns
 * one of four states. The table of cases walks the threshold, inconsistent sizes and the age of
 * the reading. VolumeCapacity::read is checked on a real temporary folder, and its reading is then
 * passed through evaluate.
 */
#include "Core/platform/VolumeCapacity.h"
#include "Core/policy/LowSpacePolicy.h"
#include "Core/policy/StorageCapacityObservation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <limits>

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using State = LowSpacePolicy::State;

// dateFromReferenceSeconds gives an optional-like result that is dereferenced without a check, so
// callers here pass only values it accepts.
Date at(double referenceSeconds) {
    return *dateFromReferenceSeconds(referenceSeconds);
}

// Twenty gigabytes in decimal bytes, checked against thresholdBytes at the end of the test; total
// is the size of a 500 GB volume.
constexpr std::int64_t threshold = 20'000'000'000;
constexpr std::int64_t total = 500'000'000'000;

struct PolicyCase {
    const char* name;
    bool enabled;
    std::optional<StorageCapacityObservation> observation;
    State expected;
};

// When switched off, the state is disabled whatever the reading. It is unknown with no reading, or
// when available is negative, available exceeds total, total is zero or less, or the date is more
// than 60 seconds old or after now. Otherwise below the threshold is low, and at or above it is
// sufficient.
TEST(LowSpacePolicy, JudgesOnlyFreshConsistentReadingsAgainstTwentyGigabytes) {
    const Date now = at(800000000);
    // The defaults give a fresh reading of a 500 GB volume taken exactly at now.
    auto reading = [&](std::int64_t available, std::int64_t size = total, Date date = at(800000000)) {
        return StorageCapacityObservation{available, size, date};
    };
    // The age limit includes 60 seconds exactly, so one Date::duration tick more is already
    // unknown, and so is a reading dated one second after now.
    const std::vector<PolicyCase> cases{
        {"switched off, no reading", false, std::nullopt, State::disabled},
        {"switched off, low reading", false, reading(1), State::disabled},
        {"switched off, bad reading", false, reading(-1), State::disabled},
        {"no reading", true, std::nullopt, State::unknown},
        {"at the threshold", true, reading(threshold), State::sufficient},
        {"one byte below", true, reading(threshold - 1), State::low},
        {"one byte above", true, reading(threshold + 1), State::sufficient},
        {"empty volume full", true, reading(0), State::low},
        {"negative available", true, reading(-1), State::unknown},
        {"available equals total", true, reading(total, total), State::sufficient},
        {"available above total", true, reading(total + 1, total), State::unknown},
        {"total zero", true, reading(0, 0), State::unknown},
        {"total negative", true, reading(0, -1), State::unknown},
        {"60 seconds old", true, reading(1, total, now - 60s), State::low},
        {"a tick over 60 seconds", true, reading(1, total, now - 60s - Date::duration(1)), State::unknown},
        {"61 seconds old", true, reading(1, total, now - 61s), State::unknown},
        {"1 second ahead", true, reading(1, total, now + 1s), State::unknown},
        {"centuries old", true, reading(1, total, Date::min()), State::unknown},
    };
    // States are compared by raw value so a failure prints readable names.
    for (const auto& c : cases)
        EXPECT_EQ(rawValue(LowSpacePolicy::evaluate(c.enabled, c.observation, now)), rawValue(c.expected))
            << c.name;
    EXPECT_EQ(LowSpacePolicy::thresholdBytes, threshold);
}

// Pins the count of states, their order and their raw strings, so reordering or renaming them
// makes this test fail.
TEST(LowSpacePolicy, StatesKeepTheirOrder) {
    const auto states = allCases<State>();
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(rawValue(states[0]), "disabled");
    EXPECT_EQ(rawValue(states[1]), "unknown");
    EXPECT_EQ(rawValue(states[2]), "sufficient");
    EXPECT_EQ(rawValue(states[3]), "low");
}

// Reads the volume holding a fresh temporary folder. The available bytes lie between zero and the
// total, and whether the volume is local has a value.
TEST(VolumeCapacity, ReadsAConsistentCapacityOfARealFolder) {
    test::TempDir dir;
    const auto reading = VolumeCapacity::read(dir.path());
    ASSERT_TRUE(reading);
    EXPECT_GT(reading->totalBytes, 0);
    EXPECT_GE(reading->availableBytes, 0);
    EXPECT_LE(reading->availableBytes, reading->totalBytes);
    EXPECT_TRUE(reading->isLocal.has_value());
    // A fresh reading is judged, never unknown.
    const Date now = std::chrono::system_clock::now();
    const auto state = LowSpacePolicy::evaluate(
        true, StorageCapacityObservation{reading->availableBytes, reading->totalBytes, now}, now);
    EXPECT_TRUE(state == State::low || state == State::sufficient);
}

// read gives nullopt both for a path that does not exist and for a path that names a file.
TEST(VolumeCapacity, NothingForAMissingFolderOrAFile) {
    test::TempDir dir;
    EXPECT_EQ(VolumeCapacity::read(dir / "missing"), std::nullopt);
    EXPECT_EQ(VolumeCapacity::read(dir.writeFile("file", "x")), std::nullopt);
}

} // namespace
} // namespace sorvane
