/*
 * Checks that a path reaches its item through real folders, and reads small files only through
 * such paths. safePath rejects "." and ".." components, then runs lstat on the path and on each
 * ancestor up to "/", refusing any symbolic link except a profile alias whose realpath equals its
 * listed target. checkLocalDirectory and readMetadata both start from safePath: the first confirms
 * a folder on a volume not known to be remote and keeps its status, the second reads a regular
 * file within a byte limit.
 */
#include "Core/files/FileInspection.h"

#include "Core/paths/PathText.h"

#include "Core/base/Interrupted.h"
#include "Core/platform/SysCalls.h"
#include "Core/platform/VolumeFacts.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace sorvane::FileInspection {

namespace {

// Splits at each slash, so empty parts from leading, doubled or trailing slashes are simply
// skipped; "/a/./b" meets "." as its third part and returns true.
bool hasDotComponent(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto part = path.substr(start, end - start);
        if (part == "." || part == "..") return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool safePath(std::string_view path, const PathProfile& profile) {
    // The dot test sees the raw text, before trailing slashes are trimmed.
    if (path.empty() || hasDotComponent(path)) return false;
    std::string current(PathText::withoutTrailingSlashes(path));
    if (current.front() != '/') return false;
    while (true) {
        if (current == "/") return true;
        struct stat status {};
        if (sys::lstat(current.c_str(), &status) != 0) return false;
        if (S_ISLNK(status.st_mode)) {
            bool accepted = false;
            for (const auto& [alias, target] : profile.systemAliases) {
                if (current != alias) continue;
                // realpath with a null buffer returns memory from malloc, hence std::free as the
                // deleter.
                std::unique_ptr<char, decltype(&std::free)> resolved(sys::realpath(current.c_str(), nullptr),
                                                                     &std::free);
                accepted = resolved && target == resolved.get();
                break;
            }
            if (!accepted) return false;
        }
        // The path is absolute, so its parent is never empty: "/x" shortens to "/".
        current.resize(PathText::parentOf(current).size());
    }
}

bool safeLocalDirectory(std::string_view path, const PathProfile& profile) {
    return checkLocalDirectory(path, profile).localDirectory;
}

LocalDirectoryCheck checkLocalDirectory(std::string_view path, const PathProfile& profile) {
    LocalDirectoryCheck check;
    if (!safePath(path, profile)) return check;
    check.safePath = true;
    const std::string target(PathText::withoutTrailingSlashes(path));
    // O_PATH answers fstat and fstatfs without needing read access to the folder.
    sys::FileDescriptor fd(sys::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return check;
    if (sys::fstat(fd.get(), &check.status) != 0) return check;
    if (!S_ISDIR(check.status.st_mode)) return check;
    const auto local = VolumeFacts::volumeIsLocal(fd.get());
    // Only a definite non-local answer refuses; when the volume's kind cannot be told, the check
    // goes on.
    if (local.has_value() && !*local) return check;
    check.localDirectory = !VolumeFacts::isUbiquitousItem();
    return check;
}

std::optional<std::string> readMetadata(std::string_view path, std::int64_t limit,
                                        const PathProfile& profile) {
    if (limit < 0 || !safePath(path, profile)) return std::nullopt;
    const std::string target(path);
    sys::FileDescriptor fd(sys::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct stat status {};
    if (sys::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        status.st_size > limit)
        return std::nullopt;

    // One read may return short: keep reading until end of file or one byte past the limit.
    const auto wanted = static_cast<std::size_t>(limit) + 1;
    // The extra byte makes growth visible: with limit 100 and st_size 40 the buffer holds 41, the
    // first read returns 40, the second returns 0, and filled ends at 40.
    std::string bytes(std::min<std::size_t>(wanted, static_cast<std::size_t>(status.st_size) + 1), '\0');
    std::size_t filled = 0;
    while (filled < wanted) {
        // A full buffer grows to twice its size plus one, capped at limit + 1: 41 becomes 83, then
        // 101.
        if (filled == bytes.size()) bytes.resize(std::min(wanted, bytes.size() * 2 + 1));
        const ssize_t got = retryInterrupted(
            [&] { return sys::read(fd.get(), bytes.data() + filled, bytes.size() - filled); });
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // An empty file gives nothing, as does one that grew past the limit after fstat.
    if (filled == 0 || filled > static_cast<std::size_t>(limit)) return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

} // namespace sorvane::FileInspection
