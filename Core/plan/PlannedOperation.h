#pragma once

#include "Core/base/EnumStrings.h"

namespace sorvane {

// What a preview plan proposes for one item; nothing in Sorvane carries it out.
enum class PlannedOperation { moveFolderToTrash, eraseSimulator };

template <> struct EnumNames<PlannedOperation> {
    static constexpr std::array<std::string_view, 2> names{"moveFolderToTrash", "eraseSimulator"};
};

} // namespace sorvane
