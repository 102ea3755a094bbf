#pragma once

#include "Core/scan/Scanner.h"

#include <functional>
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

// Shortest first by user-perceived characters; equal lengths keep their order.
void sortByCharacterCount(std::vector<std::string>& paths);

// One call of scan(): its inputs, its running state and the operations every
// step shares. Lives on the scanning thread only and is dropped when the call
// returns. The discovery walk (ScannerWalk.cpp) works on the same object.
// Keeps references to the configuration, the token and the auditor, which must
// outlive it; everything else is copied.
class ScanRun {
  public:
    ScanRun(const ScanConfiguration& configuration,
            const std::optional<std::vector<SimulatorDevice>>& devices, ScanCancellation& cancellation,
            const std::vector<StorageItem>& cached,
            const std::optional<std::unordered_set<std::string>>& changedPaths,
            StorageSafetyAuditing* safetyAuditor, const ScanProgress& progress,
            const ScanDiscovered& discovered, const ScanEnvironment& environment);
    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;

    // Every step once, in order; the running state becomes the result.
    ScanResult run();

    // ---- Inputs ----
    const ScanConfiguration& configuration;
    const std::optional<std::vector<SimulatorDevice>> devices;
    ScanCancellation& cancellation;
    StorageSafetyAuditing* const safetyAuditor; // may be null
    const ScanEnvironment environment;

    // ---- Running state ----
    // Items, notes and coverage exactly as they will be returned.
    ScanResult state;
    // Every location admitted so far.
    PathSet measuredPaths;
    Date start;
    Uuid runID;
    // Deadline of every audit and upper bound of every measuring deadline.
    Date scanDeadline;

    Date now() const { return environment.now(); }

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
    bool withinMeasured(std::string_view path) const;

  private:
    // Which containment test keeps a known location out before anything else.
    enum class InsideTest { withinAdmitted, belowAdmitted };

    void managedStorage();
    void packageCaches();
    void derivedData();
    void simulatorDevices();
    // The discovery roots, their candidates and large folders of ordinary files.
    void walk();
    void close();

    void admitKnown(const std::string& target, InsideTest inside, StorageKind kind, std::string title,
                    std::string_view explanation, std::string_view rebuild,
                    std::optional<std::string> protection);
    void admit(const std::string& location, StorageKind kind, std::string title, std::string explanation,
               std::string rebuild, const SimulatorDevice* device, std::optional<std::string> protection,
               std::optional<std::string> workspaceGroup);
    bool inspectable(const std::string& location);
    std::optional<Measurement> reusedMeasurement(const std::string& location);
    Measurement measured(const std::string& location);

    const ScanProgress progress_;
    const ScanDiscovered discovered_;
    std::optional<Date> lastProgress_;
    // Only a cached item's measurement is ever taken over.
    std::unordered_map<std::string, Measurement> cachedByPath_;
    std::optional<PathSet> changed_;
};

} // namespace sorvane::Scanner
