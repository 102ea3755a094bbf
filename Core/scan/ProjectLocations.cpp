#include "Core/scan/ProjectLocations.h"

#include "Core/base/JsonCoding.h"
#include "Core/base/StandardOrder.h"
#include "Core/base/TextFields.h"
#include "Core/paths/PathText.h"

#include "Core/files/FileInspection.h"
#include "Core/platform/FolderListing.h"
#include "Core/platform/SysCalls.h"

#include <algorithm>
#include <optional>

namespace sorvane::ProjectLocations {

namespace {

struct Candidate {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// A safe path to a real folder, with the identity that tells two names of one folder apart.
std::optional<Candidate> safeFolder(std::string path, const PathProfile& profile) {
    if (!FileInspection::safePath(path, profile)) return std::nullopt;
    struct stat status {};
    if (sys::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return Candidate{std::move(path), status.st_dev, status.st_ino};
}

bool holdsMarker(const std::string& folder) {
    for (const auto marker : projectFolderMarkers) {
        struct stat status {};
        if (sys::fstatat(AT_FDCWD, PathText::appending(folder, marker).c_str(), &status, 0) == 0) return true;
    }
    return false;
}

std::vector<std::string> visibleEntries(std::string_view home) {
    std::vector<std::string> names;
    const std::string path(home);
    FolderListing listing(
        sys::FileDescriptor(sys::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)));
    FolderListing::Entry entry;
    // A name that is not valid UTF-8 could never be saved as a scan folder.
    while (listing.next(entry)) {
        const std::string_view name(entry.name, entry.nameLength);
        if (name[0] != '.' && JsonCoding::isValidUTF8(name)) names.emplace_back(name);
    }
    return names;
}

void sortForDisplay(std::vector<std::string>& paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return StandardOrder::ascending(a, b);
    });
}

} // namespace

std::vector<std::string> suggested(std::string_view home, const PathProfile& profile) {
    const std::vector<std::string> entries = visibleEntries(home);
    std::vector<Candidate> found;
    // Where the names came from, file systems ignore case: "projects" is the
    // customary folder too. The name as written is tried even when the home
    // folder cannot be listed.
    for (const auto name : knownProjectFolderNames) {
        if (auto folder = safeFolder(PathText::appending(home, name), profile))
            found.push_back(std::move(*folder));
        const std::string lower = TextFields::asciiLowercased(name);
        for (const auto& entry : entries)
            if (entry != name && TextFields::asciiLowercased(entry) == lower)
                if (auto folder = safeFolder(PathText::appending(home, entry), profile))
                    found.push_back(std::move(*folder));
    }

    for (const auto& name : entries) {
        if (std::find(suggestionExcludedNames.begin(), suggestionExcludedNames.end(), name) !=
            suggestionExcludedNames.end())
            continue;
        auto folder = safeFolder(PathText::appending(home, name), profile);
        if (folder && holdsMarker(folder->path)) found.push_back(std::move(*folder));
    }

    // On a case-insensitive volume "Code" and "code" name one folder: keep the first name.
    // Here they may be two folders, and each is proposed.
    std::vector<std::string> paths;
    std::vector<const Candidate*> kept;
    for (const auto& candidate : found) {
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const Candidate* other) {
            return other->path == candidate.path ||
                   (other->device == candidate.device && other->inode == candidate.inode);
        });
        if (seen) continue;
        kept.push_back(&candidate);
        paths.push_back(candidate.path);
    }
    sortForDisplay(paths);
    return paths;
}

} // namespace sorvane::ProjectLocations
