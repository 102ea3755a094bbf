#include "Core/platform/DataFolder.h"

#include "Core/paths/PathText.h"
#include "Core/platform/UserFolders.h"

#include <cstdlib>

namespace sorvane::DataFolder {

namespace {

std::string joined(std::string_view folder, std::string_view relative) {
    return PathText::appending(PathText::withoutTrailingSlashes(folder), relative);
}

} // namespace

std::optional<std::string> location(std::optional<std::string_view> xdgDataHome, std::string_view home) {
    // The base directory rules ignore a relative value.
    if (xdgDataHome && !xdgDataHome->empty() && xdgDataHome->front() == '/')
        return joined(*xdgDataHome, "Sorvane");
    if (home.empty() || home.front() != '/') return std::nullopt;
    return joined(home, ".local/share/Sorvane");
}

std::optional<std::string> current() {
    std::optional<std::string_view> xdg;
    if (const char* value = std::getenv("XDG_DATA_HOME")) xdg = value;
    return location(xdg, UserFolders::current().home);
}

} // namespace sorvane::DataFolder
