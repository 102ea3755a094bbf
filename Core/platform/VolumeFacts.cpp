#include "Core/platform/VolumeFacts.h"

#include "Core/platform/SysCalls.h"

#include <array>

namespace sorvane::VolumeFacts {

namespace {

// f_type magic numbers of file systems whose data lives elsewhere.
constexpr std::array<std::int64_t, 16> kRemoteTypes{
    0x6969,     // nfs
    0x517B,     // smb
    0xFF534D42, // cifs
    0xFE534D42, // smb2
    0x65735546, // fuse (sshfs and every fuse.* type)
    0x01021997, // 9p (v9fs)
    0x5346414F, // afs
    0x6B414653, // kafs
    0x00C36400, // ceph
    0x73757245, // coda
    0x564C,     // ncp
    0x0BD00BD0, // lustre
    0x7461636F, // ocfs2
    0x01161970, // gfs2
    0x47504653, // gpfs
    0x19830326, // fhgfs / beegfs
};

// Their names as the mount table gives them; every fuse.* type besides.
constexpr std::array<std::string_view, 20> kRemoteNames{
    "nfs",  "nfs4", "smbfs", "smb3",   "cifs",  "fuse", "fuseblk", "9p",     "afs",   "ceph",
    "coda", "ncp",  "ncpfs", "lustre", "ocfs2", "gfs2", "gpfs",    "beegfs", "fhgfs", "kafs",
};

} // namespace

bool isLocalFilesystemName(std::string_view type) {
    if (type.starts_with("fuse.")) return false;
    for (const auto remote : kRemoteNames)
        if (type == remote) return false;
    return true;
}

bool isLocalFilesystemType(std::int64_t filesystemType) {
    // f_type is a signed word; compare the low 32 bits so sign extension never hides a match.
    const std::int64_t type = filesystemType & 0xFFFFFFFF;
    for (const auto remote : kRemoteTypes)
        if (type == remote) return false;
    return true;
}

std::optional<bool> volumeIsLocal(int fd) {
    struct statfs status {};
    if (sys::fstatfs(fd, &status) != 0) return std::nullopt;
    return isLocalFilesystemType(static_cast<std::int64_t>(status.f_type));
}

} // namespace sorvane::VolumeFacts
