/*
 * Produces canonical paths. standardized splits the path on slashes, drops empty and "." parts and
 * lets ".." remove the part before it. canonicalURL then rewrites the first alias that contains
 * the result to that alias's target.
 */
#include "Core/paths/CanonicalPaths.h"

#include <vector>

namespace sorvane::FileInspection {

namespace {

std::string standardized(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto part = path.substr(start, end - start);
        // A ".." at the top is dropped, so "/../a" gives "/a" and "/a/./b/../c/" gives "/a/c". A
        // relative "a/b" also comes out as "/a/b".
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    if (parts.empty()) return "/";
    std::string result;
    result.reserve(path.size());
    for (const auto part : parts) {
        result.push_back('/');
        result.append(part);
    }
    return result;
}

} // namespace

std::string canonicalURL(std::string_view path, const PathProfile& profile) {
    std::string standard = standardized(path);
    for (const auto& [alias, target] : profile.systemAliases) {
        // With the alias "/var" mapped to "/private/var", "/var/log" becomes "/private/var"
        // followed by "/log". An alias of "/" is skipped because it would contain every path.
        if (contains(alias, standard) && alias != "/") return target + standard.substr(alias.size());
    }
    return standard;
}

} // namespace sorvane::FileInspection
