#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// One line of /proc/self/mountinfo, the fields the change source needs.
struct MountEntry {
    int id = 0;
    std::string device;     // "major:minor" of the file system
    std::string root;       // the folder of that file system mounted here
    std::string mountPoint; // unescaped
    std::string type;
    std::string source;
    bool operator==(const MountEntry&) const = default;
};

namespace MountTable {

// Lines that do not parse are skipped; octal escapes ("\040") are decoded.
std::vector<MountEntry> parse(std::string_view text);

// This process's mount table; nothing when it cannot be read.
std::optional<std::vector<MountEntry>> readOwn();

} // namespace MountTable
} // namespace sorvane
