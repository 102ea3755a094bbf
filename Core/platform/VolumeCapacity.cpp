#include "Core/platform/VolumeCapacity.h"

#include "Core/platform/SysCalls.h"
#include "Core/platform/VolumeFacts.h"

#include <string>
#include <sys/statvfs.h>

namespace sorvane::VolumeCapacity {

namespace {

std::optional<std::int64_t> bytes(std::uint64_t blocks, std::uint64_t blockSize) {
    std::int64_t result = 0;
    if (__builtin_mul_overflow(blocks, blockSize, &result)) return std::nullopt;
    return result;
}

} // namespace

std::optional<Reading> read(std::string_view folder) {
    const std::string path(folder);
    // O_PATH needs no read access to the folder and answers fstat, fstatfs and fstatvfs.
    sys::FileDescriptor fd(sys::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    struct statvfs volume {};
    if (::fstatvfs(fd.get(), &volume) != 0) return std::nullopt;
    // f_bavail leaves out the blocks reserved for root, as a user's available capacity should.
    const auto available = bytes(volume.f_bavail, volume.f_frsize);
    const auto total = bytes(volume.f_blocks, volume.f_frsize);
    if (!available || !total) return std::nullopt;
    struct stat status {};
    std::optional<bool> local;
    if (sys::fstat(fd.get(), &status) == 0) local = VolumeFacts::volumeIsLocal(fd.get());
    return Reading{*available, *total, local};
}

} // namespace sorvane::VolumeCapacity
