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

    // Walked in scope "mac" when the scan is of the user's own home and no list is given.
    std::vector<std::string> defaultAutomaticRoots{};
    // The shared temporary folder, walked beside the user's own one.
    std::string systemTemporaryRoot{};

    // The operating system's own folders. An entry ending in "*" stands for every
    // name at its place that begins with the text before the star ("/lib*": /lib64).
    std::vector<std::string> protectedSystemRoots{};
    // System plumbing the walk never enters.
    std::vector<std::string> excludedSystemRoots{};
    // Where other volumes appear; walked only inside a chosen root below them.
    // Never counted as system folders, even below a protected root.
    std::vector<std::string> mountAreas{};
    // The system's private state; below it only the allowed roots and their
    // ancestors are walked.
    std::string privateRoot{};
    std::vector<std::string> allowedPrivateRoots{};
    // A home below the private root is walked as well, with its ancestors.
    bool homeAllowedBelowPrivateRoot = false;
    // Folders the walk never enters wherever they lie, by their last names
    // (".local/share/Trash" for a home's trash).
    std::vector<std::string> excludedFolderTrails{};
    // Folders below the user's data folder the walk never enters ("Trash").
    std::vector<std::string> excludedDataFolders{};

    // The folder a designed location below the home is looked for in.
    enum class Base { home, cache, data };
    // A designed location below the home that lives elsewhere here: `place` below `base`.
    struct HomePlace {
        std::string designed;
        Base base = Base::home;
        std::string place;
        friend bool operator==(const HomePlace&, const HomePlace&) = default;
    };
    std::vector<HomePlace> homePlaces{};

    friend bool operator==(const PathProfile&, const PathProfile&) = default;

    static const PathProfile& linuxProfile();
    static const PathProfile& macOSProfile();
    // The profile of the machine we run on: the Linux profile with the system's
    // own links into /var as its aliases, read once.
    static const PathProfile& host();
};

} // namespace sorvane
