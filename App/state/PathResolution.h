#pragma once

#include <string>
#include <string_view>

namespace sorvane::PathResolution {

// The absolute path with every symbolic link in its existing part resolved, the
// missing rest appended as written; "." and ".." go lexically first. A path that
// is not absolute comes back unchanged.
std::string resolvingSymlinks(std::string_view path);

} // namespace sorvane::PathResolution
