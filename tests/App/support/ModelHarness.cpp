/*
 * Builds the fakes that stand in for a StorageModel's machine services. Clock time, capacity and
 * power live in one shared block behind a mutex; the lambdas in services() each hold a shared_ptr
 * to it, so the model's worker reads whatever the test last set, and the block stays alive as long
 * as any of those lambdas does. services() copies home and dataFolder as they are at that call, so
 * change those before making the model.
 */
#include "support/ModelHarness.h"

#include "Core/policy/ScanChanges.h"

#include <stdexcept>

namespace sorvane::test {

std::vector<SimulatorDevice> FakeSimulators::inventory() {
    const std::lock_guard lock(mutex_);
    // Never lists devices: it returns an empty list or throws the text given to fail.
    if (failure_) throw std::runtime_error(*failure_);
    return {};
}

void FakeSimulators::fail(std::string message) {
    const std::lock_guard lock(mutex_);
    failure_ = std::move(message);
}

Date ModelHarness::startDate() {
    return std::chrono::system_clock::from_time_t(1709543100);
}

// dataFolder is only a path here; unlike home, no folder is made for it.
ModelHarness::ModelHarness() : home(dir.makeDir("home")), dataFolder(dir / "data/Sorvane") {
    shared_->now = startDate();
    // Starts with 500 GB free of the 1 TB total that setAvailable sets.
    setAvailable(500'000'000'000);
}

Date ModelHarness::now() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->now;
}

void ModelHarness::setNow(Date date) {
    const std::lock_guard lock(shared_->mutex);
    shared_->now = date;
}

void ModelHarness::advance(std::chrono::seconds seconds) {
    const std::lock_guard lock(shared_->mutex);
    // Moves the clock every model's now service reads; the worker sees it on its next read.
    shared_->now += seconds;
}

void ModelHarness::setAvailable(std::int64_t bytes) {
    setCapacity(CapacityReading{.safeLocalHome = true,
                                .volume = VolumeCapacity::Reading{.availableBytes = bytes,
                                                                  .totalBytes = 1'000'000'000'000,
                                                                  .isLocal = true}});
}

void ModelHarness::setCapacity(CapacityReading reading) {
    const std::lock_guard lock(shared_->mutex);
    shared_->capacity = std::move(reading);
}

void ModelHarness::setPowered(bool powered) {
    const std::lock_guard lock(shared_->mutex);
    shared_->powered = powered;
}

ModelServices ModelHarness::services() const {
    ModelServices services;
    // Captures the shared block, not this, and reads it under the same mutex that setNow and
    // advance take.
    services.now = [shared = shared_] {
        const std::lock_guard lock(shared->mutex);
        return shared->now;
    };
    services.user = UserFolders{.home = home, .temporary = std::nullopt};
    services.dataFolder = dataFolder;
    services.simulators = simulators;
    services.makeAuditor = nullptr;
    services.scanner = scanner->function();
    // Each call makes a new ScanChanges over a new FakeChangeSource, all sharing the one feed the
    // test pushes to.
    services.makeChanges = [feed = changes] {
        return std::make_unique<ScanChanges>(std::make_unique<FakeChangeSource>(feed));
    };
    // The path asked about is ignored: every volume reads as the one capacity last set.
    services.readCapacity = [shared = shared_](const std::string&) {
        const std::lock_guard lock(shared->mutex);
        return shared->capacity;
    };
    services.timers = timers;
    services.externallyPowered = [shared = shared_] {
        const std::lock_guard lock(shared->mutex);
        return shared->powered;
    };
    services.idle = idle;
    // Every request gets the same runner, so its replies and recorded executables span all
    // re-checks.
    services.makeSafetyRunner = [runner = safetyRunner]() -> std::shared_ptr<StorageSafetyCommandRunning> {
        return runner;
    };
    return services;
}

std::unique_ptr<StorageModel> ModelHarness::makeModel() const {
    return std::make_unique<StorageModel>(services());
}

std::string ModelHarness::dataFile(std::string_view name) const {
    return dataFolder + "/" + std::string(name);
}

StorageItem ModelHarness::item(std::string_view relative, std::int64_t bytes) const {
    // Example: item("proj/out", 4096) gives the url home + "/proj/out", the title "proj/out", and
    // a complete one-file measurement of 4096 bytes modified at startDate.
    return StorageItem::make({.url = home + "/" + std::string(relative),
                              .kind = StorageKind::builds,
                              .title = std::string(relative),
                              .explanation = "Build output",
                              .rebuild = "Rebuild with the project's build",
                              .measurement = {.bytes = bytes,
                                              .logicalBytes = bytes,
                                              .files = 1,
                                              .modified = startDate(),
                                              .fingerprint = std::string(64, 'a'),
                                              .complete = true}});
}

ScanResult ModelHarness::result(std::vector<StorageItem> items, std::int64_t skippedLocations, bool limited) {
    ScanResult result;
    result.items = std::move(items);
    // checkedEntries is always 1234; only the skipped locations and the limited flag vary with the
    // arguments.
    result.coverage.checkedEntries = 1234;
    result.coverage.skippedLocations = skippedLocations;
    result.coverage.limited = limited;
    return result;
}

void ModelHarness::poll() const {
    // Fires only timers set to the model's arrival interval; timers of any other interval keep
    // waiting.
    timers->fire(StorageModel::arrivalInterval);
}

} // namespace sorvane::test
