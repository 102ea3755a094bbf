/*
 * Declares the six groups that found items are sorted into, with their text names and the title
 * and symbol lookups.
 */
#pragma once

#include "Core/base/EnumStrings.h"

#include <string_view>

namespace sorvane {

enum class StorageKind { dependencies, builds, caches, simulators, workspaces, review };

template <> struct EnumNames<StorageKind> {
    static constexpr std::array<std::string_view, 6> names{"dependencies", "builds",     "caches",
                                                           "simulators",   "workspaces", "review"};
};

// The heading shown for the kind, for example "Package caches" for caches.
std::string_view title(StorageKind kind);
// The symbol name that keys the kind's icon.
std::string_view symbol(StorageKind kind);

} // namespace sorvane
