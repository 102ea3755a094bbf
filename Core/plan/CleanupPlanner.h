#pragma once

#include "Core/model/StorageItem.h"
#include "Core/plan/CleanupPlan.h"
#include "Core/scan/ScanConfiguration.h"
#include "Core/simulators/SimulatorManaging.h"

#include <vector>

// Turns a selection into a preview plan. Each item is checked again at planning
// time; nothing on disk is changed.
namespace sorvane::CleanupPlanner {

// Never fails as a whole: every refused item becomes a note in `kept`. Each item
// is measured again in full, and each simulator item reads the inventory again.
CleanupPlan make(const std::vector<StorageItem>& items, const ScanConfiguration& configuration,
                 SimulatorManaging& simulators, bool acknowledgeSimulatorRisk);

} // namespace sorvane::CleanupPlanner
