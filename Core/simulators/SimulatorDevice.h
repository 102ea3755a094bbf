#pragma once

#include "Core/base/JsonFwd.h"

#include <optional>
#include <string>

namespace sorvane {

// One device of the simulator tool's device list.
struct SimulatorDevice {
    std::string udid;
    std::string name;
    std::string state; // "Shutdown" is the only state that leaves a device unprotected
    std::optional<bool> isAvailable;

    friend bool operator==(const SimulatorDevice&, const SimulatorDevice&) = default;

    Json toJson() const;
    static SimulatorDevice fromJson(const Json& json);
};

} // namespace sorvane
