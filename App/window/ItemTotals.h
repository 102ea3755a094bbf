#pragma once

#include "Core/model/StorageItem.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sorvane {

// Byte sums of shown items. A saved scan may hold any size, so every sum holds at
// the ends of the range instead of wrapping around.
namespace ItemTotals {

using Items = std::vector<std::reference_wrapper<const StorageItem>>;
// One total per kind, in declaration order.
using KindTotals = std::array<std::int64_t, 6>;

// The sum of the items' allocated bytes.
std::int64_t bytes(const Items& items);

KindTotals byKind(const Items& items);

// The number of items of each kind.
std::array<std::int64_t, 6> counts(const Items& items);

} // namespace ItemTotals

} // namespace sorvane
