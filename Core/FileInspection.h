#pragma once

#include "Core/platform/PathProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::FileInspection {

// Lexically standardised absolute path (no empty, "." or ".." components, no
// trailing "/") with the profile's alias folders rewritten to their targets.
// Symbolic links are not resolved. Idempotent.
std::string canonicalURL(std::string_view path, const PathProfile& profile = PathProfile::host());

// True when the path has no "." or ".." component, exists, and reaches its item
// through real folders only, apart from the profile's alias folders resolving
// exactly to their targets.
bool safePath(std::string_view path, const PathProfile& profile = PathProfile::host());

// A safe path naming a directory that is not on a network or FUSE volume and
// not kept by a cloud provider.
bool safeLocalDirectory(std::string_view path, const PathProfile& profile = PathProfile::host());

// The whole content of a safe regular file of at most `limit` bytes, or nothing.
// Never blocks on special files; a file that grows while read gives nothing.
std::optional<std::string> readMetadata(std::string_view path, std::int64_t limit,
                                        const PathProfile& profile = PathProfile::host());

// Containment on canonical path strings: equal, or a prefix followed by "/";
// "/" contains everything.
bool contains(std::string_view ancestor, std::string_view path);

} // namespace sorvane::FileInspection
