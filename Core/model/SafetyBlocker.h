/*
 * Describes one refusal of a verdict: a reason, optionally tied to the check it concerns, together
 * with JSON conversion and the text name of each reason. Callers can tell a blocker about one
 * check from a blocker about the whole evaluation by whether check is set.
 */
#pragma once

#include "Core/base/EnumStrings.h"
#include "Core/base/JsonFwd.h"
#include "Core/model/SafetyCheck.h"

#include <optional>

namespace sorvane {

// One reason a verdict is refused.
struct SafetyBlocker {
    enum class Reason {
        personalData,
        invalidPath,
        invalidFreshnessWindow,
        missingEvidence,
        ambiguousEvidence,
        differentCandidate,
        differentClassification,
        differentRun,
        differentPhase,
        staleEvidence,
        failedCheck,
        unknownCheck,
    };

    std::optional<SafetyCheck> check; // absent for reasons about the whole evaluation
    // A default-built blocker carries missingEvidence and no check.
    Reason reason = Reason::missingEvidence;

    // Compares both check and reason, so the same reason raised for two different checks gives two
    // unequal blockers.
    friend bool operator==(const SafetyBlocker&, const SafetyBlocker&) = default;

    Json toJson() const;
    static SafetyBlocker fromJson(const Json& json);
};

// Twelve names, one for each Reason at the enumerator's position. Reordering or adding a reason
// without changing this array in step would pair enumerators with the wrong names.
template <> struct EnumNames<SafetyBlocker::Reason> {
    static constexpr std::array<std::string_view, 12> names{"personalData",
                                                            "invalidPath",
                                                            "invalidFreshnessWindow",
                                                            "missingEvidence",
                                                            "ambiguousEvidence",
                                                            "differentCandidate",
                                                            "differentClassification",
                                                            "differentRun",
                                                            "differentPhase",
                                                            "staleEvidence",
                                                            "failedCheck",
                                                            "unknownCheck"};
};

} // namespace sorvane
