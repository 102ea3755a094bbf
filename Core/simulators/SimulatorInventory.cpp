/*
 * Reads the "devices" object, runtime identifier to device array, into the map, each device
 * through SimulatorDevice::fromJson.
 */
#include "Core/simulators/SimulatorInventory.h"

#include "Core/base/JsonCoding.h"

namespace sorvane {

using namespace JsonCoding;

SimulatorInventory SimulatorInventory::fromJson(const Json& json) {
    SimulatorInventory inventory;
    const auto& runtimes = requireObject(requireKey(json, "devices"));
    for (const auto& [runtime, list] : runtimes.items()) {
        // The entry is created first, so a runtime with an empty array is kept.
        auto& devices = inventory.devices[runtime];
        for (const auto& device : requireArray(list))
            devices.push_back(SimulatorDevice::fromJson(device));
    }
    return inventory;
}

} // namespace sorvane
