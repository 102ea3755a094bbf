#pragma once

#include "App/state/IdleTime.h"
#include "App/state/RepeatingTimers.h"
#include "Core/base/Date.h"
#include "Core/base/ScanCancellation.h"
#include "Core/model/ScanResult.h"
#include "Core/model/StorageSafetyAuditing.h"
#include "Core/platform/UserFolders.h"
#include "Core/platform/VolumeCapacity.h"
#include "Core/policy/ScanChanges.h"
#include "Core/safety/StorageSafetyCommandRunning.h"
#include "Core/scan/Scanner.h"
#include "Core/simulators/SimulatorManaging.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane {

// The home volume as the low-space notice and the free-space text need it.
struct CapacityReading {
    // The home folder passes the safe-local-directory test.
    bool safeLocalHome = false;
    // Nothing when the volume could not be queried.
    std::optional<VolumeCapacity::Reading> volume;

    friend bool operator==(const CapacityReading&, const CapacityReading&) = default;
};

// Everything the state object takes from the machine, so tests can hand it
// fakes. Functions other than `now`, the timers and the two activity signals are
// called on worker threads.
struct ModelServices {
    std::function<Date()> now;
    // The user's folders as the platform reports them; `user.home` is the home.
    UserFolders user;
    // Where "preferences.json" and the two scan files live, as named; the model
    // resolves it once at start-up. Nothing when there is no such place.
    std::optional<std::string> dataFolder;
    std::shared_ptr<SimulatorManaging> simulators;
    // Null result: scans without safety assessments.
    std::function<std::unique_ptr<StorageSafetyAuditing>(const std::string& home,
                                                         const ScanCancellation& cancellation)>
        makeAuditor;
    std::function<ScanResult(Scanner::ScanRequest)> scanner;
    // The change tracker on "/"; null: every rescan measures everything again.
    std::function<std::unique_ptr<ScanChanges>()> makeChanges;
    std::function<CapacityReading(const std::string& home)> readCapacity;
    std::shared_ptr<RepeatingTimers> timers;
    // Read on the main thread at each refresh tick. Null: no reading, which counts
    // as battery power.
    std::function<bool()> externallyPowered;
    // Null, or NaN from it: the idle time is unknown, which counts as an active user.
    std::shared_ptr<IdleTime> idle;
    // A new runner for each safety re-check's auditor; null: the system's.
    std::function<std::shared_ptr<StorageSafetyCommandRunning>()> makeSafetyRunner;

    // This machine: system clock, the process's folders, the simulator tool,
    // the local safety audit, the real scanner, the system change source,
    // statfs, Qt timers, the power-supply class, the desktop's idle time and
    // the system's ps, lsof and git.
    static ModelServices system();
};

} // namespace sorvane
