/*
 * Converts a cleanup candidate to and from a JSON object holding its id and the raw value of its
 * kind. fromJson requires both keys that toJson writes.
 */
#include "Core/model/CleanupCandidate.h"

#include "Core/base/JsonCoding.h"

namespace sorvane {

using namespace JsonCoding;

Json CleanupCandidate::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["kind"] = rawValue(kind);
    return json;
}

CleanupCandidate CleanupCandidate::fromJson(const Json& json) {
    return {stringValue(requireKey(json, "id")), enumValue<CleanupCandidateKind>(requireKey(json, "kind"))};
}

} // namespace sorvane
