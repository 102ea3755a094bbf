/*
 * Converts one blocker to and from JSON.
 */
#include "Core/model/SafetyBlocker.h"

#include "Core/base/JsonCoding.h"

namespace sorvane {

using namespace JsonCoding;

Json SafetyBlocker::toJson() const {
    Json json = Json::object();
    // A blocker without a check omits the key, and fromJson then leaves check empty, so reasons
    // about the whole evaluation round-trip.
    if (check) json["check"] = rawValue(*check);
    json["reason"] = rawValue(reason);
    return json;
}

SafetyBlocker SafetyBlocker::fromJson(const Json& json) {
    SafetyBlocker blocker;
    if (const auto* check = optionalKey(json, "check")) blocker.check = enumValue<SafetyCheck>(*check);
    blocker.reason = enumValue<Reason>(requireKey(json, "reason"));
    return blocker;
}

} // namespace sorvane
