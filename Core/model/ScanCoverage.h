#pragma once

#include "Core/base/JsonFwd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane {

// What one scan covered.
struct ScanCoverage {
    std::int64_t checkedEntries = 0;   // walk entries counted against the entry budget
    std::int64_t skippedLocations = 0; // notes raised, kept or not
    bool limited = false;              // a budget ended the scan early
    std::vector<std::string> roots;    // walked roots in walk order

    friend bool operator==(const ScanCoverage&, const ScanCoverage&) = default;

    Json toJson() const;
    static ScanCoverage fromJson(const Json& json);
};

} // namespace sorvane
