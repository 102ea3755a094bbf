#pragma once

#include "Core/base/Date.h"

#include <string>

namespace sorvane {

// The outcome of one safety command run.
struct StorageSafetyCommandResult {
    std::string output; // standard output as UTF-8; empty when refused, not started or not UTF-8
    bool succeeded = false;
    Date observedAt{}; // when the run finished or was refused

    friend bool operator==(const StorageSafetyCommandResult&, const StorageSafetyCommandResult&) = default;
};

} // namespace sorvane
