/*
 * Converts a Measurement to and from a JSON object with one key per field.
 */
#include "Core/model/Measurement.h"

#include "Core/base/JsonCoding.h"

namespace sorvane {

using namespace JsonCoding;

Json Measurement::toJson() const {
    Json json = Json::object();
    json["bytes"] = bytes;
    json["logicalBytes"] = logicalBytes;
    json["files"] = files;
    // The date is written only when present. fromJson leaves modified empty when the key is
    // missing, so an absent date comes back absent.
    if (modified) json["modified"] = dateJson(*modified);
    json["fingerprint"] = fingerprint;
    json["complete"] = complete;
    return json;
}

Measurement Measurement::fromJson(const Json& json) {
    Measurement measurement;
    // Every other key is read through requireKey, so the writer must keep emitting all six of
    // them.
    measurement.bytes = int64Value(requireKey(json, "bytes"));
    measurement.logicalBytes = int64Value(requireKey(json, "logicalBytes"));
    measurement.files = int64Value(requireKey(json, "files"));
    if (const auto* modified = optionalKey(json, "modified")) measurement.modified = dateValue(*modified);
    measurement.fingerprint = stringValue(requireKey(json, "fingerprint"));
    measurement.complete = boolValue(requireKey(json, "complete"));
    return measurement;
}

} // namespace sorvane
