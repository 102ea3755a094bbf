#include "Core/files/AtomicFile.h"

#include "Core/base/Date.h"
#include "Core/base/Interrupted.h"
#include "Core/paths/PathText.h"
#include "Core/platform/FolderListing.h"
#include "Core/platform/SysCalls.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>
#include <system_error>

namespace sorvane::AtomicFile {

namespace {

std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& beforeRenameStep() {
    static std::function<void(const std::string&)> step;
    return step;
}

[[noreturn]] void fail(int error, const std::string& path) {
    throw std::system_error(error, std::generic_category(), path);
}

constexpr std::string_view temporaryDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t temporarySuffixLength = 8;
// A temporary file this old is no save in progress, in this process or another.
constexpr std::chrono::minutes leftoverAge{1};

std::string temporaryName(std::string_view name) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string result = ".";
    result.append(name);
    result.push_back('.');
    for (std::size_t i = 0; i < temporarySuffixLength; ++i)
        result.push_back(temporaryDigits[generator() % temporaryDigits.size()]);
    return result;
}

// Whether `entry` is named as temporaryName(name) names them.
bool isTemporaryName(std::string_view entry, std::string_view name) {
    if (entry.size() != name.size() + 2 + temporarySuffixLength || entry.front() != '.' ||
        entry.substr(1, name.size()) != name || entry[name.size() + 1] != '.')
        return false;
    const auto suffix = entry.substr(name.size() + 2);
    return suffix.find_first_not_of(temporaryDigits) == std::string_view::npos;
}

// A crash between creating a temporary file and its rename leaves it behind for
// good; a later save of the same file removes such leftovers: regular files of
// ours, named as ours, old enough to be no other save's. Nothing else is touched.
void removeLeftovers(int dirfd, std::string_view name) {
    FolderListing listing(
        sys::FileDescriptor(sys::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    const auto oldest = std::chrono::system_clock::now() - leftoverAge;
    FolderListing::Entry entry;
    while (listing.next(entry)) {
        if (!isTemporaryName(std::string_view(entry.name, entry.nameLength), name)) continue;
        struct stat status {};
        if (sys::fstatat(listing.fd(), entry.name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const Date modified{std::chrono::duration_cast<Date::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec))};
        if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || modified > oldest) continue;
        ::unlinkat(listing.fd(), entry.name, 0);
    }
}

// Removes the temporary file unless it has been renamed into place.
class TemporaryFile {
  public:
    TemporaryFile(int dirfd, std::string name) : dirfd_(dirfd), name_(std::move(name)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!name_.empty()) ::unlinkat(dirfd_, name_.c_str(), 0);
    }
    const std::string& name() const { return name_; }
    void renamed() { name_.clear(); }

  private:
    int dirfd_;
    std::string name_;
};

} // namespace

void setBeforeRenameForTesting(std::function<void(const std::string&)> step) {
    std::lock_guard lock(hookMutex());
    beforeRenameStep() = std::move(step);
}

void createDirectories(std::string_view folder) {
    const std::string path(folder);
    if (path.empty() || path.front() != '/') fail(EINVAL, path);
    std::size_t end = 0;
    while (end < path.size()) {
        end = path.find('/', end + 1);
        if (end == std::string::npos) end = path.size();
        const std::string prefix = path.substr(0, end);
        if (prefix.back() == '/') continue; // repeated slashes
        struct stat status {};
        if (::stat(prefix.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) fail(ENOTDIR, prefix);
            continue;
        }
        if (errno != ENOENT) fail(errno, prefix);
        if (sys::mkdir(prefix.c_str(), 0700) != 0) {
            if (errno != EEXIST) fail(errno, prefix);
            // Someone else made it meanwhile; it still has to be a folder.
            if (::stat(prefix.c_str(), &status) != 0) fail(errno, prefix);
            if (!S_ISDIR(status.st_mode)) fail(ENOTDIR, prefix);
            continue;
        }
        // The umask may have narrowed the mode; new folders get exactly 0700.
        if (::fchmodat(AT_FDCWD, prefix.c_str(), 0700, AT_SYMLINK_NOFOLLOW) != 0) fail(errno, prefix);
    }
}

void write(std::string_view path, std::string_view bytes, std::int64_t readLimit) {
    const std::string target(path);
    if (readLimit < 0 || bytes.size() > static_cast<std::uint64_t>(readLimit)) fail(EFBIG, target);
    if (target.empty() || target.front() != '/' || target.back() == '/') fail(EINVAL, target);
    const std::string folder(PathText::parentOf(target));
    const std::string name(PathText::lastComponent(target));

    sys::FileDescriptor dir(sys::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) fail(errno, folder);

    // O_EXCL with mode 0600: the file never exists with wider permissions, and
    // a name that appeared meanwhile (or a planted link) is never opened.
    sys::FileDescriptor file;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporary = temporaryName(name);
        file.reset(sys::openat(dir.get(), temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Failures name the target: the temporary name means nothing to the user.
        if (!file.valid() && errno != EEXIST) fail(errno, target);
    }
    if (!file.valid()) fail(EEXIST, target);
    TemporaryFile cleanup(dir.get(), temporary);
    const std::string temporaryPath = folder + "/" + temporary;

    // The umask may have narrowed the mode; the file is meant to be exactly 0600.
    if (sys::fchmod(file.get(), 0600) != 0) fail(errno, target);

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = retryInterrupted(
            [&] { return sys::write(file.get(), bytes.data() + written, bytes.size() - written); });
        if (count < 0) fail(errno, target);
        if (count == 0) fail(EIO, target);
        written += static_cast<std::size_t>(count);
    }
    if (retryInterrupted([&] { return sys::fsync(file.get()); }) != 0) fail(errno, target);
    // A late write-back error can surface only at close; EINTR still closes on Linux.
    if (sys::close(file.release()) != 0 && errno != EINTR) fail(errno, target);

    {
        std::lock_guard lock(hookMutex());
        if (beforeRenameStep()) beforeRenameStep()(temporaryPath);
    }

    if (sys::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) fail(errno, target);
    cleanup.renamed();
    // The new file is in place; flushing the folder only makes the rename durable
    // sooner, and some file systems refuse it, so its failure is not reported.
    sys::fsync(dir.get());
    removeLeftovers(dir.get(), name);
}

} // namespace sorvane::AtomicFile
