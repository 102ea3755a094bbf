#pragma once

#include "Core/base/Date.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace sorvane::DevicePropertyList {

// A simulator's "device.plist" is a few kilobytes and flat; anything bigger or
// deeper is no such file, and the property-list parser recurses once per level.
inline constexpr std::size_t sizeLimit = 65'536;
inline constexpr std::size_t nestingLimit = 64;

// Whether the binary or XML property list nests containers no deeper than
// `limit` levels (the top dictionary is level one). Read without parsing:
// a malformed binary list, a cycle or a list too deep gives false. An XML list
// is judged by all the containers it writes, so one over `limit` of them is
// refused however flat, and so is one that holds a NUL byte.
bool nestedWithin(std::string_view bytes, std::size_t limit = nestingLimit);

// "lastBootedAt" of a property list of either format whose top level is a
// dictionary; nothing for a list over the size or nesting limit, a binary one
// the parser would copy out to more nodes than the size limit, one that does
// not parse, or a value that is not a date.
std::optional<Date> lastBootedAt(std::string_view bytes);

} // namespace sorvane::DevicePropertyList
