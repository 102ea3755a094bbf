#pragma once

#include "Core/paths/PathProfile.h"

#include <string>
#include <string_view>

// Canonical paths are the one form in which paths are compared; the file
// inspection namespace is where callers have always found them.
namespace sorvane::FileInspection {

// Lexically standardised absolute path (no empty, "." or ".." components, no
// trailing "/") with the profile's alias folders rewritten to their targets.
// Symbolic links are not resolved. Idempotent.
std::string canonicalURL(std::string_view path, const PathProfile& profile = PathProfile::host());

// `path` begins with `folder` followed by "/": the text test beneath contains().
// No canonical path begins with "//", so by this test alone nothing lies below "/".
inline bool startsWithFolder(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Containment on canonical path strings: equal, or a prefix followed by "/";
// "/" contains everything. Inline: the walks ask it for every entry.
inline bool contains(std::string_view ancestor, std::string_view path) {
    return ancestor == "/" || path == ancestor || startsWithFolder(path, ancestor);
}

} // namespace sorvane::FileInspection
