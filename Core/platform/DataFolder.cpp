#include "Core/platform/DataFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace sorvane::DataFolder {

namespace {

std::string joined(std::string_view folder, std::string_view relative) {
    std::string result(folder);
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    if (result != "/") result.push_back('/');
    result.append(relative);
    return result;
}

std::optional<std::string> passwordHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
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
    if (const char* home = std::getenv("HOME"); home && *home == '/') return location(xdg, home);
    const auto fallback = passwordHome();
    return location(xdg, fallback ? std::string_view(*fallback) : std::string_view());
}

} // namespace sorvane::DataFolder
