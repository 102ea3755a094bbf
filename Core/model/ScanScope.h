#pragma once

#include "Core/base/EnumStrings.h"

namespace sorvane {

// What a scan walks: the machine's accessible userland, or only the chosen folders.
enum class ScanScope { mac, folders };

template <> struct EnumNames<ScanScope> {
    static constexpr std::array<std::string_view, 2> names{"mac", "folders"};
};

} // namespace sorvane
