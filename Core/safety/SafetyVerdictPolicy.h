#pragma once

#include "Core/model/CleanupCandidate.h"
#include "Core/model/SafetyAssessment.h"
#include "Core/model/SafetyCheck.h"
#include "Core/model/SafetyCheckEvidence.h"
#include "Core/model/SafetyEvaluationContext.h"

#include <set>
#include <vector>

// The only place a verdict is decided. Each check that matters needs exactly one
// fresh, passing observation of this candidate, run and phase; anything else blocks.
namespace sorvane::SafetyVerdictPolicy {

// The 13 base checks plus those the kind adds. The set carries no meaningful order.
std::set<SafetyCheck> requiredChecks(CleanupCandidateKind kind);

// Pure and total: bad paths, invalid windows and foreign or duplicate evidence
// become blockers. The assessment's evidence is `evidence` unchanged.
SafetyAssessment evaluate(const CleanupCandidate& candidate, const std::vector<SafetyCheckEvidence>& evidence,
                          const SafetyEvaluationContext& context);

} // namespace sorvane::SafetyVerdictPolicy
