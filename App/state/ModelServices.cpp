/*
 * Fills a default ModelServices with the machine's implementations and returns it by value, so
 * each caller gets its own copy of the shared pointers and factories.
 */
#include "App/state/ModelServices.h"

#include "App/state/SystemIdleTime.h"
#include "Core/files/FileInspection.h"
#include "Core/platform/DataFolder.h"
#include "Core/platform/ScanActivity.h"
#include "Core/safety/SystemStorageSafetyAuditor.h"
#include "Core/simulators/SystemSimulators.h"

#include <chrono>

namespace sorvane {

ModelServices ModelServices::system() {
    ModelServices services;
    services.now = [] { return std::chrono::system_clock::now(); };
    services.user = UserFolders::current();
    services.dataFolder = DataFolder::current();
    services.simulators = std::make_shared<SystemSimulators>();
    // A factory rather than one auditor: each scan gets a new auditor bound to that scan's home
    // and cancellation.
    services.makeAuditor = [](const std::string& home, const ScanCancellation& cancellation) {
        return std::make_unique<SystemStorageSafetyAuditor>(home, cancellation);
    };
    services.scanner = Scanner::scan;
    // Each call builds a fresh tracker that the caller owns.
    services.makeChanges = [] { return std::make_unique<ScanChanges>("/"); };
    // Both parts are read from the same home path in one call.
    services.readCapacity = [](const std::string& home) {
        return CapacityReading{.safeLocalHome = FileInspection::safeLocalDirectory(home),
                               .volume = VolumeCapacity::read(home)};
    };
    services.timers = std::make_shared<SystemRepeatingTimers>();
    services.externallyPowered = [] { return ScanActivity::externallyPowered(); };
    services.idle = std::make_shared<SystemIdleTime>();
    services.makeSafetyRunner = [] { return std::make_shared<SystemStorageSafetyCommandRunner>(); };
    return services;
}

} // namespace sorvane
