#pragma once

#include "Core/base/Date.h"
#include "Core/base/JsonFwd.h"
#include "Core/model/ScanCoverage.h"
#include "Core/model/ScanResult.h"
#include "Core/model/ScanScope.h"
#include "Core/model/StorageItem.h"
#include "Core/paths/PathProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// The last complete scan, kept in "scan-index.json" so the next start can show
// it until a new scan verifies it. Fixed once built.
class ScanHistory {
  public:
    static constexpr std::string_view fileName = "scan-index.json";
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::int64_t readLimit = 20'000'000;
    static constexpr std::size_t maximumItems = 10'000;
    static constexpr std::string_view savedResultProtection = "Saved result · scan to verify";

    // Keeps the result's items without their assessments, and its coverage; its
    // notes, stop flag and reuse count are dropped.
    ScanHistory(Date date, std::string configurationKey, const ScanResult& result);

    // The one key tying saved scans, size history and shown results to a scope and
    // its scan folders: "<scope>:" then, for each distinct canonical root in
    // ascending byte order, "<UTF-8 byte count>:<path>".
    static std::string configurationKey(ScanScope scope, const std::vector<std::string>& roots,
                                        const PathProfile& profile = PathProfile::host());

    // Nothing for a missing, unsafe, special, oversized, malformed, wrong-version
    // or over-long file, or one with a negative size; the file is never touched.
    // Items saved with an assessment are read without it; of items at one
    // canonical path only the first is read.
    static std::optional<ScanHistory> read(std::string_view path,
                                           const PathProfile& profile = PathProfile::host());

    // Creates the folder (new folders 0700) and atomically replaces the file (0600).
    // Refuses, keeping the previous file, whatever read() would not accept back:
    // more than maximumItems items (std::length_error, naming the count) or more
    // than readLimit bytes. Throws std::system_error for a platform failure or an
    // oversized file, JsonError when a text cannot be encoded.
    void write(std::string_view path) const;

    // The saved items as shown before a new scan: canonical path, the saved-result
    // protection text and no assessment, so none of them can be selected.
    std::vector<StorageItem> displayItems(const PathProfile& profile = PathProfile::host()) const;

    std::int64_t version() const { return version_; }
    Date date() const { return date_; }
    const std::string& configurationKey() const { return configurationKey_; }
    const std::vector<StorageItem>& items() const { return items_; }
    const ScanCoverage& coverage() const { return coverage_; }

    friend bool operator==(const ScanHistory&, const ScanHistory&) = default;

    // Throws JsonError for a text that is not valid UTF-8.
    Json toJson() const;
    // Throws JsonError, also for an item with a negative size; the version, item
    // count and repeated paths are left to read().
    static ScanHistory fromJson(const Json& json);

  private:
    ScanHistory() = default;

    std::int64_t version_ = currentVersion;
    Date date_{};
    std::string configurationKey_;
    std::vector<StorageItem> items_;
    ScanCoverage coverage_;
};

} // namespace sorvane
