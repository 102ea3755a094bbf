#include "Core/platform/PathProfile.h"

namespace sorvane {

const PathProfile& PathProfile::linuxProfile() {
    // Linux has no /private: /var, /tmp and /etc are real folders.
    static const PathProfile profile{};
    return profile;
}

const PathProfile& PathProfile::macOSProfile() {
    static const PathProfile profile{{
        {"/var", "/private/var"},
        {"/tmp", "/private/tmp"},
        {"/etc", "/private/etc"},
    }};
    return profile;
}

const PathProfile& PathProfile::host() { return linuxProfile(); }

} // namespace sorvane
