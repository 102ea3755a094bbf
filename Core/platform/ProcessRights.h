#pragma once

#include <cstdint>
#include <sys/types.h>

namespace sorvane::ProcessRights {

// Whether file permissions stop this process the way they stop its user: not
// so for root, nor for a process holding CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH
// (a copy given file capabilities), which read other users' folders as well.
bool administrator();

// The same decision from an effective user and effective capability set
// (bit n: capability n).
bool administrator(uid_t effectiveUser, std::uint64_t effectiveCapabilities);

} // namespace sorvane::ProcessRights
