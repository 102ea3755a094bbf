/*
 * Converts one piece of check evidence to and from a flat JSON object. Enumerators are written as
 * their names, the run ID as its string form and the observation time through dateJson.
 */
#include "Core/model/SafetyCheckEvidence.h"

#include "Core/base/JsonCoding.h"

namespace sorvane {

using namespace JsonCoding;

Json SafetyCheckEvidence::toJson() const {
    Json json = Json::object();
    json["candidateID"] = candidateID;
    json["candidateKind"] = rawValue(candidateKind);
    json["runID"] = runID.string();
    json["phase"] = rawValue(phase);
    json["check"] = rawValue(check);
    json["outcome"] = rawValue(outcome);
    json["observedAt"] = dateJson(observedAt);
    json["source"] = source;
    json["detail"] = detail;
    return json;
}

// All nine keys are read through requireKey. Unlike Measurement and SafetyBlocker, this type has
// no optional key.
SafetyCheckEvidence SafetyCheckEvidence::fromJson(const Json& json) {
    SafetyCheckEvidence evidence;
    evidence.candidateID = stringValue(requireKey(json, "candidateID"));
    evidence.candidateKind = enumValue<CleanupCandidateKind>(requireKey(json, "candidateKind"));
    // Reads the run ID back with uuidValue from the text that toJson wrote with string().
    evidence.runID = uuidValue(requireKey(json, "runID"));
    evidence.phase = enumValue<SafetyPhase>(requireKey(json, "phase"));
    evidence.check = enumValue<SafetyCheck>(requireKey(json, "check"));
    evidence.outcome = enumValue<SafetyCheckOutcome>(requireKey(json, "outcome"));
    evidence.observedAt = dateValue(requireKey(json, "observedAt"));
    evidence.source = stringValue(requireKey(json, "source"));
    evidence.detail = stringValue(requireKey(json, "detail"));
    return evidence;
}

} // namespace sorvane
