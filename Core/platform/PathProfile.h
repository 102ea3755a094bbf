#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sorvane {

// The path facts that differ between the system Sorvane was designed on and the
// one it runs on. Both tables are data, so the rules that use them are tested
// with either.
struct PathProfile {
    // Alias folder and the target it must resolve to, tried in order.
    std::vector<std::pair<std::string, std::string>> systemAliases;

    static const PathProfile& linuxProfile();
    static const PathProfile& macOSProfile();
    // The profile of the machine we run on.
    static const PathProfile& host();
};

} // namespace sorvane
