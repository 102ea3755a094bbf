#pragma once

#include "Core/platform/ProcessRunner.h"
#include "Core/safety/StorageSafetyCommandRunning.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// Starts only ps, lsof and git, with exactly the environment handed to it, no
// terminal input, capped output and an end at the deadline or on a stop.
// Keeps no state between runs; one instance serves any number of threads.
class SystemStorageSafetyCommandRunner final : public StorageSafetyCommandRunning {
  public:
    static constexpr std::array<std::string_view, 3> allowedExecutables{"/bin/ps", "/usr/bin/lsof",
                                                                        "/usr/bin/git"};
    static constexpr std::size_t commandOutputLimit = 1'048'576;
    static constexpr std::chrono::milliseconds commandPollInterval{10};
    static constexpr std::chrono::milliseconds auditTerminationGrace{200};

    SystemStorageSafetyCommandRunner();

    // Tests run helper scripts in place of the three tools and may steer the
    // clock; production never widens the list.
    static SystemStorageSafetyCommandRunner
    forTesting(std::vector<std::string> allowed, ProcessRunner::Hooks hooks = ProcessRunner::Hooks::system());

    StorageSafetyCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                                   const CommandEnvironment& environment, Date deadline,
                                   const ScanCancellation& cancellation) override;

  private:
    SystemStorageSafetyCommandRunner(std::vector<std::string> allowed, ProcessRunner::Hooks hooks);

    std::vector<std::string> allowed_;
    ProcessRunner::Hooks hooks_;
};

// The complete environment of every ps, lsof and git run of the safety audit;
// the auditor builds it afresh from its canonical home folder for each use.
CommandEnvironment auditEnvironment(const std::string& home);

} // namespace sorvane
