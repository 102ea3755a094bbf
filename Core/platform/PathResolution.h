#pragma once

#include <string>
#include <string_view>

namespace sorvane::PathResolution {

// The absolute path with every symbolic link in its existing part resolved, the
// missing rest appended as written; "." and ".." go lexically first. A path that
// is not absolute comes back unchanged. A part that cannot be resolved counts as
// missing.
std::string resolvingSymlinks(std::string_view path);

// The same walk, stricter: only a missing part (or one below a file) lets it
// move up. A part it cannot get through (no search permission, a link loop, a
// dangling link, a name too long, a file where the rest needs a folder) is given
// back with its path and error.
struct Resolution {
    std::string path; // the resolved path, or the part that could not be resolved
    int error = 0;    // 0 when resolved
};
Resolution resolvingSymlinksStrictly(std::string_view path);

} // namespace sorvane::PathResolution
