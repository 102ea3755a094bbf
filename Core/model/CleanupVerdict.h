/*
 * Lists the four cleanup verdicts with their text names. auto_ carries an underscore because auto
 * is a C++ keyword; its name is still "auto".
 */
#pragma once

#include "Core/base/EnumStrings.h"

namespace sorvane {

enum class CleanupVerdict { auto_, recommend, blocked, never };

template <> struct EnumNames<CleanupVerdict> {
    static constexpr std::array<std::string_view, 4> names{"auto", "recommend", "blocked", "never"};
};

} // namespace sorvane
