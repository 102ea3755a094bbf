#include "App/state/SavedPreferences.h"

#include "Core/base/JsonCoding.h"
#include "Core/files/AtomicFile.h"
#include "Core/files/FileInspection.h"
#include "Core/paths/PathText.h"
#include "Core/platform/SysCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sorvane {

using namespace JsonCoding;

Json SavedPreferences::toJson() const {
    Json json = Json::object();
    json["roots"] = roots;
    json["kept"] = Json::array();
    for (const auto& path : kept)
        json["kept"].push_back(path);
    json["scope"] = rawValue(scope.value_or(ScanScope::mac));
    json["automaticRefresh"] = automaticRefresh.value_or(false);
    json["lowSpaceWarnings"] = lowSpaceWarnings.value_or(false);
    if (lastAttempt) json["lastAttempt"] = dateJson(*lastAttempt);
    return json;
}

SavedPreferences SavedPreferences::fromJson(const Json& json) {
    SavedPreferences preferences;
    for (const auto& root : requireArray(requireKey(json, "roots"))) {
        auto path = stringValue(root);
        if (path.starts_with('/')) preferences.roots.push_back(std::move(path));
    }
    for (const auto& path : requireArray(requireKey(json, "kept")))
        preferences.kept.insert(stringValue(path));
    if (const auto* scope = optionalKey(json, "scope")) preferences.scope = enumValue<ScanScope>(*scope);
    if (const auto* refresh = optionalKey(json, "automaticRefresh"))
        preferences.automaticRefresh = boolValue(*refresh);
    if (const auto* warnings = optionalKey(json, "lowSpaceWarnings"))
        preferences.lowSpaceWarnings = boolValue(*warnings);
    if (const auto* attempt = optionalKey(json, "lastAttempt")) {
        // A date the clock cannot hold (a damaged file, a clock once set centuries
        // ahead) loses only itself; the user's folders and kept items stand.
        if (!attempt->is_number()) throw JsonError("expected a number");
        preferences.lastAttempt = dateFromReferenceSeconds(attempt->get<double>());
    }
    return preferences;
}

namespace {

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

} // namespace

PreferencesFile::PreferencesFile(std::optional<std::string> folder) : folder_(std::move(folder)) {}

std::optional<std::string> PreferencesFile::path() const {
    if (!folder_) return std::nullopt;
    return PathText::appending(*folder_, fileName);
}

std::optional<SavedPreferences> PreferencesFile::read() {
    refused_ = false;
    unreadable_.clear();
    const auto target = path();
    if (!target) return std::nullopt;
    // Links are followed: the bounded reader then refuses FIFOs, devices, folders
    // and oversized files without blocking.
    const std::unique_ptr<char, decltype(&std::free)> resolved(sys::realpath(target->c_str(), nullptr),
                                                               &std::free);
    if (!resolved && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
    if (resolved) {
        if (const auto bytes = FileInspection::readMetadata(resolved.get(), readLimit)) {
            try {
                return SavedPreferences::fromJson(parse(*bytes));
            } catch (const JsonError&) {
            }
        } else if (::faccessat(AT_FDCWD, resolved.get(), R_OK, AT_EACCESS) != 0 &&
                   (errno == EACCES || errno == EPERM)) {
            unreadable_ = *target + ": " + std::generic_category().message(errno);
        }
    }
    refused_ = true;
    return std::nullopt;
}

void PreferencesFile::write(const SavedPreferences& preferences) {
    const auto target = path();
    if (!target) fail(ENOENT, "Sorvane's data folder");
    const std::string bytes = dump(preferences.toJson());
    AtomicFile::createDirectories(*folder_);
    if (refused_) {
        moveAside(*target);
        refused_ = false;
    }
    AtomicFile::write(*target, bytes, readLimit);
    if (::chmod(target->c_str(), 0600) != 0) fail(errno, *target);
}

namespace {

// A file system without RENAME_NOREPLACE gets a look first; the folder is the
// user's own 0700 one, so nothing else races for the name.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (sys::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return -1;
    struct stat status {};
    if (sys::lstat(to.c_str(), &status) == 0) {
        errno = EEXIST;
        return -1;
    }
    return sys::renameat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

} // namespace

// Moving keeps whatever the file holds without reading it again. An earlier
// kept copy may hold the only record of the user's folders: it is never
// replaced, the next free numbered name is taken instead.
void PreferencesFile::moveAside(const std::string& target) const {
    for (int number = 0; number < maximumKeptCopies; ++number) {
        auto kept = PathText::appending(*folder_, unreadableName);
        if (number > 0) kept += "." + std::to_string(number);
        if (renameWithoutReplacing(target, kept) != 0) {
            if (errno == EEXIST) continue;
            if (errno == ENOENT) return; // gone already: nothing to keep
            fail(errno, target);
        }
        struct stat status {};
        // Only a regular file's mode is narrowed: a folder at 0600 would lock its
        // owner out of what it holds, and chmod would follow a link to another file.
        // The copy is kept either way: one left by another user (root under
        // sudo -E) cannot be narrowed, and that must not stop the save.
        if (::lstat(kept.c_str(), &status) == 0 && S_ISREG(status.st_mode)) sys::chmod(kept.c_str(), 0600);
        return;
    }
    // Writing anyway would replace a file we could not read: only the user can make room.
    throw std::runtime_error(target + " could not be moved aside: " + std::to_string(maximumKeptCopies) +
                             " unreadable copies are already kept; remove some of them");
}

} // namespace sorvane
