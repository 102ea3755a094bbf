#pragma once

#include "Core/simulators/SimulatorDevice.h"

#include <vector>

namespace sorvane {

// How the state object and the planner read the simulator tool's device list.
class SimulatorManaging {
  public:
    virtual ~SimulatorManaging() = default;

    // The devices of every runtime as one list. Throws when the tool cannot be
    // started (std::system_error), fails or times out (StorageError) or prints
    // something that is not a device list (JsonError); what() is the message.
    virtual std::vector<SimulatorDevice> inventory() = 0;
};

} // namespace sorvane
