#pragma once

#include "Core/base/Date.h"
#include "Core/base/EnumStrings.h"
#include "Core/policy/StorageCapacityObservation.h"

#include <cstdint>
#include <optional>

namespace sorvane::LowSpacePolicy {

// "20 GB" in the texts: decimal bytes.
inline constexpr std::int64_t thresholdBytes = 20'000'000'000;
// A reading older than this no longer describes the volume.
inline constexpr double maximumAgeSeconds = 60;

enum class State { disabled, unknown, sufficient, low };

// Every doubtful reading (absent, negative, inconsistent, stale or from the
// future) is `unknown`, never `low`.
State evaluate(bool enabled, const std::optional<StorageCapacityObservation>& observation, Date now);

} // namespace sorvane::LowSpacePolicy

namespace sorvane {

template <> struct EnumNames<LowSpacePolicy::State> {
    static constexpr std::array<std::string_view, 4> names{"disabled", "unknown", "sufficient", "low"};
};

} // namespace sorvane
