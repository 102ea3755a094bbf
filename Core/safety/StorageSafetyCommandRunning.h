#pragma once

#include "Core/base/Date.h"
#include "Core/base/ScanCancellation.h"
#include "Core/safety/StorageSafetyCommandResult.h"

#include <map>
#include <string>
#include <vector>

namespace sorvane {

using CommandEnvironment = std::map<std::string, std::string>;

// How the safety audit runs ps, lsof and git.
class StorageSafetyCommandRunning {
  public:
    virtual ~StorageSafetyCommandRunning() = default;

    // Never fails: a refusal, a failed start, a time-out or a stop comes back
    // with `succeeded` false. `environment` is the child's whole environment.
    virtual StorageSafetyCommandResult run(const std::string& executable,
                                           const std::vector<std::string>& arguments,
                                           const CommandEnvironment& environment, Date deadline,
                                           const ScanCancellation& cancellation) = 0;
};

} // namespace sorvane
