#pragma once

#include "Core/base/Date.h"
#include "Core/base/JsonFwd.h"
#include "Core/history/StorageGrowthChange.h"
#include "Core/model/ScanResult.h"
#include "Core/model/StorageKind.h"
#include "Core/paths/PathProfile.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// The sizes of every completely measured item over the last few complete scans,
// kept in "scan-growth.json". Strict: nothing that breaks a rule below is ever
// recorded, loaded or written.
struct StorageGrowthHistory {
    static constexpr std::string_view fileName = "scan-growth.json";
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::size_t maximumSnapshots = 12;
    static constexpr std::size_t maximumSamples = 5000;
    static constexpr std::size_t maximumKeyCharacters = 32'768;
    static constexpr std::size_t maximumPathCharacters = 4096;
    static constexpr std::int64_t sizeLimit = 20'000'000;

    // Carries no text: callers show their own.
    class HistoryError : public std::exception {
      public:
        enum class Case { invalid, tooLarge };
        static HistoryError invalid() { return HistoryError(Case::invalid); }
        static HistoryError tooLarge() { return HistoryError(Case::tooLarge); }
        Case errorCase() const { return case_; }
        const char* what() const noexcept override;
        friend bool operator==(const HistoryError&, const HistoryError&) = default;

      private:
        explicit HistoryError(Case errorCase) : case_(errorCase) {}
        Case case_;
    };

    // One item's sizes. The path is canonical, absolute and at most 4096 characters.
    struct Sample {
        std::string path;
        StorageKind kind = StorageKind::review;
        std::int64_t allocatedBytes = 0;
        std::int64_t logicalBytes = 0;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    // One recorded scan; dates strictly increase from snapshot to snapshot.
    struct Snapshot {
        Date date;
        std::string configurationKey;
        bool hasCoverageGaps = false; // kept for the record only
        std::vector<Sample> samples;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    std::int64_t version = currentVersion;
    std::vector<Snapshot> snapshots; // oldest first

    friend bool operator==(const StorageGrowthHistory&, const StorageGrowthHistory&) = default;

    // Appends a snapshot of the result's completely measured items, keeping the
    // newest 12; snapshots dated after `date` are dropped first (the clock went
    // back). False (and no change) for a stopped or budget-limited scan.
    // Throws HistoryError::invalid, leaving the history as it was, when the history
    // or the new snapshot breaks a rule.
    bool record(const ScanResult& result, const std::string& configurationKey, Date date,
                const PathProfile& profile = PathProfile::host());

    // Per path, the change between the last two snapshots when both have the same
    // key and the path kept its kind. Empty for an invalid history.
    std::map<std::string, StorageGrowthChange>
    changes(const PathProfile& profile = PathProfile::host()) const;

    // Nothing when no file exists at the path. Throws HistoryError::invalid for an
    // unsafe, special, oversized or rule-breaking file, JsonError for one that does
    // not decode, std::system_error when the path cannot be examined.
    static std::optional<StorageGrowthHistory> read(std::string_view path,
                                                    const PathProfile& profile = PathProfile::host());

    // Atomically replaces the file (0600) after checking the history, its encoded
    // size and that the folder and target are safe and local; new folders get 0700.
    // Throws HistoryError, JsonError or std::system_error; the previous file then stays.
    void write(std::string_view path, const PathProfile& profile = PathProfile::host()) const;

    Json toJson() const;
    // Throws JsonError; the rules are checked by read().
    static StorageGrowthHistory fromJson(const Json& json);

  private:
    void validate(const PathProfile& profile) const;
};

} // namespace sorvane
