/*
 * Writes an assessment as an object holding its verdict name and two arrays. It reads the
 * assessment back by decoding each element with that element type's own fromJson, which keeps the
 * order of both arrays.
 */
#include "Core/model/SafetyAssessment.h"

#include "Core/base/JsonCoding.h"

namespace sorvane {

using namespace JsonCoding;

Json SafetyAssessment::toJson() const {
    Json json = Json::object();
    json["verdict"] = rawValue(verdict);
    // Both arrays are written even when they are empty, because fromJson reads "blockers" and
    // "evidence" through requireKey.
    json["blockers"] = Json::array();
    for (const auto& blocker : blockers)
        json["blockers"].push_back(blocker.toJson());
    json["evidence"] = Json::array();
    for (const auto& record : evidence)
        json["evidence"].push_back(record.toJson());
    return json;
}

SafetyAssessment SafetyAssessment::fromJson(const Json& json) {
    SafetyAssessment assessment;
    assessment.verdict = enumValue<CleanupVerdict>(requireKey(json, "verdict"));
    for (const auto& blocker : requireArray(requireKey(json, "blockers")))
        assessment.blockers.push_back(SafetyBlocker::fromJson(blocker));
    for (const auto& record : requireArray(requireKey(json, "evidence")))
        assessment.evidence.push_back(SafetyCheckEvidence::fromJson(record));
    return assessment;
}

} // namespace sorvane
