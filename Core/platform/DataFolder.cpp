#include "Core/platform/DataFolder.h"

#include "Core/paths/PathText.h"
#include "Core/platform/PathResolution.h"
#include "Core/platform/UserFolders.h"

#include <cstdlib>
#include <system_error>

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

Resolved resolved(const std::optional<std::string>& location) {
    if (!location) return {.folder = std::nullopt, .problem = "no home folder or XDG_DATA_HOME is known"};
    auto resolution = PathResolution::resolvingSymlinksStrictly(*location);
    if (resolution.error != 0)
        return {.folder = std::nullopt,
                .problem = resolution.path + ": " + std::generic_category().message(resolution.error)};
    return {.folder = std::move(resolution.path), .problem = {}};
}

} // namespace sorvane::DataFolder
