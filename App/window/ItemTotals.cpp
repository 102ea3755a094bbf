/*
 * Each function walks the items once, using the kind's underlying value as the index into a
 * six-slot array. Byte sums go through Saturating::add, so a total stops at the end of the int64
 * range. The counts are plain increments.
 */
#include "App/window/ItemTotals.h"

#include "Core/base/Saturating.h"

#include <cstddef>

namespace sorvane::ItemTotals {

std::int64_t bytes(const Items& items) {
    std::int64_t total = 0;
    for (const StorageItem& item : items)
        Saturating::add(total, item.measurement.bytes);
    return total;
}

KindTotals byKind(const Items& items) {
    KindTotals totals{};
    for (const StorageItem& item : items)
        Saturating::add(totals[static_cast<std::size_t>(item.kind)], item.measurement.bytes);
    return totals;
}

std::array<std::int64_t, 6> counts(const Items& items) {
    std::array<std::int64_t, 6> counts{};
    for (const StorageItem& item : items)
        ++counts[static_cast<std::size_t>(item.kind)];
    return counts;
}

} // namespace sorvane::ItemTotals
