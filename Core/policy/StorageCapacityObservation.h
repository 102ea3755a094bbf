#pragma once

#include "Core/base/Date.h"

#include <cstdint>

namespace sorvane {

// One reading of the home volume's capacity.
struct StorageCapacityObservation {
    std::int64_t availableBytes = 0;
    std::int64_t totalBytes = 0;
    Date date;

    friend bool operator==(const StorageCapacityObservation&, const StorageCapacityObservation&) = default;
};

} // namespace sorvane
