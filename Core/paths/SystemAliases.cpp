#include "Core/paths/SystemAliases.h"

#include "Core/paths/CanonicalPaths.h"
#include "Core/paths/PathText.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

// Read once, before any seam a test could replace exists: plain system calls.
namespace sorvane::SystemAliases {

std::vector<std::pair<std::string, std::string>> linkedVarFolders(std::string_view root,
                                                                  std::string_view varFolder, uid_t owner) {
    std::vector<std::pair<std::string, std::string>> aliases;
    const std::string folder(root);
    struct Closing {
        void operator()(DIR* listing) const { ::closedir(listing); }
    };
    const std::unique_ptr<DIR, Closing> listing(::opendir(folder.c_str()));
    if (!listing) return aliases;
    while (const dirent* entry = ::readdir(listing.get())) {
        struct stat status {};
        if (::fstatat(::dirfd(listing.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Anyone who may write the folder may make a link; only the system's own stand for its folders.
        if (!S_ISLNK(status.st_mode) || status.st_uid != owner) continue;
        const std::string link = PathText::appending(folder, entry->d_name);
        const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(link.c_str(), nullptr),
                                                                   &std::free);
        if (!resolved || !FileInspection::startsWithFolder(resolved.get(), varFolder)) continue;
        struct stat target {};
        if (::lstat(resolved.get(), &target) != 0 || !S_ISDIR(target.st_mode)) continue;
        aliases.emplace_back(link, resolved.get());
    }
    std::sort(aliases.begin(), aliases.end());
    return aliases;
}

} // namespace sorvane::SystemAliases
