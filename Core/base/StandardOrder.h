#pragma once

#include <string>
#include <string_view>

// The order a file manager lists names in: the user's language, letter case
// ignored, runs of digits compared by value ("v2" before "v10").
namespace sorvane::StandardOrder {

// A key whose byte order (std::string's operator<) is that order. Making a key
// costs about one comparison: lists that sort many times keep one per name.
std::string sortKey(std::string_view text);

// `a` comes strictly before `b`.
bool ascending(std::string_view a, std::string_view b);

} // namespace sorvane::StandardOrder
