// The measuring walk: FileInspection::measure.

#include "Core/FileInspection.h"

#include "Core/platform/SysCalls.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

namespace sorvane::FileInspection {

namespace {

using Digest = std::array<unsigned char, 32>;

// Folder descriptors held open at once along the path being walked. A folder deeper
// than this is treated like one that cannot be opened, so that no tree, however
// deep, can use up the descriptors the rest of the process needs.
constexpr std::size_t kOpenFolderLimit = 256;

// Bytes of directory records read per call; each open folder keeps at most this much.
constexpr std::size_t kRecordChunk = 32 * 1024;

constexpr std::size_t kNameOffset = offsetof(struct dirent64, d_name);
constexpr std::size_t kLengthOffset = offsetof(struct dirent64, d_reclen);

// One SHA-256 context for the whole walk. The digest is fetched once: OpenSSL 3 would
// otherwise look the algorithm up again on every initialisation.
class Sha256 {
public:
    Sha256() : digest_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context_(EVP_MD_CTX_new()) {}
    ~Sha256() {
        EVP_MD_CTX_free(context_);
        EVP_MD_free(digest_);
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    bool valid() const { return digest_ != nullptr && context_ != nullptr; }

    bool hash(const char* data, std::size_t size, Digest& out) {
        unsigned int length = 0;
        return EVP_DigestInit_ex2(context_, digest_, nullptr) == 1 &&
               EVP_DigestUpdate(context_, data, size) == 1 &&
               EVP_DigestFinal_ex(context_, out.data(), &length) == 1 && length == out.size();
    }

private:
    EVP_MD* digest_;
    EVP_MD_CTX* context_;
};

// Device and inode of every non-folder entry counted so far, in one open-addressing
// table: the walk allocates only when the table doubles.
class FileIDSet {
public:
    // True when the pair was not there yet.
    bool insert(std::uint64_t device, std::uint64_t inode) {
        if (device == kFree && inode == kFree) {
            const bool fresh = !holdsFreeMarker_;
            holdsFreeMarker_ = true;
            return fresh;
        }
        if ((used_ + 1) * 2 > slots_.size()) grow();
        return place(device, inode);
    }

private:
    static constexpr std::uint64_t kFree = std::numeric_limits<std::uint64_t>::max();
    struct Slot {
        std::uint64_t device = kFree;
        std::uint64_t inode = kFree;
    };

    static std::size_t hash(std::uint64_t device, std::uint64_t inode) {
        std::uint64_t x = inode ^ (device * 0x9E3779B97F4A7C15ULL);
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDULL;
        x ^= x >> 33;
        return static_cast<std::size_t>(x);
    }

    bool place(std::uint64_t device, std::uint64_t inode) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash(device, inode) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.device == kFree && slot.inode == kFree) {
                slot = {device, inode};
                ++used_;
                return true;
            }
            if (slot.device == device && slot.inode == inode) return false;
        }
    }

    void grow() {
        std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.device != kFree || slot.inode != kFree) place(slot.device, slot.inode);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    bool holdsFreeMarker_ = false;
};

template <typename Number>
void appendNumber(std::string& out, Number value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// Relative path, then "|dev:ino|mode|size|mtime s:ns|ctime s:ns". The device is the
// full 64-bit Linux device number.
void appendIdentity(std::string& line, const struct stat& status) {
    line.push_back('|');
    appendNumber(line, static_cast<std::uint64_t>(status.st_dev));
    line.push_back(':');
    appendNumber(line, static_cast<std::uint64_t>(status.st_ino));
    line.push_back('|');
    appendNumber(line, static_cast<std::uint16_t>(status.st_mode));
    line.push_back('|');
    appendNumber(line, static_cast<std::int64_t>(status.st_size));
    line.push_back('|');
    appendNumber(line, static_cast<std::int64_t>(status.st_mtim.tv_sec));
    line.push_back(':');
    appendNumber(line, static_cast<std::int64_t>(status.st_mtim.tv_nsec));
    line.push_back('|');
    appendNumber(line, static_cast<std::int64_t>(status.st_ctim.tv_sec));
    line.push_back(':');
    appendNumber(line, static_cast<std::int64_t>(status.st_ctim.tv_nsec));
}

void appendHex(std::string& out, const Digest& bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    for (const unsigned char byte : bytes) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
}

// Sums saturate: two sparse files of the largest possible size must not wrap around.
void addSaturating(std::int64_t& total, std::int64_t amount) {
    if (__builtin_add_overflow(total, amount, &total))
        total = amount < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

class Walk {
public:
    Walk(ScanCancellation& cancellation, Date deadline, std::int64_t entryLimit)
        : cancellation_(cancellation), deadline_(deadline), entryLimit_(entryLimit) {
        path_.reserve(4096);
    }

    Measurement run(const std::string& root, const PathProfile& profile) {
        if (!safeLocalDirectory(root, profile) || !cancellation_.checkpoint() || !sha_.valid()) {
            result_.complete = false;
            return result_;
        }
        rootIsSlash_ = root == "/";

        struct stat status{};
        if (sys::lstat(root.c_str(), &status) == 0)
            inspect(status);
        else
            result_.complete = false;

        sys::FileDescriptor rootFolder(sys::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!rootFolder.valid()) {
            result_.complete = false;
            finishModified();
            return result_;
        }
        folders_.reserve(64);
        folders_.push_back(Folder{std::move(rootFolder), 0, 0, 0, 0, false});
        walk();
        folders_.clear();

        finishModified();
        finishFingerprint();
        return result_;
    }

private:
    struct Folder {
        sys::FileDescriptor fd;
        std::size_t pathLength; // length of the folder's relative path in path_
        std::size_t begin;      // its slice of the record arena, in bytes
        std::size_t next;
        std::size_t end;
        bool finished;
    };

    char* arena() { return reinterpret_cast<char*>(arena_.data()); }

    // Reads the folder's next records into its slice; false at its end or on an error.
    bool refill(Folder& folder) {
        if (folder.finished) return false;
        const std::size_t needed = folder.begin + kRecordChunk;
        if (arena_.size() * sizeof(std::uint64_t) < needed) arena_.resize((needed + 7) / 8 * 2);
        ssize_t got;
        do {
            got = sys::getdents64(folder.fd.get(), arena() + folder.begin, kRecordChunk);
        } while (got < 0 && errno == EINTR);
        if (got <= 0 || static_cast<std::size_t>(got) > kRecordChunk) {
            if (got != 0) result_.complete = false;
            folder.finished = true;
            return false;
        }
        folder.next = folder.begin;
        folder.end = folder.begin + static_cast<std::size_t>(got);
        return true;
    }

    void walk() {
        while (!folders_.empty()) {
            Folder& folder = folders_.back();
            if (folder.next == folder.end && !refill(folder)) {
                folders_.pop_back();
                continue;
            }

            const char* record = arena() + folder.next;
            unsigned short recordLength = 0;
            std::memcpy(&recordLength, record + kLengthOffset, sizeof recordLength);
            if (recordLength <= kNameOffset || recordLength > folder.end - folder.next) {
                // Records the kernel would never write: give up on this folder, not on the walk.
                result_.complete = false;
                folder.finished = true;
                folder.next = folder.end;
                continue;
            }
            folder.next += recordLength;
            const char* name = record + kNameOffset;
            const std::size_t nameLength = strnlen(name, recordLength - kNameOffset);
            if (nameLength == 0 || nameLength == recordLength - kNameOffset) {
                result_.complete = false;
                continue;
            }
            if (name[0] == '.' && (nameLength == 1 || (nameLength == 2 && name[1] == '.'))) continue;

            if (!cancellation_.checkpoint() || std::chrono::system_clock::now() >= deadline_ ||
                entries_ >= entryLimit_) {
                result_.complete = false;
                return;
            }

            path_.resize(folder.pathLength);
            path_.push_back('/');
            path_.append(name, nameLength);

            struct stat status{};
            if (sys::fstatat(folder.fd.get(), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                result_.complete = false;
                continue;
            }
            inspect(status);
            // Only real folders are entered: a symbolic link is an entry of its own.
            if (!S_ISDIR(status.st_mode)) continue;
            if (folders_.size() >= kOpenFolderLimit) {
                result_.complete = false;
                continue;
            }
            sys::FileDescriptor child(
                sys::openat(folder.fd.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.valid()) {
                result_.complete = false;
                continue;
            }
            // Record lengths are multiples of 8, so the child's slice stays aligned.
            const std::size_t begin = (folder.end + 7) / 8 * 8;
            folders_.push_back(Folder{std::move(child), path_.size(), begin, begin, begin, false});
        }
    }

    // One entry whose status was read: hash its identity line, then count it.
    void inspect(const struct stat& status) {
        const std::size_t pathLength = path_.size();
        appendIdentity(path_, status);
        // Relative paths keep the root's leading characters out; below "/" that is one more "/".
        const std::size_t skip = rootIsSlash_ && pathLength > 0 ? 1 : 0;
        Digest digest;
        const bool hashed = sha_.hash(path_.data() + skip, path_.size() - skip, digest);
        path_.resize(pathLength);
        if (!hashed) {
            result_.complete = false;
            return;
        }
        for (std::size_t i = 0; i < digest.size(); ++i) accumulator_[i] ^= digest[i];
        ++entries_;

        noteModified(status.st_mtim);
        if (S_ISDIR(status.st_mode)) return;
        if (!seen_.insert(static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)))
            return;
        ++result_.files;
        std::int64_t allocated = 0;
        if (__builtin_mul_overflow(static_cast<std::int64_t>(status.st_blocks), std::int64_t{512}, &allocated))
            allocated = std::numeric_limits<std::int64_t>::max();
        addSaturating(result_.bytes, allocated);
        addSaturating(result_.logicalBytes, static_cast<std::int64_t>(status.st_size));
    }

    // A time the clock cannot hold (beyond about ±292 years around 1970) counts as no date.
    void noteModified(const struct timespec& time) {
        constexpr std::int64_t kBillion = 1'000'000'000;
        constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kBillion - 1;
        const auto seconds = static_cast<std::int64_t>(time.tv_sec);
        if (seconds > kLimit || seconds < -kLimit) return;
        const std::int64_t nanoseconds = seconds * kBillion + static_cast<std::int64_t>(time.tv_nsec);
        if (!hasModified_ || nanoseconds > newestModified_) {
            newestModified_ = nanoseconds;
            hasModified_ = true;
        }
    }

    void finishModified() {
        if (hasModified_)
            result_.modified = Date(std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(newestModified_)));
    }

    void finishFingerprint() {
        std::string text;
        text.reserve(96);
        appendHex(text, accumulator_);
        text.push_back(':');
        appendNumber(text, entries_);
        Digest digest;
        if (!sha_.hash(text.data(), text.size(), digest)) {
            result_.complete = false;
            return;
        }
        result_.fingerprint.clear();
        appendHex(result_.fingerprint, digest);
    }

    ScanCancellation& cancellation_;
    const Date deadline_;
    const std::int64_t entryLimit_;
    bool rootIsSlash_ = false;

    Measurement result_;
    Digest accumulator_{};
    std::int64_t entries_ = 0;
    FileIDSet seen_;
    bool hasModified_ = false;
    std::int64_t newestModified_ = 0;

    Sha256 sha_;
    std::string path_; // relative path of the entry at hand; the identity line is built behind it
    std::vector<Folder> folders_;
    std::vector<std::uint64_t> arena_; // 8-byte words keep every record aligned
};

} // namespace

Measurement measure(std::string_view path, ScanCancellation& cancellation, Date deadline, std::int64_t entryLimit,
                    const PathProfile& profile) {
    try {
        Walk walk(cancellation, deadline, entryLimit);
        return walk.run(canonicalURL(path, profile), profile);
    } catch (const std::exception&) {
        // Out of memory: report nothing rather than a partial count as complete.
        Measurement refused;
        refused.complete = false;
        return refused;
    }
}

} // namespace sorvane::FileInspection
