#pragma once

#include "Core/model/StorageItem.h"
#include "Core/model/StorageKind.h"
#include "Core/paths/PathProfile.h"
#include "Core/scan/ScanConfiguration.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The location rules: pure functions of paths, the configuration and a few
// small reads. Callers pass canonical paths.
namespace sorvane::Scanner {

inline constexpr std::array<std::string_view, 5> excludedFolderNames{".git", ".Trash", ".Spotlight-V100",
                                                                     ".fseventsd", ".DocumentRevisions-V100"};
inline constexpr std::array<std::string_view, 5> projectMarkerFiles{
    "package.json", "Package.swift", "Cargo.toml", "CMakeLists.txt", "pyproject.toml"};
inline constexpr std::array<std::string_view, 2> xcodeProjectExtensions{"xcodeproj", "xcworkspace"};
inline constexpr std::array<std::string_view, 5> projectOutputNames{"build", "dist", "DerivedData",
                                                                    "native-derived", "results"};
inline constexpr std::array<std::string_view, 5> webOutputNames{".next", ".nuxt", ".svelte-kit", ".turbo",
                                                                ".parcel-cache"};
// Relative to the home folder.
inline constexpr std::array<std::string_view, 5> agentWorktreeRoots{
    ".codex/worktrees", ".claude/worktrees", ".cursor/worktrees", ".capy/worktrees", ".claude-worktrees"};
inline constexpr std::array<std::string_view, 8> workspaceNameTokens{"kestru",  "codex", "agent", "claude",
                                                                     "sorvane", "qd-",   "vorl-", "zm-"};

inline constexpr std::int64_t projectMarkerLimit = 1048576;
inline constexpr std::int64_t gitFileLimit = 65536;

inline constexpr std::string_view workspaceExplanation =
    "Temporary repository or agent workspace. Source, dirty changes, local commits and retained evidence may "
    "be "
    "unique. Review only; never treated as disposable.";
inline constexpr std::string_view workspaceRebuild = "Review and back up local work manually";
inline constexpr std::string_view workspaceProtection = "Review only · workspace source and local history";

// What a folder is by its name and its parent's marker files.
struct Classification {
    StorageKind kind = StorageKind::review;
    std::string_view explanation;
    std::string_view rebuild;

    friend bool operator==(const Classification&, const Classification&) = default;
};

// Equal, or below the parent; everything is within "/".
bool within(std::string_view child, std::string_view parent);

// One of the operating system's own folders or something inside one.
bool protectedSystemPath(std::string_view path, const PathProfile& profile = PathProfile::host());

// The discovery walk never enters it.
bool excluded(std::string_view path, const ScanConfiguration& configuration);

// The folder or one of its three nearest ancestors holds a project marker or an
// Xcode project folder.
bool projectContext(std::string_view folder, const PathProfile& profile = PathProfile::host());

// Dependencies or build output recognised by name beside their project's files.
std::optional<Classification> classify(std::string_view path,
                                       const PathProfile& profile = PathProfile::host());

// The group of a temporary repository or agent worktree, if the folder is one.
std::optional<std::string> workspaceGroup(std::string_view folder, const ScanConfiguration& configuration);

// Whether a stored item still names a location a scan would report.
bool recognized(const StorageItem& item, const ScanConfiguration& configuration);

} // namespace sorvane::Scanner
