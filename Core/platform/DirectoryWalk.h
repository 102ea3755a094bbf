#pragma once

#include "Core/base/Interrupted.h"
#include "Core/platform/SysCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane {

// The stack of folders a depth-first walk reads with getdents64, and the records
// read from them. The walk decides what an entry means and which folders to
// enter; this only hands out the entries of the innermost folder, one by one,
// and says when a folder could not be read on. Header-only so that the
// per-entry step inlines into each walk's loop.
//
// At most kOpenFolderLimit folders are held open. A deeper walk closes the
// oldest held ones (not the first, which the walk opened by its path) and
// opens them again when it climbs back: from the nearest open ancestor, one
// name at a time, never through a link, each checked to be the folder it was,
// and the listing resumed where it stood.
//
// Payload: what the walk keeps per folder (its path length, its sums...).
template <typename Payload> class DirectoryWalk {
  public:
    // Folder descriptors held open at once, so that no tree, however deep, can use
    // up the descriptors the rest of the process needs.
    static constexpr std::size_t kOpenFolderLimit = 256;
    // Bytes of directory records read per call; each folder keeps at most this much.
    static constexpr std::size_t kRecordChunk = 32 * 1024;
    static constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    struct Folder {
        sys::FileDescriptor fd; // invalid while closed to make room
        Payload payload;
        std::size_t begin = 0; // its slice of the record arena, in bytes
        std::size_t next = 0;
        std::size_t end = 0;
        bool finished = false;
        // What opening it again needs: its name in names_ (NUL-terminated), the
        // folder it must turn out to be, and where its listing goes on.
        std::size_t nameBegin = 0;
        dev_t device = 0;
        ino_t inode = 0;
        off_t resume = 0;
    };

    struct Entry {
        const char* name;
        std::size_t nameLength;
        unsigned char type; // d_type: DT_DIR, DT_UNKNOWN...
    };

    // Why a folder's records were not all handed out.
    enum class Fault {
        unreadable, // getdents64 failed, or the folder could not be opened again (error holds
                    // the errno); the folder is given up
        malformed,  // records the kernel would never write; the folder is given up
        unnamed,    // one record with an empty or unterminated name; the walk goes on
    };

    bool empty() const { return folders_.empty(); }
    void reserve(std::size_t folders) { folders_.reserve(folders); }
    void clear() {
        folders_.clear();
        names_.clear();
        held_ = 0;
        oldestHeld_ = 1;
    }

    // Makes room to open one more folder, closing the oldest held one if need be.
    // False when none can be closed: then no further folder may be opened.
    bool makeRoom() { return held_ < kOpenFolderLimit || closeOldest(); }

    // The folder of the last entry next() handed out; it is always open.
    Folder& top() { return folders_.back(); }

    // Enters a folder, `name` being its name in the folder on top; its entries come
    // next. Call makeRoom() before opening it. Invalidates references to folders.
    void push(sys::FileDescriptor fd, Payload payload, std::string_view name = {}) {
        // Record lengths are multiples of 8, so the child's slice stays aligned.
        const std::size_t begin = folders_.empty() ? 0 : (folders_.back().end + 7) / 8 * 8;
        const std::size_t nameBegin = names_.size();
        names_.append(name);
        names_.push_back('\0');
        folders_.push_back(Folder{std::move(fd), std::move(payload), begin, begin, begin, false, nameBegin});
        ++held_;
    }

    // The next entry other than "." and "..", leaving finished folders; false when
    // none is left. onFault(const Folder&, Fault, int error) hears of every record or
    // folder that could not be read, while that folder is still top().
    template <typename OnFault> bool next(Entry& entry, OnFault&& onFault) {
        while (!folders_.empty()) {
            Folder& folder = folders_.back();
            if (!folder.fd.valid() && !(folder.finished && folder.next == folder.end)) {
                int error = 0;
                if (!reopen(folders_.size() - 1, error)) {
                    folder.finished = true;
                    folder.next = folder.end;
                    onFault(folder, Fault::unreadable, error);
                    pop();
                    continue;
                }
            }
            if (folder.next == folder.end && !refill(folder, onFault)) {
                pop();
                continue;
            }

            const char* record = arena() + folder.next;
            unsigned short recordLength = 0;
            std::memcpy(&recordLength, record + kLengthOffset, sizeof recordLength);
            if (recordLength <= kNameOffset || recordLength > folder.end - folder.next) {
                // Give up on this folder, not on the walk.
                folder.finished = true;
                folder.next = folder.end;
                onFault(folder, Fault::malformed, EIO);
                continue;
            }
            folder.next += recordLength;
            const char* name = record + kNameOffset;
            const std::size_t nameLength = strnlen(name, recordLength - kNameOffset);
            if (nameLength == 0 || nameLength == recordLength - kNameOffset) {
                onFault(folder, Fault::unnamed, EIO);
                continue;
            }
            if (name[0] == '.' && (nameLength == 1 || (nameLength == 2 && name[1] == '.'))) continue;
            entry = Entry{name, nameLength, static_cast<unsigned char>(record[kTypeOffset])};
            return true;
        }
        return false;
    }

  private:
    static constexpr std::size_t kNameOffset = offsetof(struct dirent64, d_name);
    static constexpr std::size_t kLengthOffset = offsetof(struct dirent64, d_reclen);
    static constexpr std::size_t kTypeOffset = offsetof(struct dirent64, d_type);

    char* arena() { return reinterpret_cast<char*>(arena_.data()); }

    // Reads the folder's next records into its slice; false at its end or on an error.
    template <typename OnFault> bool refill(Folder& folder, OnFault& onFault) {
        if (folder.finished) return false;
        const std::size_t needed = folder.begin + kRecordChunk;
        if (arena_.size() * sizeof(std::uint64_t) < needed) arena_.resize((needed + 7) / 8 * 2);
        const ssize_t got = retryInterrupted(
            [&] { return sys::getdents64(folder.fd.get(), arena() + folder.begin, kRecordChunk); });
        if (got <= 0 || static_cast<std::size_t>(got) > kRecordChunk) {
            folder.finished = true;
            if (got < 0)
                onFault(folder, Fault::unreadable, errno);
            else if (got != 0)
                onFault(folder, Fault::malformed, EIO);
            return false;
        }
        folder.next = folder.begin;
        folder.end = folder.begin + static_cast<std::size_t>(got);
        return true;
    }

    void pop() {
        if (folders_.back().fd.valid()) --held_;
        names_.resize(folders_.back().nameBegin);
        folders_.pop_back();
        oldestHeld_ = std::min(oldestHeld_, std::max<std::size_t>(folders_.size(), 1));
    }

    // Closes the oldest held folder between the first and the top, noting where
    // it stands. False when there is none, or it cannot tell where it stands.
    bool closeOldest() {
        for (std::size_t i = std::max<std::size_t>(oldestHeld_, 1); i + 1 < folders_.size(); ++i) {
            Folder& folder = folders_[i];
            if (!folder.fd.valid()) continue;
            struct stat status {};
            if (sys::fstat(folder.fd.get(), &status) != 0) return false;
            if (!folder.finished) {
                folder.resume = sys::lseek(folder.fd.get(), 0, SEEK_CUR);
                if (folder.resume < 0) return false;
            }
            folder.device = status.st_dev;
            folder.inode = status.st_ino;
            folder.fd.reset();
            --held_;
            oldestHeld_ = i + 1;
            return true;
        }
        return false;
    }

    // Opens the closed folder at `index` again through the closed ones above it,
    // holding as many of those as the limit allows, nearest first: the walk
    // climbs through them next.
    bool reopen(std::size_t index, int& error) {
        while (held_ + 2 > kOpenFolderLimit && closeOldest()) {
        }
        std::size_t from = index;
        while (from > 0 && !folders_[from - 1].fd.valid())
            --from;
        if (from == 0) {
            error = EBADF; // the first folder is never closed
            return false;
        }
        const std::size_t room = held_ + 1 < kOpenFolderLimit ? kOpenFolderLimit - held_ - 1 : 1;
        const std::size_t keepFrom = index + 1 - std::min(room, index + 1 - from);
        int at = folders_[from - 1].fd.get();
        sys::FileDescriptor passing;
        for (std::size_t i = from; i <= index; ++i) {
            Folder& folder = folders_[i];
            sys::FileDescriptor opened(retryInterrupted(
                [&] { return sys::openat(at, names_.data() + folder.nameBegin, kFolderFlags); }));
            if (!opened.valid()) {
                error = errno;
                return false;
            }
            struct stat status {};
            if (sys::fstat(opened.get(), &status) != 0) {
                error = errno;
                return false;
            }
            // Renamed or replaced meanwhile: what is there now is not the folder we left.
            if (status.st_dev != folder.device || status.st_ino != folder.inode) {
                error = ENOENT;
                return false;
            }
            if (i < keepFrom) {
                passing = std::move(opened);
                at = passing.get();
                continue;
            }
            if (!folder.finished && sys::lseek(opened.get(), folder.resume, SEEK_SET) < 0) {
                error = errno;
                return false;
            }
            folder.fd = std::move(opened);
            ++held_;
            oldestHeld_ = std::min(oldestHeld_, i);
            at = folder.fd.get();
            passing.reset();
        }
        return true;
    }

    std::vector<Folder> folders_;
    std::vector<std::uint64_t> arena_; // 8-byte words keep every record aligned
    std::string names_;                // each folder's name, NUL-terminated, in stack order
    std::size_t held_ = 0;             // folders with an open descriptor
    std::size_t oldestHeld_ = 1;       // no folder from 1 up to this one is held
};

} // namespace sorvane
