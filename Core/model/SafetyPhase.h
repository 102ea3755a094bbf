/*
 * The two phases in which evidence can be gathered, with their text names.
 */
#pragma once

#include "Core/base/EnumStrings.h"

namespace sorvane {

enum class SafetyPhase { scan, executionPreflight };

template <> struct EnumNames<SafetyPhase> {
    static constexpr std::array<std::string_view, 2> names{"scan", "executionPreflight"};
};

} // namespace sorvane
