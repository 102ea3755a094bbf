#include "Core/platform/DataFolder.h"

#include "Core/paths/PathText.h"
#include "Core/platform/PathResolution.h"
#include "Core/platform/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace sorvane::DataFolder {

namespace {

std::string joined(std::string_view folder, std::string_view relative) {
    return PathText::appending(PathText::withoutTrailingSlashes(folder), relative);
}

// The folder itself when it exists, else the nearest folder above it, where it
// would be made; nothing when even "/" cannot be looked at.
std::optional<std::pair<std::string, struct stat>> nearestExisting(std::string path) {
    while (true) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0) return std::pair{path, status};
        if (errno != ENOENT || path == "/") return std::nullopt;
        path = std::string(PathText::parentOf(path));
    }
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
    if (!location)
        return {.folder = std::nullopt,
                .problem = "no home folder or XDG_DATA_HOME is known",
                .othersFolder = std::nullopt};
    auto resolution = PathResolution::resolvingSymlinksStrictly(*location);
    if (resolution.error != 0)
        return {.folder = std::nullopt,
                .problem = resolution.path + ": " + std::generic_category().message(resolution.error),
                .othersFolder = std::nullopt};
    const uid_t user = ::geteuid();
    if (const auto existing = nearestExisting(resolution.path)) {
        const auto& [path, status] = *existing;
        const bool itself = path == resolution.path;
        // Root owns the folders above every home and the shared ones like /tmp;
        // below those the user makes the folder as their own.
        if (status.st_uid != user && (itself || status.st_uid != 0))
            return {.folder = std::nullopt,
                    .problem = path + " belongs to another user",
                    .othersFolder = std::move(resolution.path)};
        // Best effort: a folder the user owns but cannot change is used as it is.
        if (itself && S_ISDIR(status.st_mode) && (status.st_mode & 077) != 0)
            ::chmod(path.c_str(), status.st_mode & 0700);
    }
    return {.folder = std::move(resolution.path), .problem = {}, .othersFolder = std::nullopt};
}

bool inAnotherUsersHome(const Resolved& dataFolder, std::string_view home) {
    if (dataFolder.othersFolder) return true;
    struct stat status {};
    return !home.empty() && ::stat(std::string(home).c_str(), &status) == 0 && status.st_uid != ::geteuid();
}

} // namespace sorvane::DataFolder
