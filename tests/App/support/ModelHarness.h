#pragma once

#include "App/state/ModelServices.h"
#include "App/state/StorageModel.h"
#include "Core/base/Date.h"
#include "Core/model/StorageItem.h"
#include "Core/simulators/SimulatorManaging.h"
#include "support/FakeChangeSource.h"
#include "support/FakeIdleTime.h"
#include "support/FakeRepeatingTimers.h"
#include "support/FakeSafetyRunner.h"
#include "support/FakeScanner.h"
#include "support/TempDir.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::test {

// A simulator tool that lists the given devices, or fails with the given text.
class FakeSimulators final : public SimulatorManaging {
  public:
    std::vector<SimulatorDevice> inventory() override;
    void fail(std::string message);

  private:
    std::mutex mutex_;
    std::optional<std::string> failure_;
};

// Everything a StorageModel takes from the machine, faked around a temporary
// home and data folder: a clock the test sets, timers it fires, a scanner it
// feeds, a change source it pushes to, a home volume it describes, power, an
// idle time and the safety commands' answers.
class ModelHarness {
  public:
    // The start of the fixed clock: 2024-03-04 09:05:00 UTC.
    static Date startDate();

    ModelHarness();

    TempDir dir;
    // Empty folders; the data folder is created by the model's first write.
    std::string home;
    std::string dataFolder;

    std::shared_ptr<FakeRepeatingTimers> timers = std::make_shared<FakeRepeatingTimers>();
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>();
    std::shared_ptr<FakeChangeFeed> changes = std::make_shared<FakeChangeFeed>();
    std::shared_ptr<FakeSimulators> simulators = std::make_shared<FakeSimulators>();
    // Unknown until a test sets it.
    std::shared_ptr<FakeIdleTime> idle = std::make_shared<FakeIdleTime>();
    // Every safety re-check's runner: no real ps, lsof or git in a test.
    std::shared_ptr<FakeSafetyRunner> safetyRunner = std::make_shared<FakeSafetyRunner>();

    Date now() const;
    void setNow(Date date);
    void advance(std::chrono::seconds seconds);

    // A local, safe home volume with this much space free of a 1 TB total.
    void setAvailable(std::int64_t bytes);
    void setCapacity(CapacityReading reading);
    // External power (the default) or battery.
    void setPowered(bool powered);

    // Services over the fakes; `home` and `dataFolder` as they stand now.
    ModelServices services() const;
    std::unique_ptr<StorageModel> makeModel() const;

    // The path of a file in the data folder.
    std::string dataFile(std::string_view name) const;

    // A complete item below the home folder.
    StorageItem item(std::string_view relative, std::int64_t bytes = 4096) const;
    // A result of these items with the given coverage details.
    static ScanResult result(std::vector<StorageItem> items, std::int64_t skippedLocations = 0,
                             bool limited = false);

    // Fires the arrival poll once.
    void poll() const;

  private:
    struct Shared {
        std::mutex mutex;
        Date now;
        CapacityReading capacity;
        bool powered = true;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace sorvane::test
