/*
 * Resolves links by calling realpath on the canonical path and then on each shorter parent until
 * one exists, appending the unresolved tail to that result.
 */
#include "App/state/PathResolution.h"

#include "Core/paths/CanonicalPaths.h"
#include "Core/paths/PathText.h"
#include "Core/platform/SysCalls.h"

#include <cstdlib>
#include <memory>

namespace sorvane::PathResolution {

std::string resolvingSymlinks(std::string_view path) {
    if (!path.starts_with('/')) return std::string(path);
    const std::string standard = FileInspection::canonicalURL(path);
    std::string_view existing = standard;
    // Example: "/a/link/new/f", where only "/a/link" exists and points to "/b": the first two
    // attempts fail, then rest is "new/f", giving "/b/new/f".
    for (;;) {
        const std::unique_ptr<char, decltype(&std::free)> resolved(
            sys::realpath(std::string(existing).c_str(), nullptr), &std::free);
        if (resolved) {
            std::string_view rest = std::string_view(standard).substr(existing.size());
            while (rest.starts_with('/'))
                rest.remove_prefix(1);
            return rest.empty() ? std::string(resolved.get()) : PathText::appending(resolved.get(), rest);
        }
        // Root itself failing leaves nothing to resolve.
        if (existing == "/") return standard;
        existing = PathText::parentOf(existing);
    }
}

} // namespace sorvane::PathResolution
