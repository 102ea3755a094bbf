#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::AppInfo {

// The compiled-in information list: an XML or binary property list whose top
// level is a dictionary. Absent, malformed or non-dictionary lists hold nothing.
inline constexpr std::string_view resourcePath = ":/Info.plist";

// A string entry of the given list bytes; nothing when the key is missing or not
// a string.
std::optional<std::string> stringEntry(std::string_view plistBytes, std::string_view key);

// A string entry of the compiled-in list.
std::optional<std::string> stringEntry(std::string_view key);

// The name the window shows: "CFBundleDisplayName" of the given list when it is
// a string, an empty one included; otherwise the product name "Sorvane".
std::string appDisplayName(std::string_view plistBytes);

// appDisplayName of the compiled-in list.
std::string appDisplayName();

} // namespace sorvane::AppInfo
