/*
 * Creates a private folder under the system temporary folder, builds test trees in it, and removes
 * everything on destruction. Path-based helpers go through std::filesystem and throw on failure.
 * writeLongFile walks down by descriptor, one name at a time, so that no call sees the whole path.
 */
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace sorvane::test {

TempDir::TempDir() {
    // mkdtemp rewrites the XXXXXX inside the buffer, which then names the created folder.
    std::string pattern = (fs::temp_directory_path() / "sorvane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // The canonical form resolves any symbolic link in the temporary folder's path.
    path_ = fs::canonical(pattern).string();
}

TempDir::~TempDir() {
    std::error_code error;
    // Owner rights are added to every entry first, since a folder a test made unwritable or
    // unsearchable would stop remove_all. Links are skipped because changing them would change
    // their targets.
    for (auto it =
             fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    // The iterator does not yield the root itself, and errors here are ignored.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

std::string TempDir::operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

std::string TempDir::makeDir(std::string_view relative) const {
    const auto full = *this / relative;
    fs::create_directories(full);
    return full;
}

std::string TempDir::writeFile(std::string_view relative, std::string_view content) const {
    const auto full = *this / relative;
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

std::string TempDir::symlink(std::string_view target, std::string_view relative) const {
    const auto full = *this / relative;
    fs::create_directories(fs::path(full).parent_path());
    fs::create_symlink(std::string(target), full);
    return full;
}

namespace {

// A descriptor of `relative` below `base`, its missing folders made on the way.
int openMadeFolders(const std::string& base, std::string_view relative) {
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 0;
    while (fd >= 0 && start < relative.size()) {
        auto end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        const std::string name(relative.substr(start, end - start));
        start = end + 1;
        // Leading, doubled and trailing slashes give empty names, which are skipped; an empty path
        // returns base itself.
        if (name.empty()) continue;
        // An existing entry is accepted; openat below then fails unless it is a real folder.
        if (::mkdirat(fd, name.c_str(), 0700) != 0 && errno != EEXIST) {
            ::close(fd);
            fd = -1;
            break;
        }
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = child;
    }
    if (fd < 0) throw std::runtime_error("cannot make " + base + "/" + std::string(relative));
    return fd;
}

} // namespace

std::string TempDir::writeLongFile(std::string_view relative, std::string_view content) const {
    const auto slash = relative.rfind('/');
    const int folder = openMadeFolders(path_, slash == std::string_view::npos ? std::string_view()
                                                                              : relative.substr(0, slash));
    const std::string name(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    const int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(folder);
    // A single write call is made, and a short write counts as failure.
    const bool written =
        fd >= 0 && ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    if (fd >= 0) ::close(fd);
    if (!written) throw std::runtime_error("cannot write " + *this / relative);
    return *this / relative;
}

std::string fillerFolders(std::size_t bytes) {
    std::string folders;
    while (bytes > 0) {
        // Never leave a single byte, which would be a "/" with no name.
        std::size_t part = std::min<std::size_t>(bytes, 201);
        // Example: 403 bytes give a 201-byte part, then 200 rather than 201 because 201 would
        // leave 1, then "/p" for the last 2.
        if (bytes - part == 1) --part;
        folders.append("/").append(part - 1, 'p');
        bytes -= part;
    }
    return folders;
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return status.st_mode & 07777;
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace sorvane::test
