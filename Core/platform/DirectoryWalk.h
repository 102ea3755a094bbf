#pragma once

#include "Core/base/Interrupted.h"
#include "Core/platform/SysCalls.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace sorvane {

// The stack of open folders a depth-first walk reads with getdents64, and the
// records read from them. The walk decides what an entry means and which folders
// to enter; this only hands out the entries of the innermost folder, one by one,
// and says when a folder could not be read on. Header-only so that the per-entry
// step inlines into each walk's loop.
//
// Payload: what the walk keeps per open folder (its path length, its sums...).
template <typename Payload> class DirectoryWalk {
  public:
    // Folder descriptors held open at once along the path being walked. A folder
    // deeper than this is handled like one that cannot be opened, so that no tree,
    // however deep, can use up the descriptors the rest of the process needs.
    static constexpr std::size_t kOpenFolderLimit = 256;
    // Bytes of directory records read per call; each open folder keeps at most this much.
    static constexpr std::size_t kRecordChunk = 32 * 1024;
    static constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    struct Folder {
        sys::FileDescriptor fd;
        Payload payload;
        std::size_t begin = 0; // its slice of the record arena, in bytes
        std::size_t next = 0;
        std::size_t end = 0;
        bool finished = false;
    };

    struct Entry {
        const char* name;
        std::size_t nameLength;
        unsigned char type; // d_type: DT_DIR, DT_UNKNOWN...
    };

    // Why a folder's records were not all handed out.
    enum class Fault {
        unreadable, // getdents64 failed (error holds its errno); the folder is given up
        malformed,  // records the kernel would never write; the folder is given up
        unnamed,    // one record with an empty or unterminated name; the walk goes on
    };

    bool empty() const { return folders_.empty(); }
    // No further folder may be opened.
    bool full() const { return folders_.size() >= kOpenFolderLimit; }
    void reserve(std::size_t folders) { folders_.reserve(folders); }
    void clear() { folders_.clear(); }

    // The folder of the last entry next() handed out.
    Folder& top() { return folders_.back(); }

    // Enters a folder; its entries come next. Invalidates references to folders.
    void push(sys::FileDescriptor fd, Payload payload) {
        // Record lengths are multiples of 8, so the child's slice stays aligned.
        const std::size_t begin = folders_.empty() ? 0 : (folders_.back().end + 7) / 8 * 8;
        folders_.push_back(Folder{std::move(fd), std::move(payload), begin, begin, begin, false});
    }

    // The next entry other than "." and "..", leaving finished folders; false when
    // none is left. onFault(const Folder&, Fault, int error) hears of every record or
    // folder that could not be read, while that folder is still top().
    template <typename OnFault> bool next(Entry& entry, OnFault&& onFault) {
        while (!folders_.empty()) {
            Folder& folder = folders_.back();
            if (folder.next == folder.end && !refill(folder, onFault)) {
                folders_.pop_back();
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

    std::vector<Folder> folders_;
    std::vector<std::uint64_t> arena_; // 8-byte words keep every record aligned
};

} // namespace sorvane
