#pragma once

#include "Core/base/JsonFwd.h"
#include "Core/plan/PlannedOperation.h"

#include <cstdint>
#include <string>

namespace sorvane {

// One entry of a preview plan, identified by its path.
struct PlannedItem {
    std::string path;  // canonical path of the item
    std::string title; // the item's title at planning time
    PlannedOperation operation = PlannedOperation::moveFolderToTrash;
    std::int64_t estimatedBytes = 0; // allocated bytes as the scan measured them

    const std::string& id() const { return path; }

    friend bool operator==(const PlannedItem&, const PlannedItem&) = default;

    // Exactly the four keys, in ascending order. Throws JsonError for a path or
    // title that is not valid UTF-8.
    Json toJson() const;
    // All four keys required; other keys are ignored.
    static PlannedItem fromJson(const Json& json);
};

} // namespace sorvane
