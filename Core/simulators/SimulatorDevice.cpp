/*
 * Converts one simulator device to and from a JSON object, reading udid, name and state through
 * requireKey and isAvailable only when optionalKey finds it.
 */
#include "Core/simulators/SimulatorDevice.h"

#include "Core/base/JsonCoding.h"

namespace sorvane {

using namespace JsonCoding;

Json SimulatorDevice::toJson() const {
    Json json = Json::object();
    json["udid"] = udid;
    json["name"] = name;
    json["state"] = state;
    // An unset isAvailable writes no key at all, which fromJson reads back as unset.
    if (isAvailable) json["isAvailable"] = *isAvailable;
    return json;
}

SimulatorDevice SimulatorDevice::fromJson(const Json& json) {
    SimulatorDevice device;
    device.udid = stringValue(requireKey(json, "udid"));
    device.name = stringValue(requireKey(json, "name"));
    device.state = stringValue(requireKey(json, "state"));
    if (const auto* value = optionalKey(json, "isAvailable")) device.isAvailable = boolValue(*value);
    return device;
}

} // namespace sorvane
