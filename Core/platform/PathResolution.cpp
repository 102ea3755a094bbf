#include "Core/platform/PathResolution.h"

#include "Core/paths/CanonicalPaths.h"
#include "Core/paths/PathText.h"
#include "Core/platform/SysCalls.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace sorvane::PathResolution {

namespace {

// realpath answers only for a path that exists, so the walk moves up to the
// nearest ancestor it does answer for and keeps the rest as written.
Resolution resolve(std::string_view path, bool strict) {
    if (!path.starts_with('/')) return {std::string(path)};
    const std::string standard = FileInspection::canonicalURL(path);
    std::string_view existing = standard;
    for (;;) {
        const std::unique_ptr<char, decltype(&std::free)> resolved(
            sys::realpath(std::string(existing).c_str(), nullptr), &std::free);
        if (resolved) {
            std::string_view rest = std::string_view(standard).substr(existing.size());
            while (rest.starts_with('/'))
                rest.remove_prefix(1);
            if (rest.empty()) return {std::string(resolved.get())};
            if (strict) {
                // Nothing can ever be made below a file: saying so now beats failing at every write.
                struct stat status {};
                if (sys::lstat(resolved.get(), &status) == 0 && !S_ISDIR(status.st_mode))
                    return {std::string(existing), ENOTDIR};
                // realpath failed below an entry that is there: a link it could not follow.
                const auto next = PathText::appending(existing, rest.substr(0, rest.find('/')));
                if (sys::lstat(next.c_str(), &status) == 0) return {next, ENOENT};
            }
            return {PathText::appending(resolved.get(), rest)};
        }
        if (strict && errno != ENOENT && errno != ENOTDIR) return {std::string(existing), errno};
        if (existing == "/") return {standard};
        existing = PathText::parentOf(existing);
    }
}

} // namespace

std::string resolvingSymlinks(std::string_view path) {
    return resolve(path, false).path;
}

Resolution resolvingSymlinksStrictly(std::string_view path) {
    return resolve(path, true);
}

} // namespace sorvane::PathResolution
