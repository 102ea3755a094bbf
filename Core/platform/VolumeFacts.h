#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace sorvane::VolumeFacts {

// False for network and FUSE file systems (nfs, smb/cifs, sshfs and every
// fuse.*, 9p, afs, ceph and alike), true otherwise.
bool isLocalFilesystemType(std::int64_t filesystemType);

// The same test on the type name of /proc/self/mountinfo ("nfs4", "fuse.sshfs"),
// for deciding about a mount without touching it: opening a dead server's
// mount point can block for minutes.
bool isLocalFilesystemName(std::string_view type);

// Volume-is-local for the volume holding an open descriptor; nothing when fstatfs
// fails. Asked afresh every time: the kernel hands a device number to the next
// mount as soon as the last one goes, so an answer kept by device could describe
// another volume in a long-running process.
std::optional<bool> volumeIsLocal(int fd);

// Linux has no dataless (evicted) files, no cloud-kept items the kernel knows of
// and no opaque folder packages.
constexpr bool isDataless(const struct stat&) {
    return false;
}
constexpr bool isUbiquitousItem() {
    return false;
}
constexpr bool isPackage() {
    return false;
}

} // namespace sorvane::VolumeFacts
