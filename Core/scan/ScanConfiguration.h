#pragma once

#include "Core/model/ScanScope.h"
#include "Core/paths/PathProfile.h"
#include "Core/platform/UserFolders.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane {

// The immutable description of one scan. Every path is canonical under `profile`.
struct ScanConfiguration {
    std::string home;
    std::vector<std::string> roots; // chosen roots, in the given order, duplicates kept
    ScanScope scope = ScanScope::mac;
    std::vector<std::string> automaticRoots;
    std::vector<std::string> temporaryRoots; // unique, inside the bounding roots, sorted
    std::int64_t maxEntries = 0;
    double maxSeconds = 0;
    std::int64_t largeFolderBytes = 0;
    // The platform facts the location rules read for this scan.
    PathProfile profile;
    // The folders the profile's home places lie in: the user's XDG folders for
    // the user's own home, else below the home (".cache", ".local/share").
    std::string cacheHome;
    std::string dataHome;

    friend bool operator==(const ScanConfiguration&, const ScanConfiguration&) = default;

    // Absent automatic or temporary roots take the defaults: the profile's roots
    // and temporary folders for the user's own home, the home alone otherwise.
    // `user` tells which home is the user's own. Never fails.
    static ScanConfiguration make(std::string_view home, const std::vector<std::string>& roots,
                                  ScanScope scope,
                                  const std::optional<std::vector<std::string>>& automaticRoots,
                                  const std::optional<std::vector<std::string>>& temporaryRoots,
                                  std::int64_t maxEntries, double maxSeconds, std::int64_t largeFolderBytes,
                                  const PathProfile& profile = PathProfile::host(),
                                  const UserFolders& user = UserFolders::current());

    // Package-manager cache folders, relative to the home folder as designed;
    // the profile's home places say where some lie here (homePlace()).
    static constexpr std::array<std::string_view, 14> knownCacheTargets{
        ".npm/_cacache",
        ".cache/yarn",
        "Library/Caches/Yarn",
        "Library/pnpm/store",
        "Library/Caches/pnpm",
        ".pnpm-store",
        "Library/Caches/org.swift.swiftpm",
        "Library/Caches/Homebrew",
        "Library/Caches/pip",
        ".cache/pip",
        "Library/Caches/uv",
        ".cache/uv",
        ".gradle/caches",
        ".cargo/registry/cache",
    };

    // A settings file in the home folder that may name a further cache folder.
    struct CacheSetting {
        std::string_view file;
        std::string_view key;
        std::string_view appendedComponent; // empty: the folder as named
    };
    static constexpr std::array<CacheSetting, 3> configuredCacheSettings{{
        {".npmrc", "cache", "_cacache"},
        {".npmrc", "store-dir", ""},
        {".yarnrc", "cache-folder", ""},
    }};
    static constexpr std::int64_t settingsFileLimit = 65536;

    // Emulator and virtual-machine storage, relative to the home folder as designed.
    static constexpr std::array<std::string_view, 2> managedStoragePaths{
        ".android/avd", "Library/Containers/com.docker.docker/Data/vms"};

    // Where a designed location below the home lies under this profile, as the
    // folder and the relative path below it.
    std::pair<std::string_view, std::string_view> homePlace(std::string_view designed) const;

    // Where the discovery walk starts: the chosen roots, or in scope "mac" the
    // temporary, automatic and chosen roots in that order.
    std::vector<std::string> discoveryRoots() const;
    std::string devicesRoot() const;
    std::string derivedRoot() const;
    // Emulator and virtual-machine storage, measured as known locations.
    std::vector<std::string> managedStorageRoots() const;
    // Known and configured package-manager caches, sorted; reads ".npmrc" and
    // ".yarnrc" on every call.
    std::vector<std::string> cacheTargets() const;
};

} // namespace sorvane
