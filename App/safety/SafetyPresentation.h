#pragma once

#include "Core/model/SafetyCheck.h"
#include "Core/model/SafetyCheckEvidence.h"
#include "Core/model/StorageItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An item's safety assessment in words. Every text states what was observed,
// never that something may be deleted.
namespace sorvane {

// The one-line verdict headline of a row and of the evidence panel.
std::string safetyTitle(const StorageItem& item);

// The human title of a check.
std::string_view displayTitle(SafetyCheck check);

// The item's assessment calls it a review candidate: the only state drawn in
// the accent colour and with the checked shield.
bool safetyRecommended(const StorageItem& item);

// The observations worst first (failed, unknown, passed), then by check title;
// equal ones keep their stored order. Empty without an assessment.
std::vector<SafetyCheckEvidence> orderedEvidence(const StorageItem& item);

// "Still unverified: " and the titles, in order, of the checks that blockers name
// and no observation covers; nothing without an assessment or such checks.
std::optional<std::string> stillUnverifiedLine(const StorageItem& item);

} // namespace sorvane
