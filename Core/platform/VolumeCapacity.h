#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane::VolumeCapacity {

// The capacity of the volume holding a folder, as the home-volume resource values report it.
struct Reading {
    std::int64_t availableBytes = 0; // what an unprivileged user may still write
    std::int64_t totalBytes = 0;
    std::optional<bool> isLocal; // nothing when the file-system type cannot be read

    friend bool operator==(const Reading&, const Reading&) = default;
};

// Nothing when the folder cannot be opened or its volume cannot be queried, or a
// byte count does not fit 64 bits.
std::optional<Reading> read(std::string_view folder);

} // namespace sorvane::VolumeCapacity
