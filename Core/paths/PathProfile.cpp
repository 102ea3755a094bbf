#include "Core/paths/PathProfile.h"

#include "Core/paths/SystemAliases.h"

#include <array>
#include <string_view>

namespace sorvane {

namespace {

// Constant data, so a profile built during another file's static initialisation is complete.
constexpr std::array<std::string_view, 8> designedProtectedRoots{
    "/System", "/Applications", "/bin", "/sbin", "/dev", "/usr/bin", "/usr/lib", "/etc"};
constexpr std::array<std::string_view, 3> designedExcludedRoots{"/Network", "/cores", "/System/Volumes"};

std::vector<std::string> strings(const auto& texts) {
    return {texts.begin(), texts.end()};
}

PathProfile makeLinuxProfile() {
    PathProfile profile;
    // Linux has no /private: /var, /tmp and /etc are real folders. Its aliases are the
    // system's own links into /var, read from the running system (host()).
    // No /Library/Caches here: the root walk covers every cache folder there is.
    profile.defaultAutomaticRoots = {"/"};
    profile.systemTemporaryRoot = "/tmp";
    profile.protectedSystemRoots = strings(designedProtectedRoots);
    // Kernel views, runtime state, boot files and loader libraries are never user storage.
    for (const char* root : {"/proc", "/sys", "/run", "/boot", "/lib*", "/usr/sbin", "/lost+found", "/snap"})
        profile.protectedSystemRoots.emplace_back(root);
    profile.excludedSystemRoots = strings(designedExcludedRoots);
    // /run/media sits below the protected /run, but holds users' volumes.
    profile.mountAreas = {"/media", "/mnt", "/run/media"};
    // /var holds system state the way /private does; only its shared temporary folder
    // is user storage, and a home placed below it (/var/home/u).
    profile.privateRoot = "/var";
    profile.allowedPrivateRoots = {"/var/tmp"};
    profile.homeAllowedBelowPrivateRoot = true;
    // The trash, wherever the user's data folder lies.
    profile.excludedFolderTrails = {".local/share/Trash"};
    profile.excludedDataFolders = {"Trash"};
    // The package caches and Docker's disks where the tools keep them here, one for
    // one. DerivedData and simulator devices exist only where Xcode runs: kept as designed.
    using enum PathProfile::Base;
    profile.homePlaces = {
        {"Library/Caches/Yarn", cache, "yarn"},
        {"Library/pnpm/store", data, "pnpm/store"},
        {"Library/Caches/pnpm", cache, "pnpm"},
        {"Library/Caches/org.swift.swiftpm", cache, "org.swift.swiftpm"},
        {"Library/Caches/Homebrew", cache, "Homebrew"},
        {"Library/Caches/pip", cache, "pip"},
        {"Library/Caches/uv", cache, "uv"},
        {"Library/Containers/com.docker.docker/Data/vms", home, ".docker/desktop/vms"},
    };
    return profile;
}

PathProfile makeMacOSProfile() {
    PathProfile profile;
    profile.systemAliases = {
        {"/var", "/private/var"},
        {"/tmp", "/private/tmp"},
        {"/etc", "/private/etc"},
    };
    profile.defaultAutomaticRoots = {"/Library/Caches", "/"};
    profile.systemTemporaryRoot = "/private/tmp";
    profile.protectedSystemRoots = strings(designedProtectedRoots);
    profile.excludedSystemRoots = strings(designedExcludedRoots);
    profile.mountAreas = {"/Volumes"};
    profile.privateRoot = "/private";
    profile.allowedPrivateRoots = {"/private/var/folders", "/private/tmp", "/private/var/tmp"};
    return profile;
}

} // namespace

const PathProfile& PathProfile::linuxProfile() {
    static const PathProfile profile = makeLinuxProfile();
    return profile;
}

const PathProfile& PathProfile::macOSProfile() {
    static const PathProfile profile = makeMacOSProfile();
    return profile;
}

const PathProfile& PathProfile::host() {
    static const PathProfile profile = [] {
        PathProfile running = linuxProfile();
        running.systemAliases = SystemAliases::linkedVarFolders();
        return running;
    }();
    return profile;
}

} // namespace sorvane
