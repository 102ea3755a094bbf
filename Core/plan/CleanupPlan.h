#pragma once

#include "Core/base/Uuid.h"
#include "Core/plan/PlannedItem.h"

#include <string>
#include <vector>

namespace sorvane {

// A preview plan: what would be done, and why the other items were kept.
struct CleanupPlan {
    Uuid id;                        // new for every plan
    std::vector<PlannedItem> items; // in the order of the input items
    std::vector<std::string> kept;  // one note per refused item: title, ": ", message

    friend bool operator==(const CleanupPlan&, const CleanupPlan&) = default;

    // The items alone as a pretty-printed array with sorted keys; "[]" when they
    // cannot be written. The planner admits only items that can be.
    std::string json() const;
};

} // namespace sorvane
