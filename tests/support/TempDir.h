#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace sorvane::test {

// A fresh folder under the system temporary folder, removed with everything in it
// (permissions restored first) when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Absolute path with every symbolic link resolved.
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const;

    // Creates the folder and its missing parents.
    std::string makeDir(std::string_view relative) const;
    // Creates the file (and its parents) with the given content.
    std::string writeFile(std::string_view relative, std::string_view content) const;
    std::string symlink(std::string_view target, std::string_view relative) const;
    // writeFile one name at a time from this folder down, so that the path may
    // pass the system's length limit, which a path-based call cannot.
    std::string writeLongFile(std::string_view relative, std::string_view content) const;

  private:
    std::string path_;
};

// Folders "/pp…/pp…" of exactly `bytes` bytes (at least 2), each name short enough
// for the system: appended to a path, they make it as long as wanted.
std::string fillerFolders(std::size_t bytes);

// Permission bits of the item itself (not followed), or 0 when it cannot be read.
mode_t modeOf(const std::string& path);
// The whole file, or "" when it cannot be read.
std::string contentOf(const std::string& path);

} // namespace sorvane::test
