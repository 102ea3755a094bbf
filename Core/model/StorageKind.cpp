/*
 * Maps each storage kind to its display title and icon symbol name by indexing a constant table
 * with the enumerator's numeric value.
 */
#include "Core/model/StorageKind.h"

namespace sorvane {

std::string_view title(StorageKind kind) {
    static constexpr std::array<std::string_view, 6> titles{
        "Dependencies", "Build outputs",          "Package caches",
        "Simulators",   "Developer work folders", "Large folders to review"};
    // The index is the enumerator's position, so both tables must follow the order of StorageKind
    // and kind must be one of its six values.
    return titles[static_cast<std::size_t>(kind)];
}

std::string_view symbol(StorageKind kind) {
    static constexpr std::array<std::string_view, 6> symbols{"shippingbox",
                                                             "hammer",
                                                             "externaldrive",
                                                             "iphone",
                                                             "folder.badge.gearshape",
                                                             "folder.badge.questionmark"};
    return symbols[static_cast<std::size_t>(kind)];
}

} // namespace sorvane
