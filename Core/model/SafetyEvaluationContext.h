#pragma once

#include "Core/base/Date.h"
#include "Core/base/Uuid.h"
#include "Core/model/SafetyPhase.h"

namespace sorvane {

// The frame of one evaluation: whose evidence counts and how old it may be.
struct SafetyEvaluationContext {
    Uuid runID;
    SafetyPhase phase = SafetyPhase::scan;
    Date now;
    double maximumEvidenceAge = 0; // seconds

    friend bool operator==(const SafetyEvaluationContext&, const SafetyEvaluationContext&) = default;
};

} // namespace sorvane
