#pragma once

#include "Core/model/ScanCoverage.h"
#include "Core/model/StorageItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane {

// What one scan returns; never persisted as a whole.
struct ScanResult {
    std::vector<StorageItem> items;
    std::vector<std::string> notes;
    bool cancelled = false;
    ScanCoverage coverage;
    std::int64_t reusedMeasurements = 0;

    friend bool operator==(const ScanResult&, const ScanResult&) = default;
};

} // namespace sorvane
