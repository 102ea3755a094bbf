#pragma once

#include "Core/base/JsonFwd.h"
#include "Core/model/CleanupVerdict.h"
#include "Core/model/SafetyBlocker.h"
#include "Core/model/SafetyCheckEvidence.h"

#include <vector>

namespace sorvane {

// Verdict, blockers and evidence of one evaluation.
struct SafetyAssessment {
    CleanupVerdict verdict = CleanupVerdict::blocked;
    std::vector<SafetyBlocker> blockers;       // in the order raised
    std::vector<SafetyCheckEvidence> evidence; // exactly as given, in order

    friend bool operator==(const SafetyAssessment&, const SafetyAssessment&) = default;

    Json toJson() const;
    static SafetyAssessment fromJson(const Json& json);
};

} // namespace sorvane
