#pragma once

#include "Core/files/FileInspection.h"
#include "Core/scan/Scanner.h"

#include <climits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvane::Scanner {

// Path strings in byte order, so that both "a member holds this path" and "a
// member lies inside this path" are answered without walking the whole set.
using PathSet = std::set<std::string, std::less<>>;

// An entry or location left out is noted as cannotInspectNote + its path + ": " +
// why: the system's text for a failed read, or one of these plain reasons.
inline constexpr std::string_view cannotInspectNote = "Cannot inspect ";
inline constexpr std::string_view nameNotUTF8Reason = "name is not valid UTF-8";
inline constexpr std::string_view pathTooLongReason = "path is longer than the 4,095 bytes the system allows";
// The longest path the system opens, checks or measures by name; a location past it
// could be found through its folders but never admitted by its path.
inline constexpr std::size_t pathLengthLimit = PATH_MAX - 1;
static_assert(pathLengthLimit == 4095, "pathTooLongReason names the limit");

// Shortest first by user-perceived characters; equal lengths keep their order.
void sortByCharacterCount(std::vector<std::string>& paths);

// One call of scan(): its inputs, its running state and the operations every
// step shares. Lives on the scanning thread only and is dropped when the call
// returns. The discovery walk (DiscoveryWalk.cpp) works through the operations
// below, never on the state itself.
class ScanRun {
  public:
    explicit ScanRun(ScanRequest request);
    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;

    // Every step once, in order; the running state becomes the result.
    ScanResult run();

    const ScanConfiguration& configuration() const { return configuration_; }
    Date now() const { return environment_.now(); }
    // Deadline of every audit and upper bound of every measuring deadline.
    Date scanDeadline() const { return scanDeadline_; }
    // Items, notes and coverage exactly as they will be returned.
    const ScanResult& state() const { return state_; }
    // The walk counts entries and roots here and marks a spent budget.
    ScanCoverage& coverage() { return state_.coverage; }
    bool stopped() const;

    // Passes the message on unless one was passed on within `progressInterval`.
    void report(std::string_view message);
    // Whether report() at `current` would pass a message on, so a caller on a
    // per-entry path builds the text only when it is wanted.
    bool progressDue(Date current) const {
        return !lastProgress_ || current - *lastProgress_ > progressInterval;
    }
    // Counts a skipped location; keeps the text while fewer than `keptNoteLimit` are kept.
    void note(std::string message);

    // Whether work may go on: waits while paused, false once stopped, and false
    // (setting `limited`) once the time budget is spent.
    bool allowed();
    // allowed(), also false (setting `limited`) from `deadline` on; the clock
    // reading it judged by when work may go on.
    std::optional<Date> allowedBefore(Date deadline);

    // Admits one location unless it lies inside or around an admitted one, is
    // refused by `allowed()` or its tests, or the item limit is reached: measures
    // it (or reuses a cached measurement), builds, audits, keeps and streams the item.
    void add(std::string_view location, StorageKind kind, std::string title, std::string explanation,
             std::string rebuild, const SimulatorDevice* device = nullptr,
             std::optional<std::string> protection = std::nullopt,
             std::optional<std::string> workspaceGroup = std::nullopt);
    // Audits the finished item when an auditor is present, keeps it and streams it.
    void deliver(StorageItem item);

    // `Scanner::within(path, u)` for some admitted u.
    bool withinAdmitted(std::string_view path) const;
    // The path itself was admitted.
    bool admitted(std::string_view path) const {
        return !measuredPaths_.empty() && measuredPaths_.contains(path);
    }

  private:
    // Which containment test keeps a known location out before anything else.
    enum class InsideTest { withinAdmitted, belowAdmitted };

    void managedStorage();
    void packageCaches();
    void derivedData();
    void simulatorDevices();
    void close();

    // The one time rule of a scan; `deadline` may be null.
    std::optional<Date> allowedAt(const Date* deadline);
    void admitKnown(const std::string& target, InsideTest inside, StorageKind kind, std::string title,
                    std::string_view explanation, std::string_view rebuild,
                    std::optional<std::string> protection);
    void admit(const std::string& location, StorageKind kind, std::string title, std::string explanation,
               std::string rebuild, const SimulatorDevice* device, std::optional<std::string> protection,
               std::optional<std::string> workspaceGroup);
    // The location's one safe-directory check; a refusal has its note and no local directory.
    FileInspection::LocalDirectoryCheck inspected(const std::string& location);
    std::optional<Measurement> reusedMeasurement(const std::string& location);
    Measurement measured(const std::string& location, const FileInspection::LocalDirectoryCheck& check);

    // ---- Inputs ----
    const ScanConfiguration& configuration_;
    const std::optional<std::vector<SimulatorDevice>> devices_;
    ScanCancellation& cancellation_;
    StorageSafetyAuditing* const safetyAuditor_; // may be null
    const ScanProgress progress_;
    const ScanDiscovered discovered_;
    const ScanEnvironment environment_;

    // ---- Running state ----
    ScanResult state_;
    // Every location admitted so far.
    PathSet measuredPaths_;
    Date start_;
    Uuid runID_;
    Date scanDeadline_;
    std::optional<Date> lastProgress_;
    // Only a cached item's measurement is ever taken over.
    std::unordered_map<std::string, Measurement> cachedByPath_;
    std::optional<PathSet> changed_;
};

} // namespace sorvane::Scanner
