// One scan's run, in order: the texts of the known locations and the small
// helpers of admission; the run and its shared operations (report, note, allowed
// and its one time rule); the admission of one location (add, admitKnown, admit
// and its tests, measuring or reuse, deliver); then the steps around the walk:
// managed storage, package caches, DerivedData, simulator devices and the close.
// The walk itself, its candidates and the large folders are DiscoveryWalk.cpp.

#include "Core/scan/ScanRun.h"

#include "Core/base/JsonCoding.h"
#include "Core/base/Saturating.h"
#include "Core/base/ScanCancellation.h"
#include "Core/base/TextFields.h"
#include "Core/files/FileInspection.h"
#include "Core/model/StorageSafetyAuditing.h"
#include "Core/paths/PathText.h"
#include "Core/platform/FolderListing.h"
#include "Core/platform/SysCalls.h"
#include "Core/scan/DevicePropertyList.h"
#include "Core/scan/DiscoveryWalk.h"
#include "Core/scan/ScannerRules.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace sorvane::Scanner {

namespace {

// One pair of display texts for each managed storage location, picked by the same index as the
// roots managedStorageRoots() returns.
struct ManagedTexts {
    std::string_view title;
    std::string_view explanation;
};

// In the order of ScanConfiguration::managedStoragePaths.
constexpr std::array<ManagedTexts, 2> managedTexts{{
    {"Android virtual-device data",
     "Emulator disks and settings may contain unique installed apps and local data. This is not a cache. "
     "Custom device locations are not detected."},
    {"Docker Desktop VM data",
     "Virtual-machine disks may contain unique containers, volumes and databases. This is not a cache. "
     "Custom "
     "disk locations are not detected. Logical disk size can exceed host allocation."},
}};
// A count mismatch fails the build; managedStorage() also stops at the shorter list.
static_assert(managedTexts.size() == ScanConfiguration::managedStoragePaths.size());
constexpr std::string_view managedRebuild =
    "Review storage in the owning application; preserve any data you need";
constexpr std::string_view managedProtection = "Review only · managed device data";

constexpr std::string_view cacheExplanation =
    "Downloaded or generated tool cache. Close its tool first. "
    "Recreating it may require network access and registry credentials.";
constexpr std::string_view cacheRebuild = "The owning tool recreates this cache as needed";

constexpr std::string_view derivedExplanation =
    "Xcode build products and indexes. Close Xcode first. The next build recreates these files.";
constexpr std::string_view derivedRebuild = "Build the project in Xcode";

constexpr std::string_view simulatorExplanation =
    "Simulator apps and data cannot be downloaded again. Erasing "
    "this device would permanently lose its data.";
constexpr std::string_view reviewDeviceSentence =
    " The name resembles a generated review device; its data is not proven replaceable.";
constexpr std::string_view simulatorRebuild = "Create a replacement in Xcode → Devices and Simulators";
constexpr std::string_view deviceBusyProtection = "In use or unknown state";
constexpr std::string_view inventoryUnavailableProtection = "Inventory unavailable";

// Note prefixes; the location's path follows each one.
constexpr std::string_view overlappingParentNote = "Overlapping parent omitted from totals: ";
constexpr std::string_view cannotInspectLocationNote = "Cannot inspect known location: ";
constexpr std::string_view notLocalDirectoryNote =
    "Not an accessible local directory (or cloud placeholder): ";
// Added once by close() when a time limit cut the scan short.
constexpr std::string_view budgetNote =
    "Scan budget reached. Results are partial; choose a folder for a focused scan.";
// Says what the walk leaves out on this system (the path profile, the excluded
// folders, links and non-local file systems) and that the known locations are
// measured apart; kept true when those rules change.
constexpr std::string_view coverageSentence =
    "Coverage: accessible local userland on this computer's file systems. Protected OS directories, the "
    "trash, symlinks, network and FUSE file systems and volumes under /media, /mnt and /run/media are "
    "excluded. Known developer locations are inspected separately.";
// close() appends one of these two sentences to the coverage sentence, chosen by the environment's
// administrator check.
constexpr std::string_view userRightsSentence = " No administrator access is used.";
constexpr std::string_view administratorRightsSentence = " Administrator access is used.";

// Some member m with `path` starting with m + "/".
bool holdsStrictAncestor(const PathSet& set, std::string_view path) {
    // Looks up each prefix that ends just before a slash: for /a/b/c these are "", /a and /a/b.
    // The path itself is never matched, and "/" is never among the prefixes tested.
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1))
        if (set.find(path.substr(0, slash)) != set.end()) return true;
    return false;
}

// Some member starting with `path` + "/".
bool holdsDescendant(const PathSet& set, std::string_view path) {
    // In the ordered set, members beginning with path + "/" sort together at or after that prefix,
    // so the first member from lower_bound decides. Example: with /a/b/c and /a/bc admitted, /a/b
    // finds /a/b/c; /a/bc could not match anyway, since '/' sorts before 'c'.
    std::string prefix(path);
    prefix.push_back('/');
    const auto next = set.lower_bound(prefix);
    return next != set.end() && next->starts_with(prefix);
}

// The date `seconds` later, held at the clock's ends rather than overflowing.
Date later(Date date, double seconds) {
    // NaN leaves the date unchanged.
    if (std::isnan(seconds)) return date;
    constexpr double ticksPerSecond =
        static_cast<double>(Date::period::den) / static_cast<double>(Date::period::num);
    const double wanted = seconds * ticksPerSecond;
    // Values beyond about ±9.2e18 ticks pin to the clock's ends before any conversion, and
    // Saturating::sum keeps the addition from overflowing. Example: an infinite maxSeconds gives
    // Date::max(), a deadline that is never reached.
    constexpr double bound = 9.2e18;
    if (wanted >= bound) return Date::max();
    if (wanted <= -bound) return Date::min();
    return Date(
        Date::duration(Saturating::sum(date.time_since_epoch().count(), static_cast<Date::rep>(wanted))));
}

// User-perceived characters (extended grapheme clusters), by which the known
// locations are ordered.
std::size_t characterCount(std::string_view text, UBreakIterator* breaks) {
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    // The byte length stands in when ICU cannot open the text or attach it to the iterator.
    std::size_t count = text.size();
    if (U_SUCCESS(status)) {
        ubrk_setUText(breaks, utext, &status);
        if (U_SUCCESS(status)) {
            // Counts the boundaries after the first one: "e" plus a combining acute accent is
            // three bytes but one character.
            count = 0;
            ubrk_first(breaks);
            while (ubrk_next(breaks) != UBRK_DONE)
                ++count;
        }
    }
    utext_close(utext);
    return count;
}

// isDirectory stays empty when it was not asked for or when fstatat failed.
struct Child {
    std::string name;
    std::optional<bool> isDirectory;
};

// A folder's direct children, hidden ones included; nothing when the folder
// cannot be listed to its end.
std::optional<std::vector<Child>> listChildren(const std::string& folder, bool readDirectoryFlag) {
    // O_NOFOLLOW makes a folder that is a symbolic link fail to open, so nothing is listed through
    // it.
    sys::FileDescriptor fd(
        sys::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    FolderListing listing(std::move(fd));
    std::vector<Child> children;
    FolderListing::Entry entry;
    while (listing.next(entry)) {
        Child child{std::string(entry.name, entry.nameLength), std::nullopt};
        if (readDirectoryFlag) {
            struct stat status {};
            // AT_SYMLINK_NOFOLLOW reports a link to a folder as a link, not as a directory.
            if (sys::fstatat(listing.fd(), entry.name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                child.isDirectory = S_ISDIR(status.st_mode);
        }
        children.push_back(std::move(child));
    }
    // An error partway through discards what was read, so callers never act on a partial listing.
    if (listing.error() != 0) return std::nullopt;
    return children;
}

// "lastBootedAt" of a device's property list, binary or XML.
std::optional<Date> lastBootedAt(const std::string& deviceFolder, const PathProfile& profile) {
    // The read is capped at DevicePropertyList::sizeLimit; a missing or unreadable file gives no
    // date.
    const auto bytes =
        FileInspection::readMetadata(PathText::appending(deviceFolder, "device.plist"),
                                     static_cast<std::int64_t>(DevicePropertyList::sizeLimit), profile);
    if (!bytes) return std::nullopt;
    return DevicePropertyList::lastBootedAt(*bytes);
}

} // namespace

// Orders paths by user-perceived characters, fewest first, and keeps the input order for ties. A
// folder therefore normally comes before longer paths below it, so it is admitted first and the
// inside tests then skip those paths.
void sortByCharacterCount(std::vector<std::string>& paths) {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    std::vector<std::pair<std::size_t, std::string>> counted;
    counted.reserve(paths.size());
    for (auto& path : paths)
        counted.emplace_back(U_SUCCESS(status) ? characterCount(path, breaks) : path.size(), std::move(path));
    ubrk_close(breaks);
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    paths.clear();
    for (auto& [count, path] : counted)
        paths.push_back(std::move(path));
}

// ---- The run and its shared operations ----------------------------------------

ScanRun::ScanRun(ScanRequest request)
    : configuration_(request.configuration), devices_(std::move(request.devices)),
      cancellation_(request.cancellation), safetyAuditor_(request.safetyAuditor),
      progress_(std::move(request.progress)), discovered_(std::move(request.discovered)),
      environment_(std::move(request.environment)) {
    // Without changedPaths, changed_ stays empty and no cached measurement is reused. With it,
    // each path is canonicalised so it compares with item locations.
    if (request.changedPaths) {
        changed_.emplace();
        for (const auto& path : *request.changedPaths)
            changed_->insert(FileInspection::canonicalURL(path, configuration_.profile));
    }
    // The start time anchors both the elapsed-time check in allowedAt and the scan deadline.
    start_ = now();
    runID_ = environment_.makeRunID();
    scanDeadline_ = later(start_, configuration_.maxSeconds);
    // For a repeated id, the first cached measurement is kept.
    for (const auto& item : request.cached)
        cachedByPath_.try_emplace(item.id(), item.measurement);
}

// Known locations are admitted before the discovery walk, so the walk skips what they already
// cover; close() runs last to add its notes and sort the items.
ScanResult ScanRun::run() {
    managedStorage();
    packageCaches();
    derivedData();
    simulatorDevices();
    discover(*this);
    close();
    return std::move(state_);
}

// Throttled by progressDue; the time is recorded even when no progress callback was given.
void ScanRun::report(std::string_view message) {
    const Date current = now();
    if (!progressDue(current)) return;
    lastProgress_ = current;
    if (progress_) progress_(std::string(message));
}

// Every call counts a skipped location, even after the kept notes reach keptNoteLimit and the text
// is dropped.
void ScanRun::note(std::string message) {
    ++state_.coverage.skippedLocations;
    if (state_.notes.size() >= keptNoteLimit) return;
    // A path that is not UTF-8 is shown with its stray bytes escaped, never raw.
    if (!JsonCoding::isValidUTF8(message)) message = JsonCoding::escapingInvalidUTF8(message);
    state_.notes.push_back(std::move(message));
}

bool ScanRun::stopped() const {
    return cancellation_.isCancelled();
}

bool ScanRun::allowed() {
    return allowedAt(nullptr).has_value();
}

std::optional<Date> ScanRun::allowedBefore(Date deadline) {
    return allowedAt(&deadline);
}

// A failed cancellation checkpoint stops without marking the result limited. Reaching maxSeconds
// since the start, or the optional deadline, does mark it limited. On success the current time is
// returned.
std::optional<Date> ScanRun::allowedAt(const Date* deadline) {
    if (!cancellation_.checkpoint()) return std::nullopt;
    const Date current = now();
    if (std::chrono::duration<double>(current - start_).count() >= configuration_.maxSeconds ||
        (deadline && current >= *deadline)) {
        state_.coverage.limited = true;
        return std::nullopt;
    }
    return current;
}

// An admitted "/" covers everything; otherwise the path itself or a strict ancestor of it must be
// admitted.
bool ScanRun::withinAdmitted(std::string_view path) const {
    return measuredPaths_.contains(std::string_view("/")) || measuredPaths_.contains(path) ||
           holdsStrictAncestor(measuredPaths_, path);
}

void ScanRun::add(std::string_view location, StorageKind kind, std::string title, std::string explanation,
                  std::string rebuild, const SimulatorDevice* device, std::optional<std::string> protection,
                  std::optional<std::string> workspaceGroup) {
    // Its bytes are already counted in the location that holds it.
    if (withinAdmitted(location)) return;
    admit(std::string(location), kind, std::move(title), std::move(explanation), std::move(rebuild), device,
          std::move(protection), std::move(workspaceGroup));
}

// withinAdmitted also skips the exact path and everything under an admitted "/". belowAdmitted
// skips only strict descendants and leaves an exact repeat to admit's insert.
void ScanRun::admitKnown(const std::string& target, InsideTest inside, StorageKind kind, std::string title,
                         std::string_view explanation, std::string_view rebuild,
                         std::optional<std::string> protection) {
    const bool insideAdmitted = inside == InsideTest::withinAdmitted
                                    ? withinAdmitted(target)
                                    : holdsStrictAncestor(measuredPaths_, target);
    if (insideAdmitted) return;
    admit(target, kind, std::move(title), std::string(explanation), std::string(rebuild), nullptr,
          std::move(protection), std::nullopt);
}

void ScanRun::admit(const std::string& location, StorageKind kind, std::string title, std::string explanation,
                    std::string rebuild, const SimulatorDevice* device, std::optional<std::string> protection,
                    std::optional<std::string> workspaceGroup) {
    // An admitted folder below this location would be counted twice in its total, so the parent is
    // refused with a note instead.
    if (holdsDescendant(measuredPaths_, location)) {
        note(std::string(overlappingParentNote) + location);
        return;
    }
    // Checks run in this order: overlap, time budget, inspection, item cap, then the insert that
    // rejects a path already admitted.
    if (!allowed()) return;
    // Admission and measuring share this one check of the location's path.
    const auto check = inspected(location);
    if (!check.localDirectory) return;
    if (measuredPaths_.size() >= measuredItemLimit) return;
    // The path is recorded as admitted before it is measured.
    if (!measuredPaths_.insert(location).second) return;

    report("Measuring " + title + "…");
    const bool simulator = kind == StorageKind::simulators;
    std::optional<Measurement> measurement;
    // Simulators are always measured afresh; other kinds first try a cached measurement.
    if (!simulator) measurement = reusedMeasurement(location);
    if (!measurement) measurement = measured(location, check);

    std::optional<Date> lastBoot;
    if (simulator) lastBoot = lastBootedAt(location, configuration_.profile);
    std::optional<std::string> deviceID;
    // The inventory's udid is used when there is one; an unmatched simulator folder uses its own
    // name as the id.
    if (device)
        deviceID = device->udid;
    else if (simulator)
        deviceID = std::string(PathText::lastComponent(location));

    // Read before the measurement is moved into the item.
    const bool complete = measurement->complete;
    deliver(StorageItem::make({.url = FileInspection::canonicalURL(location, configuration_.profile),
                               .kind = kind,
                               .title = std::move(title),
                               .explanation = std::move(explanation),
                               .rebuild = std::move(rebuild),
                               .measurement = std::move(*measurement),
                               .deviceID = std::move(deviceID),
                               .lastBoot = lastBoot,
                               .protection = std::move(protection),
                               .workspaceGroup = std::move(workspaceGroup)}));
    // An incomplete measurement is still delivered, followed by this note.
    if (!complete) note("Partial measurement: " + location + ". Plan disabled for this item.");
}

// Notes are left only for a path that is too long, a permission failure on lstat, a location that
// is not a local directory, or a path that is not UTF-8. Other lstat failures and protected system
// paths return without a note.
FileInspection::LocalDirectoryCheck ScanRun::inspected(const std::string& location) {
    const auto& profile = configuration_.profile;
    auto check = FileInspection::checkLocalDirectory(location, profile);
    if (!check.safePath) {
        if (location.size() > pathLengthLimit) {
            note(std::string(cannotInspectNote) + location + ": " + std::string(pathTooLongReason));
            return check;
        }
        struct stat status {};
        if (sys::lstat(location.c_str(), &status) != 0) {
            const int error = errno;
            if (error == EACCES || error == EPERM) note(std::string(cannotInspectLocationNote) + location);
        }
        return check;
    }
    if (!check.localDirectory) {
        note(std::string(notLocalDirectoryNote) + location);
        return check;
    }
    if (protectedSystemPath(location, profile)) return {};
    // No item whose path is not UTF-8 could be saved or shown.
    if (!JsonCoding::isValidUTF8(location)) {
        note(std::string(cannotInspectLocationNote) + location);
        return {};
    }
    return check;
}

// Reuse needs a changed-path set, a complete cached measurement for this exact path, and no
// changed path equal to it, below it or above it. Example: with /a/b/c changed, cached /a/b and
// /a/b/c/d are both measured again.
std::optional<Measurement> ScanRun::reusedMeasurement(const std::string& location) {
    if (!changed_) return std::nullopt;
    const auto cached = cachedByPath_.find(location);
    if (cached == cachedByPath_.end() || !cached->second.complete) return std::nullopt;
    if (changed_->contains(location) || holdsDescendant(*changed_, location) ||
        holdsStrictAncestor(*changed_, location))
        return std::nullopt;
    ++state_.reusedMeasurements;
    return cached->second;
}

// The item's deadline is itemMeasureTimeout from now or the scan deadline, whichever comes first.
// With 10 s left in the scan and a longer timeout, the scan deadline holds.
Measurement ScanRun::measured(const std::string& location, const FileInspection::LocalDirectoryCheck& check) {
    const Date soon = later(now(), std::chrono::duration<double>(itemMeasureTimeout).count());
    const Date deadline = soon < scanDeadline_ ? soon : scanDeadline_;
    return FileInspection::measure(location, check, cancellation_, deadline,
                                   FileInspection::measurementEntryLimit, configuration_.profile);
}

// The auditor, when present, also receives the scan deadline. The callback gets a reference into
// items that the next push may invalidate.
void ScanRun::deliver(StorageItem item) {
    if (safetyAuditor_) item.safety = safetyAuditor_->inspect(item, configuration_, runID_, scanDeadline_);
    state_.items.push_back(std::move(item));
    if (discovered_) discovered_(state_.items.back());
}

// ---- The steps around the walk --------------------------------------------------------

void ScanRun::managedStorage() {
    // In mac scope each managed root is a target as it stands. Otherwise each chosen root adds the
    // managed root or itself, whichever lies within the other, and unrelated chosen roots add
    // nothing; repeats are skipped at admission.
    const auto roots = configuration_.managedStorageRoots();
    for (std::size_t index = 0; index < roots.size() && index < managedTexts.size(); ++index) {
        const auto& root = roots[index];
        std::vector<std::string> targets;
        if (configuration_.scope == ScanScope::mac) {
            targets.push_back(root);
        } else {
            for (const auto& chosen : configuration_.roots) {
                if (within(root, chosen))
                    targets.push_back(root);
                else if (within(chosen, root))
                    targets.push_back(chosen);
            }
        }
        // Fewest characters first, so a whole managed root is admitted before any chosen part of
        // it.
        sortByCharacterCount(targets);
        const auto& texts = managedTexts[index];
        for (const auto& target : targets)
            admitKnown(target, InsideTest::withinAdmitted, StorageKind::review, std::string(texts.title),
                       texts.explanation, managedRebuild, std::string(managedProtection));
    }
}

// Caches are skipped only when they lie strictly below an admitted path, and each is titled by its
// folder's last name.
void ScanRun::packageCaches() {
    auto targets = configuration_.cacheTargets();
    sortByCharacterCount(targets);
    for (const auto& target : targets)
        admitKnown(target, InsideTest::belowAdmitted, StorageKind::caches,
                   std::string(PathText::lastComponent(target)), cacheExplanation, cacheRebuild,
                   std::nullopt);
}

void ScanRun::derivedData() {
    const auto folder = configuration_.derivedRoot();
    // A missing, unsafe or unlistable DerivedData folder adds nothing.
    if (!FileInspection::safeLocalDirectory(folder, configuration_.profile)) return;
    const auto children = listChildren(folder, true);
    if (!children) return;
    for (const auto& child : *children) {
        // Only entries fstatat confirmed as directories are kept; links, files and failed stats
        // are skipped.
        if (child.isDirectory != true) continue;
        add(PathText::appending(folder, child.name), StorageKind::builds, child.name,
            std::string(derivedExplanation), std::string(derivedRebuild));
    }
}

void ScanRun::simulatorDevices() {
    const auto folder = configuration_.devicesRoot();
    if (!FileInspection::safeLocalDirectory(folder, configuration_.profile)) return;
    const auto children = listChildren(folder, false);
    if (!children) return;
    for (const auto& child : *children) {
        // Only names that parse as a UUID are taken as device folders.
        if (!Uuid::parse(child.name)) continue;
        const SimulatorDevice* device = nullptr;
        // Folder names and inventory udids are compared in ASCII upper case, so letter case does
        // not matter; without an inventory, no device matches.
        if (devices_) {
            const auto name = TextFields::asciiUppercased(child.name);
            const auto match =
                std::find_if(devices_->begin(), devices_->end(), [&](const SimulatorDevice& candidate) {
                    return TextFields::asciiUppercased(candidate.udid) == name;
                });
            if (match != devices_->end()) device = &*match;
        }
        // An unmatched device is titled with the first eight characters of its folder name.
        std::string title = device ? device->name : "Simulator " + child.name.substr(0, 8);
        std::string explanation(simulatorExplanation);
        if (device && matchesReviewDevicePattern(device->name)) explanation += reviewDeviceSentence;
        std::optional<std::string> protection;
        // An unmatched device gets the inventory-unavailable protection; a matched one in any
        // state other than Shutdown gets the busy protection.
        if (!device)
            protection = std::string(inventoryUnavailableProtection);
        else if (device->state != "Shutdown")
            protection = std::string(deviceBusyProtection);
        add(PathText::appending(folder, child.name), StorageKind::simulators, std::move(title),
            std::move(explanation), std::string(simulatorRebuild), device, std::move(protection));
    }
}

void ScanRun::close() {
    // The budget note goes through note() and so counts a skipped location; the coverage sentence
    // is pushed directly, past the note limit and uncounted.
    if (state_.coverage.limited) note(std::string(budgetNote));
    if (configuration_.scope == ScanScope::mac) {
        const auto rights = environment_.administrator() ? administratorRightsSentence : userRightsSentence;
        state_.notes.push_back(std::string(coverageSentence).append(rights));
    }
    state_.cancelled = cancellation_.isCancelled();
    // Largest first; the sort is stable, so items of equal size keep their admission order.
    std::stable_sort(
        state_.items.begin(), state_.items.end(),
        [](const StorageItem& a, const StorageItem& b) { return a.measurement.bytes > b.measurement.bytes; });
}

} // namespace sorvane::Scanner
