#pragma once

#include "Core/base/Date.h"
#include "Core/base/Uuid.h"
#include "Core/model/ScanResult.h"
#include "Core/model/StorageItem.h"
#include "Core/platform/ProcessRights.h"
#include "Core/scan/ScanConfiguration.h"
#include "Core/simulators/SimulatorDevice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace sorvane {
class ScanCancellation;
class StorageSafetyAuditing;
} // namespace sorvane

namespace sorvane::Scanner {

inline constexpr std::chrono::milliseconds progressInterval{200};
inline constexpr std::size_t keptNoteLimit = 50;
inline constexpr std::size_t measuredItemLimit = 10000;
// Recognised folders the discovery walk collects at most.
inline constexpr std::size_t candidateLimit = 10000;
inline constexpr std::chrono::seconds itemMeasureTimeout{20};
// Searched case-sensitively in a simulator device's name.
inline constexpr std::string_view reviewDevicePattern = "^(QD|VORL|ZM).*Review";

// Where a scan takes the time (its start, budget, deadlines and progress throttle),
// its run identifier and the rights it reads with from, so tests need not wait
// nor run as a particular user.
struct ScanEnvironment {
    std::function<Date()> now = [] { return std::chrono::system_clock::now(); };
    std::function<Uuid()> makeRunID = [] { return Uuid::random(); };
    // The coverage note says whether the scan read with administrator rights.
    std::function<bool()> administrator = [] { return ProcessRights::administrator(); };
};

using ScanProgress = std::function<void(const std::string& message)>;
using ScanDiscovered = std::function<void(const StorageItem& item)>;

// The inputs of one scan, written with designated initialisers:
//     Scanner::scan({.configuration = configuration, .cancellation = token, .discovered = onItem});
// `configuration` and `cancellation` must outlive the scan; the rest is taken over.
struct ScanRequest {
    const ScanConfiguration& configuration;
    // The simulator inventory read just before the scan; absent when it could not be read.
    std::optional<std::vector<SimulatorDevice>> devices{};
    ScanCancellation& cancellation;
    // Items of an earlier scan whose measurements may be reused.
    std::vector<StorageItem> cached{};
    // Paths changed since that scan; absent: nothing of `cached` is reused.
    std::optional<std::unordered_set<std::string>> changedPaths{};
    // Absent: items carry no assessment.
    StorageSafetyAuditing* safetyAuditor = nullptr;
    ScanProgress progress{};
    ScanDiscovered discovered{};
    ScanEnvironment environment{};
};

// Whether a device name looks like one of the generated review devices.
bool matchesReviewDevicePattern(std::string_view name);

// Finds, measures and audits developer storage on the calling thread, streaming
// each item to `discovered` as it is added and throttled texts to `progress`.
// Never throws: problems become notes, skipped locations or incomplete
// measurements. After a stop or a spent budget it returns what was found so far,
// sorted by allocated bytes, largest first.
ScanResult scan(ScanRequest request);

} // namespace sorvane::Scanner
