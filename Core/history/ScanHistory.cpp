#include "Core/history/ScanHistory.h"

#include "Core/base/Formatting.h"
#include "Core/base/JsonCoding.h"
#include "Core/base/KeyedHash.h"
#include "Core/files/AtomicFile.h"
#include "Core/files/FileInspection.h"
#include "Core/paths/PathText.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

namespace sorvane {

using namespace JsonCoding;

namespace {

// A saved item is shown as unverified until a new scan, so its assessment is never
// read back; kept, it would cost ~8,500 bytes an item and push a big scan past the
// read limit.
std::vector<StorageItem> withoutAssessments(std::vector<StorageItem> items) {
    for (auto& item : items)
        item.safety.reset();
    return items;
}

// An item is its path: a second item at a path (written the same or another way)
// would be shown and counted again.
std::vector<StorageItem> firstOfEachPath(std::vector<StorageItem> items, const PathProfile& profile) {
    std::unordered_set<std::string, KeyedHash> paths;
    paths.reserve(items.size());
    std::vector<StorageItem> kept;
    kept.reserve(items.size());
    for (auto& item : items)
        if (paths.insert(FileInspection::canonicalURL(item.url, profile)).second)
            kept.push_back(std::move(item));
    return kept;
}

} // namespace

ScanHistory::ScanHistory(Date date, std::string configurationKey, const ScanResult& result)
    : date_(date), configurationKey_(std::move(configurationKey)), items_(withoutAssessments(result.items)),
      coverage_(result.coverage) {}

std::string ScanHistory::configurationKey(ScanScope scope, const std::vector<std::string>& roots,
                                          const PathProfile& profile) {
    std::vector<std::string> paths;
    paths.reserve(roots.size());
    for (const auto& root : roots)
        paths.push_back(FileInspection::canonicalURL(root, profile));
    // Byte order of UTF-8 is Unicode scalar order.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    std::string key(scope == ScanScope::folders ? "folders" : "mac");
    key.push_back(':');
    for (const auto& path : paths) {
        key.append(std::to_string(path.size()));
        key.push_back(':');
        key.append(path);
    }
    return key;
}

Json ScanHistory::toJson() const {
    Json json = Json::object();
    json["version"] = version_;
    json["date"] = dateJson(date_);
    json["configurationKey"] = configurationKey_;
    Json items = Json::array();
    for (const auto& item : items_)
        items.push_back(item.toJson());
    json["items"] = std::move(items);
    json["coverage"] = coverage_.toJson();
    return json;
}

ScanHistory ScanHistory::fromJson(const Json& json) {
    ScanHistory history;
    history.version_ = int64Value(requireKey(json, "version"));
    history.date_ = dateValue(requireKey(json, "date"));
    history.configurationKey_ = stringValue(requireKey(json, "configurationKey"));
    const auto& items = requireArray(requireKey(json, "items"));
    history.items_.reserve(items.size());
    for (const auto& item : items) {
        auto& read = history.items_.emplace_back(StorageItem::fromJson(item));
        read.safety.reset(); // written by earlier versions
        // No measurement is ever below zero; one that is would be shown and added up as it stands.
        const Measurement& measured = read.measurement;
        if (measured.bytes < 0 || measured.logicalBytes < 0 || measured.files < 0)
            throw JsonError("negative size");
    }
    history.coverage_ = ScanCoverage::fromJson(requireKey(json, "coverage"));
    return history;
}

std::optional<ScanHistory> ScanHistory::read(std::string_view path, const PathProfile& profile) {
    const auto bytes = FileInspection::readMetadata(path, readLimit, profile);
    if (!bytes) return std::nullopt;
    try {
        const Json json = parse(*bytes);
        // Refusing an over-long list before decoding it gives the same answer with less work.
        if (const auto* items = json.is_object() ? optionalKey(json, "items") : nullptr;
            items && items->is_array() && items->size() > maximumItems)
            return std::nullopt;
        auto history = fromJson(json);
        if (history.version_ != currentVersion || history.items_.size() > maximumItems) return std::nullopt;
        history.items_ = firstOfEachPath(std::move(history.items_), profile);
        return history;
    } catch (const JsonError&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

void ScanHistory::write(std::string_view path) const {
    const std::string target(path);
    if (target.empty() || target.front() != '/' || target.back() == '/')
        throw std::system_error(EINVAL, std::generic_category(), target);
    AtomicFile::createDirectories(PathText::parentOf(target));
    // A file the reader would refuse must not replace one it accepts; the note
    // then names the count, not the size of a file that would be small.
    if (items_.size() > maximumItems)
        throw std::length_error("the scan found " +
                                Formatting::integer(static_cast<std::int64_t>(items_.size())) +
                                " items; a saved scan holds at most " +
                                Formatting::integer(static_cast<std::int64_t>(maximumItems)));
    const std::string bytes = dump(toJson());
    // Never replace a file the reader accepts with one it would refuse.
    const auto readBack = fromJson(parse(bytes));
    if (readBack.version_ != currentVersion || readBack.items_.size() != items_.size())
        throw JsonError("the saved scan would not read back");
    AtomicFile::write(target, bytes, readLimit);
}

std::vector<StorageItem> ScanHistory::displayItems(const PathProfile& profile) const {
    std::vector<StorageItem> shown;
    shown.reserve(items_.size());
    for (const auto& item : items_) {
        StorageItem copy = item;
        copy.url = FileInspection::canonicalURL(item.url, profile);
        copy.protection = std::string(savedResultProtection);
        copy.safety.reset();
        shown.push_back(std::move(copy));
    }
    return shown;
}

} // namespace sorvane
