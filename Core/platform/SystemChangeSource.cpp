// The fanotify change source, in order: the probe and marks, the reader
// thread's paced loop with the flush, and one read's events turned into a batch.
#include "Core/platform/SystemChangeSource.h"

#include "Core/paths/CanonicalPaths.h"
#include "Core/paths/PathText.h"
#include "Core/platform/MarkedMounts.h"
#include "Core/platform/MountTable.h"
#include "Core/platform/SysCalls.h"
#include "Core/platform/VolumeFacts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace sorvane {
namespace {

constexpr std::uint64_t eventMask =
    FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_MODIFY | FAN_ATTRIB | FAN_ONDIR;

std::optional<int> mountIDOf(int fd) {
    struct statx status;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0 || !(status.stx_mask & STATX_MNT_ID)) {
        return std::nullopt;
    }
    return static_cast<int>(status.stx_mnt_id);
}

std::uint64_t packFsid(const void* fsid) {
    std::uint64_t packed;
    std::memcpy(&packed, fsid, sizeof packed);
    return packed;
}

// Opens a mount's top folder, or nothing when the path now leads elsewhere
// (unmounted, or another mount stacked on top).
sys::FileDescriptor openMount(const MountEntry& mount) {
    sys::FileDescriptor fd(
        sys::open(mount.mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.valid() && mountIDOf(fd.get()) != mount.id) fd.reset();
    return fd;
}

// The folder a handle names. While a new file takes the inode number of a
// removed folder, the kernel answers ENOMEM rather than ESTALE; moments later
// the number is the new file's and the answer is ESTALE. A lasting ENOMEM
// stays a failure like any other.
sys::FileDescriptor openHandle(int mountFd, const file_handle* handle) {
    constexpr int attempts = 10;
    for (int attempt = 1;; ++attempt) {
        sys::FileDescriptor fd(
            open_by_handle_at(mountFd, const_cast<file_handle*>(handle), O_PATH | O_CLOEXEC));
        if (fd.valid() || errno != ENOMEM || attempt == attempts) return fd;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::string answered(std::string_view call, int error) {
    return std::string(call) + " answered " + std::generic_category().message(error);
}

// Which of the two rights this process lacks, by name; empty when it holds
// both or cannot tell (the calls themselves then say what is wrong).
std::string missingRights() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return {};
    std::string missing;
    for (const auto& [right, name] :
         {std::pair{CAP_SYS_ADMIN, "CAP_SYS_ADMIN"}, std::pair{CAP_DAC_READ_SEARCH, "CAP_DAC_READ_SEARCH"}}) {
        if (data[right / 32].effective & (1u << (right % 32))) continue;
        missing += (missing.empty() ? "" : " and ") + std::string(name);
    }
    return missing;
}

// Turns a handle of "/" back into a folder, as every event needs; without
// CAP_DAC_READ_SEARCH the kernel refuses. Empty when it works, else why not.
std::string handleProblem() {
    alignas(file_handle) char storage[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<file_handle*>(storage);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountID = 0;
    if (name_to_handle_at(AT_FDCWD, "/", handle, &mountID, 0) != 0)
        return answered("name_to_handle_at on /", errno);
    sys::FileDescriptor root(sys::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return "/: " + std::generic_category().message(errno);
    sys::FileDescriptor opened(open_by_handle_at(root.get(), handle, O_PATH | O_CLOEXEC));
    return opened.valid() ? std::string() : answered("open_by_handle_at on /", errno);
}

class FanotifySource final : public ChangeSource {
  public:
    FanotifySource(std::string root, sys::FileDescriptor fanotify, sys::FileDescriptor wake,
                   std::chrono::milliseconds interval, MarkedMounts::Uses uses)
        : root_(std::move(root)), fanotify_(std::move(fanotify)), wake_(std::move(wake)), interval_(interval),
          mounts_([this](const MountEntry& mount) { return mark(mount); }, std::move(uses)) {}

    ~FanotifySource() override {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        signal();
        thread_.join();
    }

    // The first mount table: marks without reporting. Empty when the mount
    // holding the root is covered, else why it is not.
    std::string markAll() {
        std::optional<std::vector<MountEntry>> table = MountTable::readOwn();
        if (!table) return "/proc/self/mountinfo could not be read";
        mounts_.update(*table);
        sys::FileDescriptor root(sys::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.valid()) return root_ + ": " + std::generic_category().message(errno);
        const std::optional<int> rootMount = mountIDOf(root.get());
        if (!rootMount) return "statx gave no mount ID for " + root_;
        if (mounts_.covers(*rootMount)) return {};
        // Marks are made through a mount point; under a chroot whose root is
        // no mount point, the mount holding it lies outside and is not listed.
        const auto mount = std::ranges::find(*table, *rootMount, &MountEntry::id);
        if (mount == table->end())
            return "the mount holding " + root_ +
                   " is not in this process's mount table, as in a chroot whose root is no mount point; "
                   "fanotify marks a file system only through a mount";
        if (const auto refused = refusals_.find(*rootMount); refused != refusals_.end())
            return answered("fanotify_mark on " + mount->mountPoint, refused->second);
        if (!MarkedMounts::watchable(*mount))
            return mount->mountPoint + " holds a " + mount->type +
                   " file system, which fanotify cannot watch";
        return mount->mountPoint + " is not marked: another mount shows its file system";
    }

    bool start(Receiver receiver) override {
        receiver_ = std::move(receiver);
        thread_ = std::thread([this] { run(); });
        return true;
    }

    bool flush() override {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable() || failed_) return false;
        const std::uint64_t ticket = ++flushRequested_;
        lock.unlock();
        signal();
        lock.lock();
        return flushed_.wait_for(lock, SystemChangeSource::flushTimeout, [&] {
            return flushDone_ >= ticket || failed_;
        }) && !failed_;
    }

  private:
    std::optional<std::uint64_t> mark(const MountEntry& mount) {
        refusals_.erase(mount.id);
        sys::FileDescriptor fd = openMount(mount);
        struct statfs status;
        if (!fd.valid() || sys::fstatfs(fd.get(), &status) != 0) return std::nullopt;
        if (!VolumeFacts::isLocalFilesystemType(static_cast<std::int64_t>(status.f_type)))
            return std::nullopt;
        if (sys::fanotify_mark(fanotify_.get(), FAN_MARK_ADD | FAN_MARK_FILESYSTEM, eventMask, fd.get(),
                               nullptr) != 0) {
            refusals_[mount.id] = errno;
            return std::nullopt;
        }
        return packFsid(&status.f_fsid);
    }

    void signal() {
        const std::uint64_t one = 1;
        while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    void run() {
        using Clock = std::chrono::steady_clock;
        Clock::time_point nextRead = Clock::now();
        for (;;) {
            // Until the next read is due only a flush or a stop wakes the thread.
            const Clock::duration rest = nextRead - Clock::now();
            const bool resting = rest > Clock::duration::zero();
            pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {fanotify_.get(), POLLIN, 0}};
            const int timeout =
                resting ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(rest).count()) : -1;
            if (poll(fds, resting ? 1 : 2, timeout) < 0) {
                if (errno == EINTR) continue;
                return fail();
            }
            if (fds[0].revents & POLLIN) {
                std::uint64_t count;
                (void)!::read(wake_.get(), &count, sizeof count);
            }
            std::uint64_t ticket;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                ticket = flushRequested_;
            }
            // An error on the queue is left for the read to report.
            if (ticket == flushSeen_ && fds[1].revents == 0) continue;
            nextRead = Clock::now() + interval_;
            if (!readAvailable()) return fail();
            if (stopping_) return;
            if (ticket > flushSeen_) {
                // Everything queued before the flush was asked for has been read.
                std::optional<std::vector<MountEntry>> table = MountTable::readOwn();
                ChangeBatch batch;
                if (table) {
                    for (std::string& path : mounts_.update(*table)) {
                        if (FileInspection::contains(root_, path)) batch.paths.push_back(std::move(path));
                    }
                } else {
                    batch.unreadable = true;
                }
                if (!batch.paths.empty() || batch.unreadable) receiver_(std::move(batch));
                flushSeen_ = ticket;
                std::lock_guard lock(mutex_);
                flushDone_ = ticket;
                flushed_.notify_all();
            }
        }
    }

    void fail() {
        std::lock_guard lock(mutex_);
        failed_ = true;
        flushed_.notify_all();
    }

    // Reads until the queue is empty, one batch per read. False on a read
    // error that will not pass.
    bool readAvailable() {
        // Under a steady stream of events the queue may never run dry: stop
        // promptly, and let a flush time out rather than claim it is done.
        while (!stopping_) {
            ssize_t got = ::read(fanotify_.get(), buffer_, sizeof buffer_);
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno == EAGAIN;
            }
            if (got == 0) return true;
            receiver_(batchOf(buffer_, static_cast<std::size_t>(got)));
        }
        return true;
    }

    // Where a handle's folder is now: its real path; or removed, so the
    // event can go (the removal of the topmost removed folder is reported from
    // a parent that still exists, and its path covers everything below); or
    // neither, and the batch cannot be read whole.
    struct Folder {
        std::optional<std::string> path;
        bool removed = false;
    };

    ChangeBatch batchOf(const char* buffer, std::size_t length);
    Folder folderOf(std::uint64_t fsid, const file_handle* handle);

    std::string root_;
    sys::FileDescriptor fanotify_;
    sys::FileDescriptor wake_;
    std::chrono::milliseconds interval_;
    MarkedMounts mounts_;         // reader thread only, after markAll()
    std::map<int, int> refusals_; // what fanotify_mark answered, by mount; with mounts_
    Receiver receiver_;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable flushed_;
    std::uint64_t flushRequested_ = 0;
    std::uint64_t flushDone_ = 0;
    std::uint64_t flushSeen_ = 0; // reader thread only
    std::atomic<bool> stopping_ = false;
    bool failed_ = false;

    // One read's worth of resolved folders and opened mounts: folders renamed
    // meanwhile are renamed again by later events, and a cache kept longer
    // would hand out names a folder no longer has.
    std::unordered_map<std::string, Folder> folders_;
    std::unordered_map<std::uint64_t, sys::FileDescriptor> mountFds_;
    alignas(fanotify_event_metadata) char buffer_[64 * 1024];
};

ChangeBatch FanotifySource::batchOf(const char* buffer, std::size_t length) {
    ChangeBatch batch;
    // Each record is copied out before use: the kernel packs them without
    // regard to the alignment of the structures inside.
    std::size_t offset = 0;
    while (offset + sizeof(fanotify_event_metadata) <= length) {
        fanotify_event_metadata event;
        std::memcpy(&event, buffer + offset, sizeof event);
        if (event.event_len < sizeof event || offset + event.event_len > length ||
            event.vers != FANOTIFY_METADATA_VERSION) {
            batch.unreadable = true;
            break;
        }
        const std::size_t end = offset + event.event_len;
        if (event.fd >= 0) ::close(event.fd);
        if (event.mask & FAN_Q_OVERFLOW) {
            batch.flags.push_back(ChangeFlag::kernelDropped);
            offset = end;
            continue;
        }
        bool found = false;
        std::size_t at = offset + event.metadata_len;
        while (at + sizeof(fanotify_event_info_header) <= end) {
            fanotify_event_info_header header;
            std::memcpy(&header, buffer + at, sizeof header);
            if (header.len < sizeof header || at + header.len > end) break;
            const std::size_t recordEnd = at + header.len;
            if ((header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME ||
                 header.info_type == FAN_EVENT_INFO_TYPE_DFID) &&
                at + sizeof(fanotify_event_info_fid) + sizeof(file_handle) <= recordEnd) {
                __kernel_fsid_t fsid;
                std::memcpy(&fsid, buffer + at + offsetof(fanotify_event_info_fid, fsid), sizeof fsid);
                const std::size_t handleAt = at + sizeof(fanotify_event_info_fid);
                file_handle head;
                std::memcpy(&head, buffer + handleAt, sizeof head);
                const std::size_t nameAt = handleAt + sizeof(file_handle) + head.handle_bytes;
                if (head.handle_bytes > MAX_HANDLE_SZ || nameAt > recordEnd) break;
                alignas(file_handle) char storage[sizeof(file_handle) + MAX_HANDLE_SZ];
                std::memcpy(storage, buffer + handleAt, sizeof(file_handle) + head.handle_bytes);
                std::string_view name;
                if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME) {
                    const char* start = buffer + nameAt;
                    const void* nul = std::memchr(start, '\0', recordEnd - nameAt);
                    if (!nul) break;
                    name = std::string_view(start, static_cast<const char*>(nul) - start);
                }
                Folder folder = folderOf(packFsid(&fsid), reinterpret_cast<const file_handle*>(storage));
                found = folder.path || folder.removed;
                if (!folder.path) break;
                std::string path =
                    name.empty() || name == "." ? *folder.path : PathText::appending(*folder.path, name);
                if (FileInspection::contains(root_, path)) batch.paths.push_back(std::move(path));
                break;
            }
            at = recordEnd;
        }
        if (!found) batch.unreadable = true;
        offset = end;
    }
    // Holding a mount open past the read would keep the user from unmounting it.
    folders_.clear();
    mountFds_.clear();
    std::sort(batch.paths.begin(), batch.paths.end());
    batch.paths.erase(std::unique(batch.paths.begin(), batch.paths.end()), batch.paths.end());
    return batch;
}

// The real path of the folder a handle names, checked against the path itself
// so that a name reached through another mount never passes for it. A folder
// the kernel no longer finds (ESTALE) was removed.
FanotifySource::Folder FanotifySource::folderOf(std::uint64_t fsid, const file_handle* handle) {
    std::string key(reinterpret_cast<const char*>(&fsid), sizeof fsid);
    key.append(reinterpret_cast<const char*>(handle), sizeof(file_handle) + handle->handle_bytes);
    auto cached = folders_.find(key);
    if (cached != folders_.end()) return cached->second;
    Folder& result = folders_[key];

    const MountEntry* mount = mounts_.primaryFor(fsid);
    if (!mount) return result;
    auto [slot, fresh] = mountFds_.try_emplace(fsid);
    if (fresh) slot->second = openMount(*mount);
    if (!slot->second.valid()) return result;

    sys::FileDescriptor folder = openHandle(slot->second.get(), handle);
    if (!folder.valid()) {
        result.removed = errno == ESTALE;
        return result;
    }
    // A folder still held open somewhere outlives its removal, without a name;
    // it may also go while its name is looked up.
    const auto gone = [&] {
        struct stat now;
        return sys::fstat(folder.get(), &now) == 0 && now.st_nlink == 0;
    };
    struct stat opened;
    if (sys::fstat(folder.get(), &opened) != 0) return result;
    if (opened.st_nlink == 0) {
        result.removed = true;
        return result;
    }
    char link[PATH_MAX + 1];
    const std::string proc = "/proc/self/fd/" + std::to_string(folder.get());
    ssize_t size = ::readlink(proc.c_str(), link, sizeof link);
    if (size <= 0 || size > PATH_MAX || link[0] != '/') {
        result.removed = gone();
        return result;
    }
    std::string path(link, static_cast<std::size_t>(size));
    struct stat named;
    if (sys::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
        result.removed = gone();
        return result;
    }
    result.path = std::move(path);
    return result;
}

} // namespace

SystemChangeSource::Made SystemChangeSource::make(const std::string& root, std::chrono::milliseconds interval,
                                                  MarkedMounts::Uses uses) {
    const auto none = [](std::string problem) {
        return Made{.source = nullptr, .problem = std::move(problem)};
    };
    if (std::string missing = missingRights(); !missing.empty()) return none("this process lacks " + missing);
    sys::FileDescriptor fanotify(
        fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_DFID_NAME,
                      O_RDONLY | O_CLOEXEC | O_LARGEFILE));
    if (!fanotify.valid()) return none(answered("fanotify_init", errno));
    if (std::string problem = handleProblem(); !problem.empty()) return none(std::move(problem));
    sys::FileDescriptor wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid()) return none(answered("eventfd", errno));
    auto source = std::make_unique<FanotifySource>(root, std::move(fanotify), std::move(wake), interval,
                                                   std::move(uses));
    if (std::string problem = source->markAll(); !problem.empty()) return none(std::move(problem));
    return {.source = std::move(source), .problem = {}};
}

} // namespace sorvane
