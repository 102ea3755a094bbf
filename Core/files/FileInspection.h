#pragma once

#include "Core/base/Date.h"
#include "Core/base/ScanCancellation.h"
#include "Core/model/Measurement.h"
#include "Core/paths/CanonicalPaths.h"
#include "Core/paths/PathProfile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace sorvane::FileInspection {

// True when the path has no "." or ".." component, exists, and reaches its item
// through real folders only, apart from the profile's alias folders resolving
// exactly to their targets.
bool safePath(std::string_view path, const PathProfile& profile = PathProfile::host());

// A safe path naming a directory that is not on a network or FUSE volume and
// not kept by a cloud provider.
bool safeLocalDirectory(std::string_view path, const PathProfile& profile = PathProfile::host());

// The answer of one safe-local-directory test, kept so that the admission which
// asked can measure the folder without walking its path again. Not to be kept
// beyond that: the folder may change as soon as the answer is given.
struct LocalDirectoryCheck {
    bool safePath = false;       // the path test passed
    bool localDirectory = false; // and the path names a safe local directory
    struct stat status {};       // the folder's own status, read without following a link
};

LocalDirectoryCheck checkLocalDirectory(std::string_view path,
                                        const PathProfile& profile = PathProfile::host());

// The whole content of a safe regular file of at most `limit` bytes, or nothing.
// Never blocks on special files; a file that grows while read gives nothing.
std::optional<std::string> readMetadata(std::string_view path, std::int64_t limit,
                                        const PathProfile& profile = PathProfile::host());

// Entries one measuring walk inspects at most, the folder itself included.
inline constexpr std::int64_t measurementEntryLimit = 200'000;

// Walks one folder on the calling thread: allocated and logical bytes and the
// number of non-folder entries (hard links once, by device and inode), the newest
// modification time, and a fingerprint of every inspected entry's metadata that is
// reproducible to the byte from the same file-system state. Symbolic links are
// counted, never followed. A stop, the deadline, the entry limit or any entry that
// cannot be read leaves `complete` false with whatever was gathered; a refused
// folder, a stop before the walk or a folder that cannot be opened also leave the
// fingerprint empty. Never throws.
Measurement measure(std::string_view path, ScanCancellation& cancellation, Date deadline,
                    std::int64_t entryLimit = measurementEntryLimit,
                    const PathProfile& profile = PathProfile::host());

// The same walk of a folder whose check has just been made: the check's answer
// and the folder's status are taken as they are.
Measurement measure(std::string_view path, const LocalDirectoryCheck& check, ScanCancellation& cancellation,
                    Date deadline, std::int64_t entryLimit = measurementEntryLimit,
                    const PathProfile& profile = PathProfile::host());

} // namespace sorvane::FileInspection
