#pragma once

#include "Core/platform/ProcessRunner.h"
#include "Core/simulators/SimulatorManaging.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// Asks "xcrun simctl" for its device list. Only reads; never changes a device.
// Where /usr/bin/xcrun does not exist (every Linux machine) the start fails and
// the inventory is unavailable through that failure: "/usr/bin/xcrun not found".
class SystemSimulators final : public SimulatorManaging {
  public:
    static constexpr std::string_view toolExecutable = "/usr/bin/xcrun";
    static constexpr std::chrono::seconds simulatorCommandTimeout{15};
    static constexpr std::chrono::seconds toolTerminationGrace{2};
    static constexpr std::chrono::seconds readerJoinTimeout{3};
    static constexpr std::size_t errorExcerptLimit = 400;
    static constexpr std::size_t outputLimit = 1'048'576;
    static constexpr std::string_view defaultDeveloperFolder = "/Applications/Xcode.app/Contents/Developer";

    SystemSimulators();

    // Tests run a helper script with an environment and developer folder of their
    // own, and may speed the clock up.
    static SystemSimulators forTesting(std::string executable, ProcessRunner::Environment environment,
                                       std::string developerFolder,
                                       ProcessRunner::Hooks hooks = ProcessRunner::Hooks::system());

    std::vector<SimulatorDevice> inventory() override;

    // `base` without "SIMULATOR_DEVICE_SET_PATH", and with "DEVELOPER_DIR" set to
    // `developerFolder` when absent and that folder's usr/bin/simctl exists.
    static ProcessRunner::Environment toolEnvironment(ProcessRunner::Environment base,
                                                      const std::string& developerFolder);

  private:
    SystemSimulators(std::string executable, std::optional<ProcessRunner::Environment> environment,
                     std::string developerFolder, ProcessRunner::Hooks hooks);

    // The tool's standard output for "simctl" followed by `arguments`.
    std::string run(const std::vector<std::string>& arguments) const;

    std::string executable_;
    std::optional<ProcessRunner::Environment> environment_; // nothing: the process's own, read per call
    std::string developerFolder_;
    ProcessRunner::Hooks hooks_;
};

} // namespace sorvane
