/*
 * Turns a raw scan request into a ScanConfiguration and answers the location questions the scan
 * asks of it. make() canonicalises the home and roots. It takes the user's XDG cache and data
 * folders only when the home is the user's own, fills in default automatic roots, and keeps only
 * those temporary roots that lie inside the scan's bounding roots, deduplicated and sorted.
 * homePlace() maps a designed home-relative path through the profile's home places, and
 * managedStorageRoots() and cacheTargets() build on it. cacheTargets() also reads settings files
 * line by line with small UTF-8 trimming and key-value helpers, then drops any cache that overlaps
 * managed storage.
 */
#include "Core/scan/ScanConfiguration.h"

#include "Core/paths/PathText.h"

#include "Core/base/UnicodeText.h"

#include "Core/base/JsonCoding.h"
#include "Core/files/FileInspection.h"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace sorvane {

namespace {

using FileInspection::canonicalURL;
using FileInspection::contains;

// Canonicalises each path under the profile, keeping the given order and any duplicates.
std::vector<std::string> canonical(const std::vector<std::string>& paths, const PathProfile& profile) {
    std::vector<std::string> result;
    result.reserve(paths.size());
    for (const auto& path : paths)
        result.push_back(canonicalURL(path, profile));
    return result;
}

// Keeps the first occurrence of each path in its original order, with a linear search per path, so
// the cost grows with the square of the list length.
void removeDuplicates(std::vector<std::string>& paths) {
    std::vector<std::string> unique;
    unique.reserve(paths.size());
    for (auto& path : paths)
        if (std::find(unique.begin(), unique.end(), path) == unique.end()) unique.push_back(std::move(path));
    paths = std::move(unique);
}

// Decoders for text already known to be valid UTF-8.
char32_t codePointAt(std::string_view text, std::size_t& index) {
    // Reads one code point at index and moves index past it. The lead byte gives the number of
    // continuation bytes (0xF0 and up three, 0xE0 and up two, else one), and the mask keeps its
    // payload bits. Example: "é" is C3 A9, so extra is 1, C3 & 0x1F is 3, and (3 << 6) | 0x29 is
    // 0xE9. The loop also stops at the end of text, so a cut-off sequence never reads past it.
    const auto lead = static_cast<unsigned char>(text[index++]);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t c = lead & (0x3F >> extra);
    for (int i = 0; i < extra && index < text.size(); ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[index++]) & 0x3F);
    return c;
}

// Needs end > 0. Steps back over continuation bytes (10xxxxxx) to the lead byte, moves end there
// so the caller can keep walking backwards, then decodes forwards from it.
char32_t codePointBefore(std::string_view text, std::size_t& end) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    std::size_t index = start;
    end = start;
    return codePointAt(text, index);
}

bool isQuote(char32_t c) {
    return c == '"' || c == '\'';
}

// Drops whole code points from the front, then from the back, while trim accepts them; each side
// stops at the first one it rejects. Example: with isQuote, "'x'" gives x, and a text of quotes
// only gives an empty view because the back loop never passes start.
template <class Predicate> std::string_view trimmed(std::string_view text, Predicate trim) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!trim(codePointAt(text, next))) break;
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t previous = end;
        if (!trim(codePointBefore(text, previous))) break;
        end = previous;
    }
    return text.substr(start, end - start);
}

// '=', space and tab each end a key.
bool isSeparator(char c) {
    return c == '=' || c == ' ' || c == '\t';
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// Key up to the first separator; the value is everything after that one separator.
std::optional<KeyValue> splitOnce(std::string_view line) {
    // Leading separators are skipped, so an indented line still yields its key.
    std::size_t keyStart = 0;
    while (keyStart < line.size() && isSeparator(line[keyStart]))
        ++keyStart;
    std::size_t separator = keyStart;
    while (separator < line.size() && !isSeparator(line[separator]))
        ++separator;
    // A line with no separator, or with nothing after it such as "cache=", has no value. Example:
    // "store-dir=/x" gives key "store-dir" and value "/x".
    if (separator + 1 >= line.size()) return std::nullopt;
    return KeyValue{line.substr(keyStart, separator - keyStart), line.substr(separator + 1)};
}

// For a canonical absolute path the slash count is its number of names: "/Users/a/.npm" has 3 and
// "/" has 0.
std::size_t nameCount(std::string_view canonicalPath) {
    if (canonicalPath == "/") return 0;
    return static_cast<std::size_t>(std::count(canonicalPath.begin(), canonicalPath.end(), '/'));
}

// Yields the cache folder that one settings line names for this setting, or nothing when the line
// is for another key or the folder fails any rule below.
std::optional<std::string> configuredCache(std::string_view line,
                                           const ScanConfiguration::CacheSetting& setting,
                                           const ScanConfiguration& configuration) {
    const auto pair = splitOnce(line);
    if (!pair) return std::nullopt;
    // Quotes around the key are ignored, so "cache"=/x matches the key cache.
    if (trimmed(pair->key, isQuote) != setting.key) return std::nullopt;

    // Whitespace is stripped first and quotes second, so ' "/a b" ' becomes /a b with its inner
    // space kept.
    std::string value(trimmed(trimmed(pair->value, UnicodeText::isWhitespaceOrNewline), isQuote));
    // Only the tilde is replaced: with home /home/a, "~/x" becomes /home/a/x.
    if (value.starts_with("~/")) value.replace(0, 1, configuration.home);
    // A NUL would cut the path short wherever it is used, and no folder name
    // worth measuring holds another control character.
    if (!value.starts_with("/") || value.find('$') != std::string::npos ||
        UnicodeText::containsControlCharacter(value))
        return std::nullopt;

    // A setting with an appended component, such as the .npmrc cache key with _cacache, names the
    // folder's parent, so the component is added before canonicalising.
    std::string candidate = canonicalURL(
        setting.appendedComponent.empty() ? value : PathText::appending(value, setting.appendedComponent),
        configuration.profile);
    // A shallow folder, the home itself or one of its ancestors is no cache of anyone's.
    if (nameCount(candidate) < 3 || candidate == configuration.home) return std::nullopt;
    // The last name must contain cache or store in any letter case, as _cacache or .pnpm-store do.
    const auto name = UnicodeText::lowercased(PathText::lastComponent(candidate));
    if (name.find("cache") == std::string::npos && name.find("store") == std::string::npos)
        return std::nullopt;
    if (FileInspection::startsWithFolder(configuration.home, candidate)) return std::nullopt;
    return candidate;
}

// True when either path contains the other, so a cache inside managed storage and a cache holding
// it are both caught.
bool overlaps(std::string_view a, std::string_view b) {
    return contains(a, b) || contains(b, a);
}

} // namespace

// Paths are canonicalised here once, so later comparisons see one spelling of each.
ScanConfiguration ScanConfiguration::make(std::string_view home, const std::vector<std::string>& roots,
                                          ScanScope scope,
                                          const std::optional<std::vector<std::string>>& automaticRoots,
                                          const std::optional<std::vector<std::string>>& temporaryRoots,
                                          std::int64_t maxEntries, double maxSeconds,
                                          std::int64_t largeFolderBytes, const PathProfile& profile,
                                          const UserFolders& user) {
    ScanConfiguration configuration;
    configuration.profile = profile;
    configuration.home = canonicalURL(home, profile);
    configuration.roots = canonical(roots, profile);
    configuration.scope = scope;

    // The home counts as the user's own only when both canonicalise to the same path, and an empty
    // user home never matches. This flag decides XDG use and the defaults below.
    const bool realHome = !user.home.empty() && configuration.home == canonicalURL(user.home, profile);
    // An XDG folder is used only for the real home and only when it is set; otherwise the standard
    // subpath below the home is used. Example: home /home/a with no XDG cache gives
    // /home/a/.cache.
    const auto userFolder = [&](const std::optional<std::string>& xdg, std::string_view standard) {
        return realHome && xdg ? canonicalURL(*xdg, profile)
                               : PathText::appending(configuration.home, standard);
    };
    configuration.cacheHome = userFolder(user.cache, ".cache");
    configuration.dataHome = userFolder(user.data, ".local/share");
    // Explicit automatic roots win and are canonicalised; otherwise the real home takes the
    // profile's defaults and any other home stands alone.
    if (automaticRoots)
        configuration.automaticRoots = canonical(*automaticRoots, profile);
    else if (realHome)
        configuration.automaticRoots = profile.defaultAutomaticRoots;
    else
        configuration.automaticRoots = {configuration.home};

    std::vector<std::string> candidates;
    std::vector<std::string> bounds;
    // In folders scope only explicit temporary roots count, and they must lie inside a chosen
    // root. In mac scope the system and user temporary folders are defaults only when neither root
    // list was given and the home is real, and they must lie inside the home or an automatic root.
    if (scope == ScanScope::folders) {
        if (temporaryRoots) candidates = *temporaryRoots;
        bounds = configuration.roots;
    } else {
        if (temporaryRoots) {
            candidates = *temporaryRoots;
        } else if (!automaticRoots && realHome) {
            candidates.push_back(profile.systemTemporaryRoot);
            if (user.temporary) candidates.push_back(*user.temporary);
        }
        bounds.push_back(configuration.home);
        bounds.insert(bounds.end(), configuration.automaticRoots.begin(), configuration.automaticRoots.end());
    }
    // Canonicalising before deduplicating makes two spellings of one folder collapse. Every
    // candidate that no bound contains is then dropped; for example, /tmp with /home/a as the only
    // bound goes.
    candidates = canonical(candidates, profile);
    removeDuplicates(candidates);
    std::erase_if(candidates, [&](const std::string& candidate) {
        return std::none_of(bounds.begin(), bounds.end(),
                            [&](const std::string& bound) { return contains(bound, candidate); });
    });
    // Byte order, which gives the sorted invariant the header states.
    std::sort(candidates.begin(), candidates.end());
    configuration.temporaryRoots = std::move(candidates);

    configuration.maxEntries = maxEntries;
    configuration.maxSeconds = maxSeconds;
    configuration.largeFolderBytes = largeFolderBytes;
    return configuration;
}

// Only the first profile place with this designed path counts: its base picks cache, data or the
// home, and its place is the path below that folder. With no such place, the designed path is
// returned below the home unchanged. The views point into this configuration and into designed, so
// they must not outlive either.
std::pair<std::string_view, std::string_view> ScanConfiguration::homePlace(std::string_view designed) const {
    for (const auto& place : profile.homePlaces) {
        if (place.designed != designed) continue;
        const std::string& folder = place.base == PathProfile::Base::cache  ? cacheHome
                                    : place.base == PathProfile::Base::data ? dataHome
                                                                            : home;
        // A configuration not made by make() knows no such folder: the designed place.
        if (!folder.empty()) return {folder, place.place};
        break;
    }
    return {home, designed};
}

// Groups are joined without deduplication, so a path in two groups appears twice.
std::vector<std::string> ScanConfiguration::discoveryRoots() const {
    if (scope == ScanScope::folders) return roots;
    std::vector<std::string> result = temporaryRoots;
    result.insert(result.end(), automaticRoots.begin(), automaticRoots.end());
    result.insert(result.end(), roots.begin(), roots.end());
    return result;
}

// Fixed below the home and untouched by the profile's home places, as is derivedRoot().
std::string ScanConfiguration::devicesRoot() const {
    return PathText::appending(home, "Library/Developer/CoreSimulator/Devices");
}

std::string ScanConfiguration::derivedRoot() const {
    return PathText::appending(home, "Library/Developer/Xcode/DerivedData");
}

// Keeps the order of managedStoragePaths, which callers pair by index with their own texts.
std::vector<std::string> ScanConfiguration::managedStorageRoots() const {
    std::vector<std::string> managed;
    for (const auto designed : managedStoragePaths) {
        const auto [folder, relative] = homePlace(designed);
        managed.push_back(PathText::appending(folder, relative));
    }
    return managed;
}

std::vector<std::string> ScanConfiguration::cacheTargets() const {
    std::vector<std::string> targets;
    for (const auto designed : knownCacheTargets) {
        const auto [folder, relative] = homePlace(designed);
        targets.push_back(PathText::appending(folder, relative));
    }

    // Each setting reads its file anew, so .npmrc is read once per key. A file for which
    // readMetadata yields nothing, or that is not UTF-8, is skipped. Every matching line adds a
    // target, so a key set twice yields both folders.
    for (const auto& setting : configuredCacheSettings) {
        const auto text =
            FileInspection::readMetadata(PathText::appending(home, setting.file), settingsFileLimit, profile);
        if (!text || !JsonCoding::isValidUTF8(*text)) continue;
        for (const auto line : UnicodeText::nonEmptyLines(*text))
            if (auto target = configuredCache(line, setting, *this)) targets.push_back(std::move(*target));
    }

    // Duplicates go first, then any target that holds or lies inside managed storage, which is
    // measured separately; the rest are byte-sorted.
    removeDuplicates(targets);
    const auto managed = managedStorageRoots();
    std::erase_if(targets, [&](const std::string& target) {
        return std::any_of(managed.begin(), managed.end(),
                           [&](const std::string& root) { return overlaps(root, target); });
    });
    std::sort(targets.begin(), targets.end());
    return targets;
}

} // namespace sorvane
