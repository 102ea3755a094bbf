#pragma once

#include "Core/base/Date.h"
#include "Core/base/JsonFwd.h"
#include "Core/base/Uuid.h"
#include "Core/model/CleanupCandidate.h"
#include "Core/model/SafetyCheck.h"
#include "Core/model/SafetyPhase.h"

#include <string>

namespace sorvane {

// One observation of one check for one candidate.
struct SafetyCheckEvidence {
    std::string candidateID;
    CleanupCandidateKind candidateKind = CleanupCandidateKind::packageCache;
    Uuid runID;
    SafetyPhase phase = SafetyPhase::scan;
    SafetyCheck check = SafetyCheck::pathIdentity;
    SafetyCheckOutcome outcome = SafetyCheckOutcome::unknown;
    Date observedAt;
    std::string source; // short kebab-case label of the method
    std::string detail; // one sentence for people

    friend bool operator==(const SafetyCheckEvidence&, const SafetyCheckEvidence&) = default;

    Json toJson() const;
    static SafetyCheckEvidence fromJson(const Json& json);
};

} // namespace sorvane
