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

// Containment on canonical path strings: equal, or a prefix followed by "/";
// "/" contains everything.
bool contains(std::string_view ancestor, std::string_view path);

} // namespace sorvane::FileInspection
