// The discovery walk of a scan, in order: its notes and texts and
// small helpers; DiscoveryWalk: the roots, the walk of each root's entries
// (descending, summing files into per-folder buckets), the recognised folders
// admitted in discovery order, and the large folders of ordinary files; then
// discover(), the entry the run calls.

#include "Core/scan/DiscoveryWalk.h"

#include "Core/base/Formatting.h"
#include "Core/base/Interrupted.h"
#include "Core/base/JsonCoding.h"
#include "Core/base/Saturating.h"
#include "Core/files/FileIDSet.h"
#include "Core/files/FileInspection.h"
#include "Core/paths/PathText.h"
#include "Core/platform/DirectoryWalk.h"
#include "Core/platform/SysCalls.h"
#include "Core/platform/VolumeFacts.h"
#include "Core/scan/ScanRun.h"
#include "Core/scan/ScannerRules.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <system_error>
#include <unordered_map>

namespace sorvane::Scanner {

namespace {

constexpr std::string_view unavailableRootNote = "Unavailable or excluded scan location: ";
constexpr std::string_view networkRootNote = "Network location skipped: ";
constexpr std::string_view couldNotOpenNote = "Could not open ";
constexpr std::string_view metadataNote = "Metadata unavailable: ";

constexpr std::string_view reviewTitle = "Other files in ";
constexpr std::string_view reviewExplanation =
    "Large ordinary files outside recognized cleanup targets. May include source code and personal "
    "documents. Recognized dependencies and caches are excluded from this estimate. Review in a file "
    "manager; this "
    "is not a cleanup recommendation.";
constexpr std::string_view reviewRebuild =
    "Personal files may have no replacement. Review and back up manually.";
constexpr std::string_view reviewProtection = "Review only · personal data may be present";

std::string errorText(int error) {
    return std::generic_category().message(error);
}

int openRetrying(int dirfd, const char* name, int flags) {
    return retryInterrupted([&] { return sys::openat(dirfd, name, flags); });
}

// A recognised folder, admitted after the walk in the order it was found.
struct Candidate {
    std::string path;
    StorageKind kind;
    std::string_view explanation;
    std::string_view rebuild;
    std::optional<std::string> group;
};

// Ordinary files summed under one folder.
struct Bucket {
    std::string path;
    std::int64_t bytes = 0;
    std::int64_t logicalBytes = 0;
    std::int64_t files = 0;
    std::optional<std::int64_t> newestSeconds;
};

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Whole seconds as a date; a time the clock cannot hold counts as none.
std::optional<Date> dateOfSeconds(std::int64_t seconds) {
    if (seconds > dateLimitSeconds || seconds < -dateLimitSeconds) return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(seconds)));
}

class DiscoveryWalk {
  public:
    explicit DiscoveryWalk(ScanRun& run)
        : run_(run), configuration_(run.configuration()), profile_(configuration_.profile) {
        path_.reserve(4096);
    }

    void run() {
        walkRoots();
        admitCandidates();
        reportBuckets();
    }

  private:
    // What the walk keeps per open folder.
    struct FolderFacts {
        std::size_t pathLength; // its path is path_'s first pathLength bytes ("/" when 0)
        std::uint64_t device;
        // Files directly in it are summed under path_'s first bucketLength bytes.
        std::size_t bucketLength;
        // The folder is the base of its bucket (the home folder or the walk root),
        // so each folder inside it starts a bucket of its own.
        bool isBase;
        std::ptrdiff_t bucket; // index into buckets_, or -1 until looked up
    };
    using Folders = DirectoryWalk<FolderFacts>;
    using Folder = Folders::Folder;

    // ---- Roots ---------------------------------------------------------------------

    std::vector<std::string> walkRootList() const {
        if (configuration_.scope == ScanScope::folders) {
            auto roots = configuration_.discoveryRoots();
            sortByCharacterCount(roots);
            return roots;
        }
        std::vector<std::string> roots{configuration_.home};
        roots.insert(roots.end(), configuration_.temporaryRoots.begin(), configuration_.temporaryRoots.end());
        const auto discovery = configuration_.discoveryRoots();
        roots.insert(roots.end(), discovery.begin(), discovery.end());
        return roots;
    }

    // Other volumes are walked only through a chosen root of their own, so "/"
    // does not count as holding them.
    bool inMountArea(std::string_view path) const {
        return std::any_of(profile_.mountAreas.begin(), profile_.mountAreas.end(),
                           [&](const std::string& area) {
                               return !area.empty() && FileInspection::startsWithFolder(path, area);
                           });
    }

    bool insideWalkedRoot(std::string_view path) const {
        return std::any_of(walked_.begin(), walked_.end(), [&](const std::string& root) {
            return within(path, root) && !(root == "/" && inMountArea(path));
        });
    }

    void walkRoots() {
        const Date begin = run_.now();
        const Date scanDeadline = run_.scanDeadline();
        walkDeadline_ = scanDeadline > begin ? begin + (scanDeadline - begin) / 2 : begin;
        const auto managed = configuration_.managedStorageRoots();

        for (const auto& root : walkRootList()) {
            if (!run_.allowed()) return;
            // A root that is not UTF-8 could be neither listed in the coverage nor saved.
            if (!JsonCoding::isValidUTF8(root) || !FileInspection::safePath(root, profile_) ||
                protectedSystemPath(root, profile_) ||
                (root == "/" && configuration_.scope == ScanScope::folders)) {
                run_.note(std::string(unavailableRootNote) + root);
                continue;
            }
            if (insideWalkedRoot(root)) continue;

            // O_PATH answers fstat and fstatfs even for a root we may not read.
            {
                sys::FileDescriptor fd(openRetrying(AT_FDCWD, root.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
                struct stat status {};
                if (fd.valid() && sys::fstat(fd.get(), &status) == 0 &&
                    VolumeFacts::volumeIsLocal(fd.get()) == false) {
                    run_.note(std::string(networkRootNote) + root);
                    continue;
                }
            }

            std::vector<std::string> innerRoots;
            for (const auto& walked : walked_)
                if (FileInspection::startsWithFolder(walked, root) || (root == "/" && walked != "/"))
                    innerRoots.push_back(walked);
            walked_.push_back(root);
            run_.coverage().roots.push_back(root);

            // Emulator and virtual-machine storage is measured as a known location.
            if (std::any_of(managed.begin(), managed.end(),
                            [&](const std::string& storage) { return within(root, storage); }))
                continue;
            if (auto group = workspaceGroup(root, configuration_)) {
                candidates_.push_back({root, StorageKind::workspaces, workspaceExplanation, workspaceRebuild,
                                       std::move(group)});
                continue;
            }
            if (const auto classification = classify(root, profile_)) {
                candidates_.push_back({root, classification->kind, classification->explanation,
                                       classification->rebuild, std::nullopt});
                continue;
            }
            sys::FileDescriptor folder(
                openRetrying(AT_FDCWD, root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat status {};
            if (!folder.valid() || sys::fstat(folder.get(), &status) != 0) {
                run_.note(std::string(couldNotOpenNote) + root);
                continue;
            }
            walkRoot(root, std::move(folder), static_cast<std::uint64_t>(status.st_dev),
                     std::move(innerRoots));
            if (run_.coverage().limited) return;
        }
    }

    // ---- Entries -------------------------------------------------------------------

    void walkRoot(const std::string& root, sys::FileDescriptor fd, std::uint64_t device,
                  std::vector<std::string> innerRoots) {
        innerRoots_ = std::move(innerRoots);
        // Every entry lies inside an admitted location: none is entered or summed.
        rootInsideMeasured_ = run_.withinAdmitted(root);
        path_.assign(root == "/" ? std::string_view() : std::string_view(root));

        const std::string_view home = configuration_.home;
        FolderFacts facts{path_.size(), device, path_.size(), true, -1};
        if (root != home && within(root, home)) {
            // Below the home folder files are summed per folder directly in it,
            // even when that folder lies above the walk root.
            const std::size_t start = home == "/" ? 1 : home.size() + 1;
            const auto slash = root.find('/', start);
            facts.bucketLength = slash == std::string::npos ? root.size() : slash;
            facts.isBase = false;
        }
        folders_.clear();
        folders_.push(std::move(fd), facts);
        walkEntries();
        folders_.clear();
    }

    std::string_view folderPath(const FolderFacts& folder) const {
        return folder.pathLength == 0 ? std::string_view("/")
                                      : std::string_view(path_.data(), folder.pathLength);
    }

    // A folder that could not be read on: its remaining entries are lost. An entry
    // without a usable name is passed over.
    void folderFault(const Folder& folder, Folders::Fault fault, int error) {
        if (fault == Folders::Fault::unnamed) return;
        run_.note(std::string(cannotInspectNote) + std::string(folderPath(folder.payload)) + ": " +
                  errorText(error));
    }

    void reportProgress() {
        run_.report("Discovering storage… " +
                    Formatting::counted(run_.coverage().checkedEntries, "entry", "entries",
                                        Formatting::CountDigits::grouped) +
                    " checked");
    }

    bool isInnerRoot(std::string_view path) const {
        return std::find(innerRoots_.begin(), innerRoots_.end(), path) != innerRoots_.end();
    }

    // Asked only for an entry on another device than its folder: a mount point.
    static std::optional<bool> volumeIsLocal(int dirfd, const char* name) {
        sys::FileDescriptor fd(openRetrying(dirfd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) return std::nullopt;
        return VolumeFacts::volumeIsLocal(fd.get());
    }

    void walkEntries() {
        auto& coverage = run_.coverage();
        const auto unread = [this](const Folder& folder, Folders::Fault fault, int error) {
            folderFault(folder, fault, error);
        };
        Folders::Entry entry;
        while (folders_.next(entry, unread)) {
            const char* name = entry.name;
            const std::size_t nameLength = entry.nameLength;
            // The time budget, the walk deadline and the stop: one checkpoint, one clock reading.
            const auto current = run_.allowedBefore(walkDeadline_);
            if (!current) return;
            if (++coverage.checkedEntries > configuration_.maxEntries ||
                candidates_.size() >= candidateLimit) {
                coverage.limited = true;
                return;
            }
            if (run_.progressDue(*current)) reportProgress();

            Folder& folder = folders_.top();
            path_.resize(folder.payload.pathLength);
            path_.push_back('/');
            path_.append(name, nameLength);

            // One status read serves every test below and the sums.
            struct stat status {};
            if (sys::fstatat(folder.fd.get(), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                run_.note(std::string(metadataNote) + path_);
                continue;
            }
            if (!innerRoots_.empty() && isInnerRoot(path_)) continue;
            // Symbolic links are never followed; cloud items and packages do not exist here.
            if (S_ISLNK(status.st_mode)) continue;
            const auto device = static_cast<std::uint64_t>(status.st_dev);
            if (device != folder.payload.device && volumeIsLocal(folder.fd.get(), name) == false) continue;
            if (excluded(path_, configuration_)) continue;
            // Such a name could be neither shown nor saved, nor anything below it;
            // only an entry the walk would take counts, so a skipped link stays silent.
            if (!JsonCoding::isValidUTF8(std::string_view(name, nameLength))) {
                run_.note(std::string(cannotInspectNote) + path_ + ": " + std::string(nameNotUTF8Reason));
                continue;
            }
            // Nothing is entered below an admitted location, so only the entry itself
            // can be one, unless the whole root lies inside one.
            if (rootInsideMeasured_ || run_.admitted(path_)) continue;

            if (S_ISDIR(status.st_mode)) {
                // Its files could still be summed through its folder, but nothing in it
                // could be recognised or admitted: it is noted whole instead.
                if (path_.size() > pathLengthLimit) {
                    run_.note(std::string(cannotInspectNote) + path_ + ": " + std::string(pathTooLongReason));
                    continue;
                }
                if (auto group = workspaceGroup(path_, configuration_)) {
                    candidates_.push_back({path_, StorageKind::workspaces, workspaceExplanation,
                                           workspaceRebuild, std::move(group)});
                    continue;
                }
                if (const auto classification = classify(path_, profile_)) {
                    candidates_.push_back({path_, classification->kind, classification->explanation,
                                           classification->rebuild, std::nullopt});
                    continue;
                }
                descend(folder.payload, folder.fd.get(), name, device);
                continue;
            }
            sum(folder.payload, status);
        }
    }

    // Enters the folder path_ names, a child of `parent`; `parent` is not used afterwards.
    void descend(const FolderFacts& parent, int parentFd, const char* name, std::uint64_t device) {
        if (!folders_.makeRoom()) {
            run_.note(std::string(cannotInspectNote) + path_ + ": " + errorText(EMFILE));
            return;
        }
        sys::FileDescriptor fd(openRetrying(parentFd, name, Folders::kFolderFlags));
        if (!fd.valid()) {
            run_.note(std::string(cannotInspectNote) + path_ + ": " + errorText(errno));
            return;
        }
        const std::size_t length = path_.size();
        std::size_t bucketLength = length;
        bool isBase = false;
        std::ptrdiff_t bucket = -1;
        if (std::string_view(path_) == configuration_.home) {
            isBase = true;
        } else if (!parent.isBase) {
            bucketLength = parent.bucketLength;
            bucket = parent.bucket;
        }
        folders_.push(std::move(fd), FolderFacts{length, device, bucketLength, isBase, bucket}, name);
    }

    void sum(FolderFacts& folder, const struct stat& status) {
        if (!seenFileIDs_.insert(static_cast<std::uint64_t>(status.st_dev),
                                 static_cast<std::uint64_t>(status.st_ino)))
            return;
        if (folder.bucket < 0) {
            const std::string_view path = folder.bucketLength == 0
                                              ? std::string_view("/")
                                              : std::string_view(path_.data(), folder.bucketLength);
            const auto found = bucketIndex_.find(path);
            if (found != bucketIndex_.end()) {
                folder.bucket = found->second;
            } else {
                folder.bucket = static_cast<std::ptrdiff_t>(buckets_.size());
                buckets_.emplace_back().path = std::string(path);
                bucketIndex_.emplace(std::string(path), folder.bucket);
            }
        }
        Bucket& bucket = buckets_[static_cast<std::size_t>(folder.bucket)];
        const std::int64_t allocated = Saturating::product(static_cast<std::int64_t>(status.st_blocks), 512);
        Saturating::add(bucket.bytes, allocated);
        Saturating::add(bucket.logicalBytes, std::max<std::int64_t>(0, status.st_size));
        ++bucket.files;
        const auto seconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
        if (!bucket.newestSeconds || seconds > *bucket.newestSeconds) bucket.newestSeconds = seconds;
    }

    // ---- Candidates, in discovery order -----------------------------------------------

    void admitCandidates() {
        for (auto& candidate : candidates_) {
            if (!run_.allowed()) return;
            std::string title(PathText::lastComponent(PathText::parentOf(candidate.path)));
            title.append(" / ").append(PathText::lastComponent(candidate.path));
            std::optional<std::string> protection;
            if (candidate.kind == StorageKind::workspaces) protection = std::string(workspaceProtection);
            run_.add(candidate.path, candidate.kind, std::move(title), std::string(candidate.explanation),
                     std::string(candidate.rebuild), nullptr, std::move(protection),
                     std::move(candidate.group));
        }
    }

    // ---- Large folders of ordinary files ------------------------------------------

    void reportBuckets() {
        for (const auto& bucket : buckets_) {
            if (bucket.bytes < configuration_.largeFolderBytes) continue;
            Measurement measurement;
            measurement.bytes = bucket.bytes;
            measurement.logicalBytes = bucket.logicalBytes;
            measurement.files = bucket.files;
            if (bucket.newestSeconds) measurement.modified = dateOfSeconds(*bucket.newestSeconds);
            // Any note so far may stand for bytes this folder is missing.
            measurement.complete =
                !run_.coverage().limited && !run_.stopped() && run_.coverage().skippedLocations == 0;
            run_.deliver(StorageItem::make(
                {.url = FileInspection::canonicalURL(bucket.path, profile_),
                 .kind = StorageKind::review,
                 .title = std::string(reviewTitle) + std::string(PathText::lastComponent(bucket.path)),
                 .explanation = std::string(reviewExplanation),
                 .rebuild = std::string(reviewRebuild),
                 .measurement = std::move(measurement),
                 .protection = std::string(reviewProtection)}));
        }
    }

    ScanRun& run_;
    const ScanConfiguration& configuration_;
    const PathProfile& profile_;
    Date walkDeadline_{};

    std::vector<std::string> walked_;
    std::vector<Candidate> candidates_;
    std::vector<Bucket> buckets_;
    std::unordered_map<std::string, std::ptrdiff_t, StringHash, std::equal_to<>> bucketIndex_;
    FileIDSet seenFileIDs_;

    // Roots walked before the current one that lie inside it.
    std::vector<std::string> innerRoots_;
    bool rootInsideMeasured_ = false;

    std::string path_; // path of the entry at hand; its folders' paths are its prefixes
    Folders folders_;
};

} // namespace

void discover(ScanRun& run) {
    DiscoveryWalk(run).run();
}

} // namespace sorvane::Scanner
