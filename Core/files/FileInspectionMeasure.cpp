// The measuring walk, FileInspection::measure, in order: SHA-256 of the
// fingerprint lines; FileCounter (each file counted once across hard links);
// the number writers and LineBuffer that build the lines without allocating per
// entry; Walk, which visits every entry below the root within the deadline, the
// stop and the entry limit; and measure() itself.

#include "Core/files/FileInspection.h"

#include "Core/base/Saturating.h"
#include "Core/files/FileIDSet.h"
#include "Core/platform/DirectoryWalk.h"
#include "Core/platform/SysCalls.h"

// The low-level SHA-256 functions keep their state on the stack. OpenSSL 3 marks them
// deprecated in favour of EVP, whose every initialisation allocates and frees a
// provider context: once per entry here, and a measurable share of the walk. (The
// one-shot SHA256() goes through EVP as well.)
#define OPENSSL_API_COMPAT 10101
#include <openssl/sha.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

namespace sorvane::FileInspection {

namespace {

using Digest = std::array<unsigned char, 32>;

using Folders = DirectoryWalk<std::size_t>; // each folder's relative path length in line_
using Entry = Folders::Entry;

Digest sha256(const char* data, std::size_t size) {
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, data, size);
    Digest digest;
    SHA256_Final(digest.data(), &context);
    return digest;
}

// Counts each non-folder entry once by device and inode into a measurement. Entries
// wait in small batches: the table lookups of a batch then overlap in memory instead
// of each stalling the walk on its own cache miss. Totals are complete after flush().
class FileCounter {
  public:
    explicit FileCounter(Measurement& into) : into_(into) {}

    void add(const struct stat& status) {
        const std::int64_t allocated = Saturating::product(static_cast<std::int64_t>(status.st_blocks), 512);
        devices_[waiting_] = static_cast<std::uint64_t>(status.st_dev);
        inodes_[waiting_] = static_cast<std::uint64_t>(status.st_ino);
        allocated_[waiting_] = allocated;
        logical_[waiting_] = static_cast<std::int64_t>(status.st_size);
        if (++waiting_ == kBatch) flush();
    }

    void flush() {
        seen_.insertBatch(devices_.data(), inodes_.data(), waiting_, [this](std::size_t i) {
            ++into_.files;
            Saturating::add(into_.bytes, allocated_[i]);
            Saturating::add(into_.logicalBytes, logical_[i]);
        });
        waiting_ = 0;
    }

  private:
    static constexpr std::size_t kBatch = 32;

    Measurement& into_;
    FileIDSet seen_;
    std::array<std::uint64_t, kBatch> devices_{};
    std::array<std::uint64_t, kBatch> inodes_{};
    std::array<std::int64_t, kBatch> allocated_{};
    std::array<std::int64_t, kBatch> logical_{};
    std::size_t waiting_ = 0;
};

// Writes the digits of value backwards, ending just before `at`, two per step.
template <typename Unsigned> void writeDigitsBackwards(char* at, Unsigned value) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        *--at = kPairs[pair + 1];
        *--at = kPairs[pair];
    }
    if (value >= 10) {
        const auto pair = static_cast<std::size_t>(value) * 2;
        *--at = kPairs[pair + 1];
        *--at = kPairs[pair];
    } else {
        *--at = static_cast<char>('0' + value);
    }
}

// Plain decimal written in place: std::to_chars costs several times more per number,
// and every entry writes eight. Callers leave room for 20 digits and a sign.
char* writeNumber(char* out, std::uint64_t value) {
    static constexpr auto kPowers = [] {
        std::array<std::uint64_t, 20> powers{};
        powers[0] = 1;
        for (std::size_t i = 1; i < powers.size(); ++i)
            powers[i] = powers[i - 1] * 10;
        return powers;
    }();
    // Digits from the bit length: 1233/4096 is just above log10(2).
    const auto bits = static_cast<std::size_t>(64 - __builtin_clzll(value | 1));
    const std::size_t estimate = bits * 1233 >> 12;
    char* end = out + estimate + ((value | 1) >= kPowers[estimate] ? 1 : 0);
    // Most fields fit 32 bits, whose divisions are cheaper.
    if (value <= std::numeric_limits<std::uint32_t>::max())
        writeDigitsBackwards(end, static_cast<std::uint32_t>(value));
    else
        writeDigitsBackwards(end, value);
    return end;
}

char* writeNumber(char* out, std::int64_t value) {
    if (value >= 0) return writeNumber(out, static_cast<std::uint64_t>(value));
    *out++ = '-';
    // Negate in unsigned arithmetic so the smallest value does not overflow.
    return writeNumber(out, std::uint64_t{0} - static_cast<std::uint64_t>(value));
}

// The relative path of the entry at hand with its identity line written right
// behind it, in one buffer that only ever grows.
class LineBuffer {
  public:
    std::size_t pathLength() const { return pathLength_; }

    void setPath(std::size_t parentLength, const char* name, std::size_t nameLength) {
        const std::size_t length = parentLength + 1 + nameLength;
        if (bytes_.size() < length + kFieldsRoom) bytes_.resize(2 * (length + kFieldsRoom));
        bytes_[parentLength] = '/';
        std::memcpy(bytes_.data() + parentLength + 1, name, nameLength);
        pathLength_ = length;
    }

    // Path, then "|dev:ino|mode|size|mtime s:ns|ctime s:ns", the device being the
    // full 64-bit Linux device number. Returns the line's length.
    std::size_t writeIdentity(const struct stat& status) {
        char* out = bytes_.data() + pathLength_;
        *out++ = '|';
        out = writeNumber(out, static_cast<std::uint64_t>(status.st_dev));
        *out++ = ':';
        out = writeNumber(out, static_cast<std::uint64_t>(status.st_ino));
        *out++ = '|';
        out = writeNumber(out, static_cast<std::uint64_t>(static_cast<std::uint16_t>(status.st_mode)));
        *out++ = '|';
        out = writeNumber(out, static_cast<std::int64_t>(status.st_size));
        *out++ = '|';
        out = writeNumber(out, static_cast<std::int64_t>(status.st_mtim.tv_sec));
        *out++ = ':';
        out = writeNumber(out, static_cast<std::int64_t>(status.st_mtim.tv_nsec));
        *out++ = '|';
        out = writeNumber(out, static_cast<std::int64_t>(status.st_ctim.tv_sec));
        *out++ = ':';
        out = writeNumber(out, static_cast<std::int64_t>(status.st_ctim.tv_nsec));
        return static_cast<std::size_t>(out - bytes_.data());
    }

    const char* data() const { return bytes_.data(); }

  private:
    // Nine separators and eight numbers of at most 20 characters each, with slack.
    static constexpr std::size_t kFieldsRoom = 9 + 8 * 24;

    std::vector<char> bytes_ = std::vector<char>(4096);
    std::size_t pathLength_ = 0;
};

void appendHex(std::string& out, const Digest& bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    for (const unsigned char byte : bytes) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
}

class Walk {
  public:
    Walk(ScanCancellation& cancellation, Date deadline, std::int64_t entryLimit)
        : cancellation_(cancellation), deadline_(deadline), entryLimit_(entryLimit) {}

    Measurement run(const std::string& root, const LocalDirectoryCheck& check) {
        if (!check.localDirectory || !cancellation_.checkpoint()) {
            result_.complete = false;
            return result_;
        }
        rootIsSlash_ = root == "/";
        inspect(check.status);

        sys::FileDescriptor rootFolder(sys::open(root.c_str(), Folders::kFolderFlags));
        // Replaced since its check (a link swapped in above it, say): not the folder checked.
        struct stat opened {};
        if (rootFolder.valid() &&
            (sys::fstat(rootFolder.get(), &opened) != 0 || opened.st_dev != check.status.st_dev ||
             opened.st_ino != check.status.st_ino))
            rootFolder.reset();
        if (!rootFolder.valid()) {
            result_.complete = false;
            files_.flush();
            finishModified();
            return result_;
        }
        folders_.reserve(64);
        folders_.push(std::move(rootFolder), 0);
        walk();
        folders_.clear();

        files_.flush();
        finishModified();
        finishFingerprint();
        return result_;
    }

  private:
    void walk() {
        // Every record or folder that could not be read leaves the measurement incomplete.
        const auto unread = [this](const Folders::Folder&, Folders::Fault, int) { result_.complete = false; };
        Entry entry;
        while (folders_.next(entry, unread)) {
            const char* name = entry.name;
            if (!cancellation_.checkpoint() || std::chrono::system_clock::now() >= deadline_ ||
                entries_ >= entryLimit_) {
                result_.complete = false;
                return;
            }

            Folders::Folder& folder = folders_.top();
            line_.setPath(folder.payload, name, entry.nameLength);

            // A folder is opened first and its status read from the descriptor: one
            // path lookup instead of two. Anything else, or a folder that cannot be
            // opened, gets its status by name.
            sys::FileDescriptor child;
            const bool openable = entry.type == DT_DIR && folders_.makeRoom();
            if (openable) child.reset(sys::openat(folder.fd.get(), name, Folders::kFolderFlags));
            struct stat status {};
            if (!child.valid() || sys::fstat(child.get(), &status) != 0) {
                child.reset();
                if (sys::fstatat(folder.fd.get(), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                    result_.complete = false;
                    continue;
                }
            }
            inspect(status);
            // Only real folders are entered: a symbolic link is an entry of its own.
            if (!S_ISDIR(status.st_mode)) continue;
            if (!child.valid() && !openable && folders_.makeRoom())
                child.reset(
                    sys::openat(folder.fd.get(), name, Folders::kFolderFlags)); // the listing did not say
            if (!child.valid()) {
                result_.complete = false;
                continue;
            }
            folders_.push(std::move(child), line_.pathLength(), std::string_view(name, entry.nameLength));
        }
    }

    // One entry whose status was read: hash its identity line, then count it.
    void inspect(const struct stat& status) {
        const std::size_t length = line_.writeIdentity(status);
        // Relative paths keep the root's leading characters out; below "/" that is one more "/".
        const std::size_t skip = rootIsSlash_ && line_.pathLength() > 0 ? 1 : 0;
        const Digest digest = sha256(line_.data() + skip, length - skip);
        for (std::size_t i = 0; i < digest.size(); ++i)
            accumulator_[i] ^= digest[i];
        ++entries_;

        noteModified(status.st_mtim);
        if (!S_ISDIR(status.st_mode)) files_.add(status);
    }

    // A time the clock cannot hold (beyond about ±292 years around 1970) counts as no date.
    void noteModified(const struct timespec& time) {
        constexpr std::int64_t kBillion = 1'000'000'000;
        constexpr std::int64_t kLimit = dateLimitSeconds;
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
            result_.modified =
                Date(std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(newestModified_)));
    }

    void finishFingerprint() {
        std::string text;
        text.reserve(96);
        appendHex(text, accumulator_);
        text.push_back(':');
        char count[24];
        text.append(count, writeNumber(count, entries_));
        result_.fingerprint.clear();
        appendHex(result_.fingerprint, sha256(text.data(), text.size()));
    }

    ScanCancellation& cancellation_;
    const Date deadline_;
    const std::int64_t entryLimit_;
    bool rootIsSlash_ = false;

    Measurement result_;
    Digest accumulator_{};
    std::int64_t entries_ = 0;
    FileCounter files_{result_};
    bool hasModified_ = false;
    std::int64_t newestModified_ = 0;

    LineBuffer line_;
    Folders folders_;
};

// Out of memory: report nothing rather than a partial count as complete.
template <typename Run> Measurement walkedOrRefused(Run&& run) {
    try {
        return run();
    } catch (const std::exception&) {
        Measurement refused;
        refused.complete = false;
        return refused;
    }
}

} // namespace

Measurement measure(std::string_view path, ScanCancellation& cancellation, Date deadline,
                    std::int64_t entryLimit, const PathProfile& profile) {
    return walkedOrRefused([&] {
        const auto root = canonicalURL(path, profile);
        return Walk(cancellation, deadline, entryLimit).run(root, checkLocalDirectory(root, profile));
    });
}

Measurement measure(std::string_view path, const LocalDirectoryCheck& check, ScanCancellation& cancellation,
                    Date deadline, std::int64_t entryLimit, const PathProfile& profile) {
    return walkedOrRefused(
        [&] { return Walk(cancellation, deadline, entryLimit).run(canonicalURL(path, profile), check); });
}

} // namespace sorvane::FileInspection
