// The location rules, in order: the texts of the classified kinds; small path and
// name helpers (existence, paths below a base, protected roots, Xcode projects and
// project markers, workspace name tokens, checkouts); then the rules as the header
// lists them: within, protectedSystemPath, excluded, projectContext, classify,
// workspaceGroup, recognized.

#include "Core/files/FileInspection.h"

#include "Core/base/JsonCoding.h"
#include "Core/base/TextFields.h"
#include "Core/base/UnicodeText.h"
#include "Core/base/Uuid.h"
#include "Core/paths/PathText.h"
#include "Core/platform/FolderListing.h"
#include "Core/platform/SysCalls.h"
#include "Core/scan/ScannerRules.h"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace sorvane::Scanner {

namespace {

using FileInspection::canonicalURL;
using FileInspection::startsWithFolder;

// Texts that classify() pairs with a kind and a rebuild command; each item built from a
// classification carries them.
constexpr std::string_view dependenciesExplanation =
    "Installed JavaScript packages. Reinstalling needs network access and any private-registry credentials. "
    "Unrecorded local edits will be lost.";
constexpr std::string_view projectOutputExplanation =
    "Project-associated output folder. It may also contain tracked files, local configuration or retained "
    "test "
    "evidence. Review Git and active-use evidence before making any plan.";
constexpr std::string_view projectOutputRebuild = "Inspect the owning project's documented build or test "
                                                  "command; retained evidence may have no replacement";
constexpr std::string_view swiftExplanation =
    "Swift build products and dependency checkouts. Save any local checkout edits before cleaning.";
constexpr std::string_view rustExplanation = "Rust compiler output. Recreated by your next Cargo build.";
constexpr std::string_view webExplanation =
    "Generated web-framework output or task cache. Stop the development server before cleaning.";

// Exact, case-sensitive comparison against a fixed list of any length.
template <std::size_t N> bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Follows symbolic links, as an existence test by name does.
bool exists(const std::string& path) {
    struct stat status {};
    // Flags 0 makes fstatat follow links, so a link whose target is missing counts as absent.
    return sys::fstatat(AT_FDCWD, path.c_str(), &status, 0) == 0;
}

// The part of `path` after base + "/", when it lies below the base.
std::optional<std::string_view> belowBase(std::string_view path, std::string_view base) {
    // With base "/", the empty base makes "/x" yield "x"; otherwise the test below would demand a
    // second "/".
    if (base == "/") base = {};
    if (!path.starts_with(base)) return std::nullopt;
    auto rest = path.substr(base.size());
    // The separator check keeps siblings sharing a prefix out: path "/ab" with base "/a" leaves
    // rest "b", not "/b", so the result is empty.
    if (!rest.starts_with('/')) return std::nullopt;
    return rest.substr(1);
}

// within(path, base + "/" + relative) without building the joined path.
bool withinJoined(std::string_view path, std::string_view base, std::string_view relative) {
    const auto rest = belowBase(path, base);
    // Example: path "/h/Library/Caches/x", base "/h", relative "Library/Caches" gives rest
    // "Library/Caches/x", which lies within the relative folder, so true.
    return rest && FileInspection::contains(relative, *rest);
}

// Inside base + "/" + relative and not that folder itself.
bool strictlyWithinJoined(std::string_view path, std::string_view base, std::string_view relative) {
    const auto rest = belowBase(path, base);
    return rest && startsWithFolder(*rest, relative);
}

// No empty, "." or ".." component and no trailing "/": standardising would change nothing.
bool isStandard(std::string_view path) {
    // Only absolute paths qualify, so a relative one always goes through canonicalURL.
    if (!path.starts_with('/')) return false;
    if (path == "/") return true;
    // The end cases are tested apart because the find() calls below only see a component followed
    // by "/".
    if (path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..")) return false;
    return path.find("//") == std::string_view::npos && path.find("/./") == std::string_view::npos &&
           path.find("/../") == std::string_view::npos;
}

bool matchesProtectedRoot(std::string_view path, std::string_view root) {
    // A root ending in "*" is a plain text prefix: "/Sys*" covers both "/System/a" and "/SysX";
    // other roots need whole-folder containment.
    if (root.ends_with('*')) {
        root.remove_suffix(1);
        return path.starts_with(root);
    }
    // A plain "/" root never matches, otherwise every path would count as protected.
    return within(path, root) && root != "/";
}

// An entry named "<anything>.xcodeproj" or ".xcworkspace"; a leading dot starts a
// hidden name, not an extension.
bool hasXcodeProjectExtension(std::string_view name) {
    // The last dot decides: "A.b.xcodeproj" yields "xcodeproj"; a name whose only dot is its first
    // character has no extension.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return isOneOf(name.substr(dot + 1), xcodeProjectExtensions);
}

bool holdsXcodeProject(const std::string& folder, const PathProfile& profile) {
    // The folder is checked before it is opened, and O_NOFOLLOW makes the open fail when its last
    // component is a symbolic link; each matching entry then gets its own directory check, so a
    // plain file with a project-like name does not count.
    if (!FileInspection::safeLocalDirectory(folder, profile)) return false;
    FolderListing listing(sys::FileDescriptor(
        sys::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)));
    FolderListing::Entry entry;
    while (listing.next(entry)) {
        const std::string_view name(entry.name, entry.nameLength);
        if (hasXcodeProjectExtension(name) &&
            FileInspection::safeLocalDirectory(PathText::appending(folder, name), profile))
            return true;
    }
    return false;
}

bool holdsProjectMarker(const std::string& folder, const PathProfile& profile) {
    // Marker files are tried first, each read up to projectMarkerLimit; only when none can be read
    // is the folder listed for a project bundle.
    for (const auto marker : projectMarkerFiles)
        if (FileInspection::readMetadata(PathText::appending(folder, marker), projectMarkerLimit, profile))
            return true;
    return holdsXcodeProject(folder, profile);
}

// Lowercases the name and returns the first listed token it starts with followed by a hyphen; a
// token already ending in "-" is used as listed. For a listed token "x", the name "X-1" lowercases
// to "x-1" and yields "x", while "x1" yields nothing. The token is returned as listed, not taken
// from the name.
std::optional<std::string_view> nameToken(std::string_view name) {
    const auto lower = UnicodeText::lowercased(name);
    for (const auto token : workspaceNameTokens) {
        const std::string prefix = token.ends_with('-') ? std::string(token) : std::string(token) + "-";
        if (lower.starts_with(prefix)) return token;
    }
    return std::nullopt;
}

// Only the ends are stripped: "x-" becomes "x", while a hyphen inside the token stays.
std::string withoutHyphenEnds(std::string_view token) {
    while (token.starts_with('-'))
        token.remove_prefix(1);
    while (token.ends_with('-'))
        token.remove_suffix(1);
    return std::string(token);
}

// A ".git" folder, or the ".git" file a linked worktree holds instead.
bool isCheckout(std::string_view folder, const PathProfile& profile) {
    const auto git = PathText::appending(folder, ".git");
    // A ".git" directory counts outright; otherwise the ".git" file must be readable within
    // gitFileLimit, be valid UTF-8 and begin with "gitdir:", so an empty or binary file does not
    // count.
    if (FileInspection::safeLocalDirectory(git, profile)) return true;
    const auto text = FileInspection::readMetadata(git, gitFileLimit, profile);
    return text && JsonCoding::isValidUTF8(*text) && text->starts_with("gitdir:");
}

// Re-derives the item from its path now: it must lie in a discovery root, not be excluded, and
// still classify to the same kind, so a folder whose sibling marker file has since gone is no
// longer recognized.
bool recognizedByClassification(const std::string& path, const StorageItem& item,
                                const ScanConfiguration& configuration) {
    const auto roots = configuration.discoveryRoots();
    if (std::none_of(roots.begin(), roots.end(), [&](const std::string& root) { return within(path, root); }))
        return false;
    if (excluded(path, configuration)) return false;
    const auto classification = classify(path, configuration.profile);
    return classification && classification->kind == item.kind;
}

} // namespace

bool within(std::string_view child, std::string_view parent) {
    // Argument order is swapped: within(child, parent) asks whether parent contains child.
    return FileInspection::contains(parent, child);
}

bool protectedSystemPath(std::string_view path, const PathProfile& profile) {
    // Tested under the alias name, so "/private/etc/hosts" counts as "/etc/hosts". The walk
    // asks for every folder, so a path already standard is not copied.
    std::string storage;
    std::string_view standard = path;
    if (!isStandard(path)) {
        // Only a non-standard path is canonicalised; storage keeps that copy alive for the view.
        storage = canonicalURL(path, profile);
        standard = storage;
    }
    // The first alias whose target holds the path rewrites that prefix and ends the search; a
    // target of "/" is skipped because every path lies within it.
    for (const auto& [alias, target] : profile.systemAliases) {
        if (target != "/" && within(standard, target)) {
            // Built in a separate string because standard may view storage; assigning into storage
            // directly would read from the buffer being overwritten.
            std::string aliased = alias + std::string(standard.substr(target.size()));
            storage = std::move(aliased);
            standard = storage;
            break;
        }
    }
    // A path inside a mount area is never protected, even when a protected root also covers it,
    // because this test runs first.
    for (const auto& area : profile.mountAreas)
        if (within(standard, area)) return false;
    return std::any_of(profile.protectedSystemRoots.begin(), profile.protectedSystemRoots.end(),
                       [&](const std::string& root) { return matchesProtectedRoot(standard, root); });
}

bool excluded(std::string_view path, const ScanConfiguration& configuration) {
    const auto& profile = configuration.profile;
    if (protectedSystemPath(path, profile)) return true;

    // A path at or below any managed storage place under home is excluded, whatever else it is.
    for (const auto designed : ScanConfiguration::managedStoragePaths) {
        const auto [folder, relative] = configuration.homePlace(designed);
        if (withinJoined(path, folder, relative)) return true;
    }

    // Inside a mount area a path stays only when a configured root lying inside that area also
    // holds it: with area "/Volumes" and root "/Volumes/Disk/src", "/Volumes/Disk/src/app" stays
    // but "/Volumes/Disk/other" is excluded. Empty areas are skipped.
    for (const auto& area : profile.mountAreas) {
        if (area.empty() || !within(path, area)) continue;
        const bool chosen =
            std::any_of(configuration.roots.begin(), configuration.roots.end(), [&](const std::string& root) {
                return startsWithFolder(root, area) && within(path, root);
            });
        if (!chosen) return true;
    }

    for (const auto& root : profile.excludedSystemRoots)
        if (FileInspection::contains(root, path)) return true;

    // Below the private root only paths inside an allowed root, or on the way down to one, pass:
    // allows() also accepts an ancestor of the root so the walk can reach it.
    if (!profile.privateRoot.empty() && startsWithFolder(path, profile.privateRoot)) {
        const auto allows = [&](std::string_view root) {
            return FileInspection::contains(root, path) || startsWithFolder(root, path);
        };
        // Image-based systems keep the homes there (/var/home/u).
        const bool homeAllowed =
            profile.homeAllowedBelowPrivateRoot && startsWithFolder(configuration.home, profile.privateRoot);
        const bool allowed =
            (homeAllowed && allows(configuration.home)) ||
            std::any_of(profile.allowedPrivateRoots.begin(), profile.allowedPrivateRoots.end(), allows);
        if (!allowed) return true;
    }

    // Everything under /usr is excluded except paths starting with "/usr/local".
    if (path.starts_with("/usr/") && !path.starts_with("/usr/local")) return true;
    if (path == "/Library") return true;

    const auto name = PathText::lastComponent(path);
    if (isOneOf(name, excludedFolderNames)) return true;
    // A trail must match whole trailing components: with trail "a/b", "/x/a/b" matches but
    // "/x/za/b" does not, since the character before the trail must be "/".
    for (const auto& trail : profile.excludedFolderTrails)
        if (path.size() > trail.size() && path.ends_with(trail) &&
            path[path.size() - trail.size() - 1] == '/')
            return true;
    // Data folders are tested only when dataHome is set.
    for (const auto& folder : profile.excludedDataFolders)
        if (!configuration.dataHome.empty() && withinJoined(path, configuration.dataHome, folder))
            return true;
    // Any folder named Library is excluded except /usr/local/Library.
    if (name == "Library" && path != "/usr/local/Library") return true;

    // The Library name test only catches the folder itself, not paths below it, so these two
    // subtrees under home are checked by joined path.
    if (withinJoined(path, configuration.home, "Library/Mobile Documents")) return true;
    return withinJoined(path, configuration.home, "Library/CloudStorage");
}

bool projectContext(std::string_view folder, const PathProfile& profile) {
    std::string current(folder);
    // Tests the folder and at most three ancestors, stopping once "/" has been tried: "/w/app/src"
    // tries "/w/app/src", "/w/app", "/w" and "/".
    for (int level = 0; level < 4; ++level) {
        if (holdsProjectMarker(current, profile)) return true;
        if (current == "/") break;
        current = std::string(PathText::parentOf(current));
    }
    return false;
}

std::optional<Classification> classify(std::string_view path, const PathProfile& profile) {
    const auto name = PathText::lastComponent(path);
    const auto parent = PathText::parentOf(path);
    // Tests a sibling of the folder by name, following links.
    const auto besides = [&](std::string_view file) { return exists(PathText::appending(parent, file)); };

    if (name == "node_modules" && besides("package.json")) {
        std::string_view rebuild = "npm install";
        // Lock files choose the rebuild command in the order pnpm, yarn, npm; with none of them,
        // plain "npm install".
        if (besides("pnpm-lock.yaml"))
            rebuild = "pnpm install --frozen-lockfile";
        else if (besides("yarn.lock"))
            rebuild = "yarn install";
        else if (besides("package-lock.json"))
            rebuild = "npm ci";
        return Classification{StorageKind::dependencies, dependenciesExplanation, rebuild};
    }
    // The rules run in order and the first match wins, so a name listed in projectOutputNames with
    // a project marker within four levels is classed here before the later rules can claim it.
    if (isOneOf(name, projectOutputNames) && projectContext(parent, profile))
        return Classification{StorageKind::builds, projectOutputExplanation, projectOutputRebuild};
    if (name == ".build" && besides("Package.swift"))
        return Classification{StorageKind::builds, swiftExplanation, "swift build"};
    if (name == "target" && besides("Cargo.toml"))
        return Classification{StorageKind::builds, rustExplanation, "cargo build"};
    if (isOneOf(name, webOutputNames) && besides("package.json"))
        return Classification{StorageKind::builds, webExplanation, "Run your project's build or dev command"};
    return std::nullopt;
}

std::optional<std::string> workspaceGroup(std::string_view folder, const ScanConfiguration& configuration) {
    // Asked for every walked folder: decided without copying any path. The roots are
    // sorted, so of nested ones ($TMPDIR inside /tmp) the innermost that holds the folder comes last.
    const std::string* temporaryRoot = nullptr;
    for (const auto& root : configuration.temporaryRoots)
        if (folder != root && within(folder, root)) temporaryRoot = &root;
    const bool agentRoot =
        std::any_of(agentWorktreeRoots.begin(), agentWorktreeRoots.end(), [&](std::string_view relative) {
            return strictlyWithinJoined(folder, configuration.home, relative);
        });
    if (!temporaryRoot && !agentRoot) return std::nullopt;

    const auto token = nameToken(PathText::lastComponent(folder));
    // Inside a checkout a name token wins; without one, the group follows the root, an agent root
    // taking precedence when both apply.
    if (isCheckout(folder, configuration.profile)) {
        if (token) return withoutHyphenEnds(*token);
        return agentRoot ? "Agent worktrees" : "Temporary repositories";
    }
    // Outside a checkout only a folder named for a tool, directly in a temporary root, counts.
    if (token && temporaryRoot && PathText::parentOf(folder) == *temporaryRoot)
        return withoutHyphenEnds(*token);
    return std::nullopt;
}

bool recognized(const StorageItem& item, const ScanConfiguration& configuration) {
    const auto& profile = configuration.profile;
    // The directory check uses the item's own url, the protection test its canonical path.
    const auto path = canonicalURL(item.url, profile);
    if (!FileInspection::safeLocalDirectory(item.url, profile) || protectedSystemPath(path, profile))
        return false;

    switch (item.kind) {
    case StorageKind::builds:
        // A build lying directly in the derived-data root is accepted without classification.
        if (PathText::parentOf(path) == configuration.derivedRoot()) return true;
        return recognizedByClassification(path, item, configuration);
    case StorageKind::dependencies:
        return recognizedByClassification(path, item, configuration);
    case StorageKind::caches: {
        const auto targets = configuration.cacheTargets();
        // A cache must equal one of the configured targets exactly; a folder below one does not
        // count.
        return std::find(targets.begin(), targets.end(), path) != targets.end();
    }
    case StorageKind::simulators: {
        // A simulator folder must sit directly in the devices root, be named by a UUID and match
        // the item's device ID ignoring ASCII case, so "ab12…" matches "AB12…".
        if (PathText::parentOf(path) != configuration.devicesRoot()) return false;
        const auto name = PathText::lastComponent(path);
        if (!Uuid::parse(name) || !item.deviceID) return false;
        return TextFields::asciiUppercased(*item.deviceID) == TextFields::asciiUppercased(name);
    }
    // Workspace and review items never pass this test.
    case StorageKind::workspaces:
    case StorageKind::review:
        return false;
    }
    // Reached only for a value outside the listed kinds.
    return false;
}

} // namespace sorvane::Scanner
