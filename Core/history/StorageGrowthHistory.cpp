/*
 * Keeps a bounded, date-ordered list of scan snapshots and reports per-path size changes between
 * the newest two. validate() enforces the rules: version, counts, strictly rising dates, key and
 * path form, sizes of at least zero and unique paths per snapshot. It runs at the start of
 * record(), changes() and write() and at the end of read(). toJson and fromJson only translate,
 * while read() and write() add file checks, the size limit and a round trip.
 */
#include "Core/history/StorageGrowthHistory.h"

#include "Core/base/JsonCoding.h"
#include "Core/base/KeyedHash.h"
#include "Core/paths/PathText.h"

#include "Core/base/UnicodeText.h"

#include "Core/files/AtomicFile.h"
#include "Core/files/FileInspection.h"
#include "Core/platform/SysCalls.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace sorvane {

using namespace JsonCoding;
using HistoryError = StorageGrowthHistory::HistoryError;

namespace {

// Limits count user-perceived characters (extended grapheme clusters). Each takes
// at least one byte, so only text longer in bytes than the limit needs counting.
bool withinCharacters(std::string_view text, std::size_t limit) {
    return text.size() <= limit || UnicodeText::characterCount(text, limit + 1) <= limit;
}

// Applied both to stored snapshot keys and to the key handed to record(). An empty key is refused,
// and only a key longer than 32,768 bytes is counted in characters.
bool validKey(const std::string& key) {
    return !key.empty() && isValidUTF8(key) &&
           withinCharacters(key, StorageGrowthHistory::maximumKeyCharacters);
}

bool validSample(const StorageGrowthHistory::Sample& sample, const PathProfile& profile) {
    const auto& path = sample.path;
    if (path.empty() || path.front() != '/') return false;
    // No file URL can carry a NUL, and text that is not UTF-8 could never be written.
    if (path.find('\0') != std::string::npos || !isValidUTF8(path)) return false;
    if (!withinCharacters(path, StorageGrowthHistory::maximumPathCharacters)) return false;
    // The path must already equal its canonical form, so one path cannot appear under two
    // spellings and changes() can match samples by plain string equality.
    if (FileInspection::canonicalURL(path, profile) != path) return false;
    return sample.allocatedBytes >= 0 && sample.logicalBytes >= 0;
}

// ENOTDIR also means nothing is there: when a path component is not a folder, as in /file/x, there
// is no file to find.
bool isMissing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

} // namespace

const char* HistoryError::what() const noexcept {
    return case_ == Case::invalid ? "invalid" : "tooLarge";
}

// Throws HistoryError::invalid at the first broken rule and changes nothing, so callers can run it
// before doing any work.
void StorageGrowthHistory::validate(const PathProfile& profile) const {
    if (version != currentVersion) throw HistoryError::invalid();
    if (snapshots.size() > maximumSnapshots) throw HistoryError::invalid();
    std::unordered_set<std::string_view, KeyedHash> paths;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const auto& snapshot = snapshots[i];
        // A Date counts whole clock ticks, so it is always finite.
        if (i > 0 && !(snapshot.date > snapshots[i - 1].date)) throw HistoryError::invalid();
        if (!validKey(snapshot.configurationKey)) throw HistoryError::invalid();
        if (snapshot.samples.size() > maximumSamples) throw HistoryError::invalid();
        // Paths need be unique only within one snapshot; the same path across snapshots is what
        // changes() compares.
        paths.clear();
        for (const auto& sample : snapshot.samples) {
            if (!validSample(sample, profile)) throw HistoryError::invalid();
            if (!paths.insert(sample.path).second) throw HistoryError::invalid();
        }
    }
}

bool StorageGrowthHistory::record(const ScanResult& result, const std::string& configurationKey, Date date,
                                  const PathProfile& profile) {
    validate(profile);
    if (result.cancelled || result.coverage.limited) return false;
    if (!validKey(configurationKey)) throw HistoryError::invalid();
    // A clock that stepped back (a restored machine, a hardware clock set to local
    // time) would otherwise refuse every scan until it passed the newest date: the
    // snapshots dated after this one go. A snapshot of the same date still refuses.
    const auto later =
        std::upper_bound(snapshots.begin(), snapshots.end(), date,
                         [](Date value, const Snapshot& snapshot) { return value < snapshot.date; });
    // upper_bound finds the first snapshot dated after date. With dates 1, 5, 9 and date 7, later
    // points at 9 and 5 < 7, so 9 is dropped below. With date 5, later still points at 9, but 5 is
    // not after 5, so the call throws.
    if (later != snapshots.begin() && !(date > std::prev(later)->date)) throw HistoryError::invalid();
    if (result.items.size() > maximumSamples) throw HistoryError::invalid();

    // The set views strings owned by result, which outlive the call. A repeated url throws even
    // when one copy is incomplete.
    std::unordered_set<std::string_view, KeyedHash> paths;
    paths.reserve(result.items.size());
    for (const auto& item : result.items)
        if (!paths.insert(item.url).second) throw HistoryError::invalid();

    Snapshot snapshot{date, configurationKey, result.coverage.skippedLocations > 0, {}};
    for (const auto& item : result.items) {
        // Incomplete measurements are left out, so a path can be absent from one snapshot.
        // changes() then finds no pair for it.
        if (!item.measurement.complete) continue;
        Sample sample{item.url, item.kind, item.measurement.bytes, item.measurement.logicalBytes};
        if (!validSample(sample, profile)) throw HistoryError::invalid();
        snapshot.samples.push_back(std::move(sample));
    }

    // Nothing is modified until every check above has passed, so a throwing call leaves the
    // history as it was.
    snapshots.erase(later, snapshots.end());
    snapshots.push_back(std::move(snapshot));
    if (snapshots.size() > maximumSnapshots)
        snapshots.erase(snapshots.begin(),
                        snapshots.begin() + static_cast<std::ptrdiff_t>(snapshots.size() - maximumSnapshots));
    return true;
}

std::map<std::string, StorageGrowthChange> StorageGrowthHistory::changes(const PathProfile& profile) const {
    std::map<std::string, StorageGrowthChange> result;
    try {
        validate(profile);
    } catch (const HistoryError&) {
        return result;
    }
    if (snapshots.size() < 2) return result;
    const auto& earlier = snapshots[snapshots.size() - 2];
    const auto& later = snapshots.back();
    // Different keys mean a different scope or different scan folders, whose sizes are not
    // comparable, so no change is reported.
    if (earlier.configurationKey != later.configurationKey) return result;

    std::unordered_map<std::string_view, const Sample*, KeyedHash> byPath;
    byPath.reserve(earlier.samples.size());
    for (const auto& sample : earlier.samples)
        byPath.emplace(sample.path, &sample);
    for (const auto& sample : later.samples) {
        const auto found = byPath.find(sample.path);
        // A path found only in the later snapshot is skipped, and so is one whose kind differs.
        if (found == byPath.end() || found->second->kind != sample.kind) continue;
        // Both sizes are at least 0, so the differences cannot overflow.
        result.emplace(sample.path, StorageGrowthChange{earlier.date, later.date,
                                                        sample.allocatedBytes - found->second->allocatedBytes,
                                                        sample.logicalBytes - found->second->logicalBytes});
    }
    return result;
}

Json StorageGrowthHistory::toJson() const {
    Json json = Json::object();
    json["version"] = version;
    Json list = Json::array();
    for (const auto& snapshot : snapshots) {
        Json object = Json::object();
        object["date"] = dateJson(snapshot.date);
        object["configurationKey"] = snapshot.configurationKey;
        object["hasCoverageGaps"] = snapshot.hasCoverageGaps;
        Json samples = Json::array();
        for (const auto& sample : snapshot.samples) {
            Json entry = Json::object();
            entry["path"] = sample.path;
            entry["kind"] = rawValue(sample.kind);
            entry["allocatedBytes"] = sample.allocatedBytes;
            entry["logicalBytes"] = sample.logicalBytes;
            samples.push_back(std::move(entry));
        }
        object["samples"] = std::move(samples);
        list.push_back(std::move(object));
    }
    json["snapshots"] = std::move(list);
    return json;
}

// Decodes structure only. Wrong versions, unsorted dates, bad paths or repeated paths pass through
// until validate() runs.
StorageGrowthHistory StorageGrowthHistory::fromJson(const Json& json) {
    StorageGrowthHistory history;
    history.version = int64Value(requireKey(json, "version"));
    for (const auto& object : requireArray(requireKey(json, "snapshots"))) {
        Snapshot snapshot;
        snapshot.date = dateValue(requireKey(object, "date"));
        snapshot.configurationKey = stringValue(requireKey(object, "configurationKey"));
        snapshot.hasCoverageGaps = boolValue(requireKey(object, "hasCoverageGaps"));
        for (const auto& entry : requireArray(requireKey(object, "samples"))) {
            Sample sample;
            sample.path = stringValue(requireKey(entry, "path"));
            sample.kind = enumValue<StorageKind>(requireKey(entry, "kind"));
            sample.allocatedBytes = int64Value(requireKey(entry, "allocatedBytes"));
            sample.logicalBytes = int64Value(requireKey(entry, "logicalBytes"));
            snapshot.samples.push_back(std::move(sample));
        }
        history.snapshots.push_back(std::move(snapshot));
    }
    return history;
}

std::optional<StorageGrowthHistory> StorageGrowthHistory::read(std::string_view path,
                                                               const PathProfile& profile) {
    const std::string target(path);
    struct stat status {};
    // lstat does not follow a final symbolic link, so a link counts as present and is left to
    // readMetadata. Only an absent path gives nothing.
    if (sys::lstat(target.c_str(), &status) != 0) {
        if (isMissing(errno)) return std::nullopt;
        throw std::system_error(errno, std::generic_category(), target);
    }
    const auto bytes = FileInspection::readMetadata(target, sizeLimit, profile);
    // A refusal by readMetadata becomes invalid rather than nothing, so an existing but unreadable
    // file is never taken for no history.
    if (!bytes) throw HistoryError::invalid();
    StorageGrowthHistory history;
    try {
        history = fromJson(parse(*bytes));
    } catch (const Json::exception& error) {
        throw JsonError(error.what());
    }
    history.validate(profile);
    return history;
}

void StorageGrowthHistory::write(std::string_view path, const PathProfile& profile) const {
    const std::string target(path);
    if (target.empty() || target.front() != '/' || target.back() == '/')
        throw std::system_error(EINVAL, std::generic_category(), target);
    validate(profile);
    const std::string bytes = dump(toJson());
    // This is the limit read() passes to readMetadata, so an oversized encoding fails here with
    // tooLarge before any folder is created.
    if (bytes.size() > static_cast<std::size_t>(sizeLimit)) throw HistoryError::tooLarge();
    // Never replace a file the reader accepts with one it would refuse.
    fromJson(parse(bytes)).validate(profile);

    const std::string folder(PathText::parentOf(target));
    // Judge the place before creating anything in it.
    std::string ancestor = folder;
    // Climbs to the nearest existing ancestor. For /a/b/c/file where only /a exists, /a/b/c and
    // /a/b are missing, so ancestor ends as /a. Any other error, or a missing root, throws.
    while (true) {
        struct stat status {};
        if (sys::lstat(ancestor.c_str(), &status) == 0) break;
        if (!isMissing(errno) || ancestor == "/")
            throw std::system_error(errno, std::generic_category(), ancestor);
        ancestor = std::string(PathText::parentOf(ancestor));
    }
    // The existing ancestor is judged before createDirectories, so no folder is made under an
    // unsafe place. The folder is judged again once it exists.
    if (!FileInspection::safeLocalDirectory(ancestor, profile)) throw HistoryError::invalid();
    AtomicFile::createDirectories(folder);
    if (!FileInspection::safeLocalDirectory(folder, profile)) throw HistoryError::invalid();

    struct stat status {};
    // An existing target must pass safePath before it is replaced. An absent one is fine, and any
    // other lstat error throws.
    if (sys::lstat(target.c_str(), &status) == 0) {
        if (!FileInspection::safePath(target, profile)) throw HistoryError::invalid();
    } else if (!isMissing(errno)) {
        throw std::system_error(errno, std::generic_category(), target);
    }
    AtomicFile::write(target, bytes, sizeLimit);
}

} // namespace sorvane
