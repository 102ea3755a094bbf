#pragma once

#include "Core/base/Date.h"

#include <cstdint>
#include <optional>

namespace sorvane {

// How one path's sizes changed between the last two recorded scans.
struct StorageGrowthChange {
    Date previousDate;
    Date date;
    std::int64_t allocatedDelta = 0;
    std::int64_t logicalDelta = 0;

    friend bool operator==(const StorageGrowthChange&, const StorageGrowthChange&) = default;

    // Rates need at least a minute between the scans to mean anything.
    static constexpr double minimumRateInterval = 60;

    // Seconds from previousDate to date.
    double interval() const;
    // Bytes per day; nothing over less than a minute or when not finite.
    std::optional<double> allocatedBytesPerDay() const;
    std::optional<double> logicalBytesPerDay() const;
};

} // namespace sorvane
