/*
 * Fills a UserFolders from an environment reader that callers can replace. An absolute HOME wins;
 * otherwise the home comes from the password database entry of the effective user. TMPDIR,
 * XDG_CACHE_HOME and XDG_DATA_HOME are kept only when absolute.
 */
#include "Core/platform/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace sorvane {

namespace {

std::optional<std::string> absolute(std::optional<std::string> value) {
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return value;
}

std::string passwordHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no bound, so a 16384-byte buffer is used instead.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A lookup error, no entry for the user or a null pw_dir all leave home empty rather than
    // failing.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    return found->pw_dir;
}

} // namespace

std::optional<std::string> UserFolders::processVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

UserFolders UserFolders::current(const Environment& environment) {
    UserFolders folders;
    if (auto home = absolute(environment("HOME")))
        folders.home = std::move(*home);
    else
        folders.home = passwordHome();
    folders.temporary = absolute(environment("TMPDIR"));
    folders.cache = absolute(environment("XDG_CACHE_HOME"));
    folders.data = absolute(environment("XDG_DATA_HOME"));
    return folders;
}

} // namespace sorvane
