/*
 * Decides whether file permission checks stop this process. The no-argument overload reads the
 * effective user and capabilities and passes them to the other.
 */
#include "Core/platform/ProcessRights.h"

#include <initializer_list>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sorvane::ProcessRights {

bool administrator(uid_t effectiveUser, std::uint64_t effectiveCapabilities) {
    if (effectiveUser == 0) return true;
    for (const int right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        if (effectiveCapabilities & (std::uint64_t(1) << right)) return true;
    return false;
}

bool administrator() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // Unreadable rights are taken as none beyond the user's own.
    std::uint64_t effective = 0;
    // Version 3 gives two 32-bit words, low capabilities first; they are joined into one 64-bit
    // set.
    if (syscall(SYS_capget, &header, data) == 0)
        effective = std::uint64_t(data[0].effective) | std::uint64_t(data[1].effective) << 32;
    return administrator(::geteuid(), effective);
}

} // namespace sorvane::ProcessRights
