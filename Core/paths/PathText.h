#pragma once

#include <string>
#include <string_view>

namespace sorvane::PathText {

// `base` joined with `name` by exactly one "/".
inline std::string appending(std::string_view base, std::string_view name) {
    std::string path;
    path.reserve(base.size() + 1 + name.size());
    path.append(base);
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

// `path` without its trailing "/"s; "/" stays.
inline std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// The last component; "/" for the root.
inline std::string_view lastComponent(std::string_view path) {
    if (path == "/") return path;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The parent of an absolute path; "/" for the root and its children.
inline std::string_view parentOf(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// `path` for display in the sheets: a path inside `home` as "~" and the rest
// from its "/" ("~/src/app"); `home` itself and every other path unchanged.
// Only a leading `home` followed by "/" counts, so "/home/developer" stays
// whole for the home "/home/dev". A home of "/" shortens nothing.
inline std::string abbreviatedPath(std::string_view path, std::string_view home) {
    home = withoutTrailingSlashes(home);
    if (home == "/" || path.size() <= home.size() || !path.starts_with(home) || path[home.size()] != '/')
        return std::string(path);
    return std::string("~").append(path.substr(home.size()));
}

// `path` for a results row: every occurrence of `home`, wherever it stands, as
// "~", so `home` itself reads "~" and "/home/dev/a/home/dev/b" reads "~/a~/b".
// An occurrence must end a folder name: "/home/developer" is another user's
// home, not "~eloper". An empty home or "/" replaces nothing: every path would
// lose its slashes.
inline std::string homeReplacedPath(std::string_view path, std::string_view home) {
    home = withoutTrailingSlashes(home);
    if (home.empty() || home == "/") return std::string(path);
    std::string shown;
    shown.reserve(path.size());
    std::size_t from = 0;
    for (auto found = path.find(home); found != std::string_view::npos; found = path.find(home, from)) {
        const std::size_t end = found + home.size();
        if (end < path.size() && path[end] != '/') {
            from = found + 1;
            continue;
        }
        shown.append(path.substr(0, found)).push_back('~');
        path.remove_prefix(end);
        from = 0;
    }
    return shown.append(path);
}

} // namespace sorvane::PathText
