#pragma once

#include "Core/base/JsonFwd.h"
#include "Core/simulators/SimulatorDevice.h"

#include <map>
#include <string>
#include <vector>

namespace sorvane {

// The simulator tool's device list, grouped by runtime identifier; only ever read.
struct SimulatorInventory {
    std::map<std::string, std::vector<SimulatorDevice>> devices;

    friend bool operator==(const SimulatorInventory&, const SimulatorInventory&) = default;

    // One malformed device anywhere fails the whole list.
    static SimulatorInventory fromJson(const Json& json);
};

} // namespace sorvane
