/*
 * Compares the bytes of a linked worktree's ignored files with the files at the same relative
 * paths in the primary checkout, using SHA-256 digests. compare first requires both roots to lie
 * inside a permitted root and to be safe local folders. Then, for each listed path up to the file
 * limit, it checks the path's components and probes the worktree copy; only when that copy yields
 * a digest does it probe the primary copy. Every probe walks down from "/" one folder at a time
 * and draws on one byte budget, passed by reference, that is shared by all the probes of a call. A
 * Pass is checked before each step and carries the deadline, the cancellation token and the clock.
 */
#include "Core/safety/IgnoredWorktreeComparison.h"

#include "Core/base/Interrupted.h"
#include "Core/files/FileInspection.h"
#include "Core/platform/SysCalls.h"
#include "Core/platform/VolumeFacts.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>

namespace sorvane::IgnoredWorktreeComparison {

namespace {

using Digest = std::array<unsigned char, 32>;

// The outcome of reading one copy. It is digest only when the whole file was read and was
// unchanged afterwards, and missing only when openat failed with ENOENT on the file or on a folder
// below the root; every other failure is unknown.
struct Probe {
    enum class Kind { digest, missing, unknown };
    Kind kind = Kind::unknown;
    Digest digest{};

    static Probe missing() { return {Kind::missing, {}}; }
    static Probe unknown() { return {Kind::unknown, {}}; }
};

// O_NOFOLLOW makes any symbolic link on the walk fail the open rather than be followed, and
// O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
constexpr int directoryFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
constexpr int fileFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

struct Pass {
    Date deadline;
    const ScanCancellation& cancellation;
    const std::function<Date()>& now;

    // An equal time already counts as late, so a deadline of exactly now ends the pass.
    bool mustEnd() const { return cancellation.isCancelled() || !(now() < deadline); }
};

// Empty parts are kept so that components() can reject them: "a//b" gives {"a","","b"}, "a/" gives
// {"a",""}, and "" gives {""}, so the result is never empty.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto slash = text.find('/', start);
        if (slash == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

// Every folder on the way is asked, since any of them may be a mount point; a
// volume that cannot be asked is refused.
bool acceptable(int fd, struct stat& status) {
    if (sys::fstat(fd, &status) != 0) return false;
    if (VolumeFacts::volumeIsLocal(fd) != true) return false;
    return !VolumeFacts::isDataless(status);
}

// Device, inode, mode, size and nanosecond mtime and ctime must all agree; any change between open
// and the final fstat means the file was modified or replaced.
bool sameIdentity(const struct stat& before, const struct stat& after) {
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino &&
           before.st_mode == after.st_mode && before.st_size == after.st_size &&
           before.st_mtim.tv_sec == after.st_mtim.tv_sec && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec &&
           before.st_ctim.tv_sec == after.st_ctim.tv_sec && before.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
}

// Walks the root's components, then every relative component but the last, each opened relative to
// the folder before it. For root "/a/b" and relative {"x","f"} the chain is {"a","b","x"},
// rootComponents is 2, and "f" is opened inside x. Every byte read is charged to `budget`, even
// for a file that is later rejected.
Probe probe(std::string_view root, const std::vector<std::string_view>& relative, std::int64_t& budget,
            std::int64_t maximumFileBytes, const Pass& pass, const PathProfile& profile) {
    sys::FileDescriptor directory(sys::open("/", directoryFlags));
    if (!directory.valid()) return Probe::unknown();

    const std::string rootPath = FileInspection::canonicalURL(root, profile);
    std::vector<std::string_view> chain;
    // A canonical root of "/" adds no components; otherwise the leading slash is dropped before
    // splitting.
    if (rootPath != "/") {
        chain = splitKeepingEmpty(std::string_view(rootPath).substr(1));
    }
    const std::size_t rootComponents = chain.size();
    // `relative` always comes from components(), which never returns an empty list, so end() - 1
    // is valid.
    chain.insert(chain.end(), relative.begin(), relative.end() - 1);

    std::string name;
    for (std::size_t index = 0; index < chain.size(); ++index) {
        if (pass.mustEnd()) return Probe::unknown();
        name.assign(chain[index]);
        sys::FileDescriptor next(sys::openat(directory.get(), name.c_str(), directoryFlags));
        if (!next.valid()) {
            // Only an absent folder below the root says the copy is missing; a
            // failure on the root's own way says nothing about the file.
            return index >= rootComponents && errno == ENOENT ? Probe::missing() : Probe::unknown();
        }
        struct stat status {};
        if (!acceptable(next.get(), status)) return Probe::unknown();
        // Each checked folder replaces its parent, so only one folder descriptor is held, and
        // renaming anything above cannot redirect the next step.
        directory = std::move(next);
    }

    name.assign(relative.back());
    sys::FileDescriptor file(sys::openat(directory.get(), name.c_str(), fileFlags));
    // errno is read right after openat fails, before any other call can change it.
    if (!file.valid()) return errno == ENOENT ? Probe::missing() : Probe::unknown();
    directory.reset();

    struct stat opened {};
    if (!acceptable(file.get(), opened) || !S_ISREG(opened.st_mode) || opened.st_size < 0)
        return Probe::unknown();
    const std::int64_t size = opened.st_size;
    // The size is refused before any byte is read. With a 65536-byte file cap and 10000 bytes of
    // budget left, a 20000-byte file is unknown and the budget is not charged.
    if (size > std::min(maximumFileBytes, budget)) return Probe::unknown();

    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return Probe::unknown();

    std::array<unsigned char, readBufferBytes> buffer;
    std::int64_t total = 0;
    // A read of zero bytes stops the loop early; the total != size test below then rejects the
    // file.
    while (total < size) {
        if (pass.mustEnd()) return Probe::unknown();
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(readBufferBytes, size - total));
        const ssize_t got = retryInterrupted([&] { return sys::read(file.get(), buffer.data(), wanted); });
        if (got < 0) return Probe::unknown();
        if (got == 0) break;
        budget -= got;
        total += got;
        if (budget < 0 || total > maximumFileBytes) return Probe::unknown();
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1)
            return Probe::unknown();
    }

    // A file that shrank, grew or was swapped while being read is never trusted.
    struct stat after {};
    if (sys::fstat(file.get(), &after) != 0 || total != size || !sameIdentity(opened, after))
        return Probe::unknown();

    Probe result{Probe::Kind::digest, {}};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), result.digest.data(), &length) != 1 ||
        length != result.digest.size())
        return Probe::unknown();
    return result;
}

// Components of an acceptable relative path, or nothing.
std::optional<std::vector<std::string_view>> components(std::string_view path) {
    // Limits are checked before splitting: more than 4096 bytes or 64 components is refused.
    if (path.size() > maximumPathBytes) return std::nullopt;
    auto parts = splitKeepingEmpty(path);
    if (parts.size() > maximumPathComponents) return std::nullopt;
    for (const auto part : parts) {
        // Rejects doubled, leading or trailing slashes (seen as empty parts), "." and "..", any
        // ".git" component, and embedded NUL, so "a/../b" is refused.
        if (part.empty() || part == "." || part == ".." || part == ".git" ||
            part.find('\0') != std::string_view::npos)
            return std::nullopt;
    }
    return parts;
}

bool permitted(std::string_view root, const std::vector<std::string>& permittedRoots,
               const PathProfile& profile) {
    // With an empty permittedRoots no root is inside, so every comparison is refused.
    const bool inside =
        std::any_of(permittedRoots.begin(), permittedRoots.end(),
                    [root](const std::string& allowed) { return FileInspection::contains(allowed, root); });
    return inside && FileInspection::safeLocalDirectory(root, profile);
}

} // namespace

// For example, 3, 1 and 0 give "Primary-checkout contents: 3 matching, 1 different/missing, 0
// unavailable." followed by the fixed caveat sentence.
std::string Result::summary() const {
    std::string text = "Primary-checkout contents: " + std::to_string(matching) + " matching, " +
                       std::to_string(differentOrMissing) + " different/missing, " +
                       std::to_string(unavailable) + " unavailable.";
    if (limitReached) text += " Comparison limit reached.";
    text += " Matching bytes do not prove metadata equivalence, a backup or safe removal.";
    return text;
}

Result compare(std::string_view checkout, std::string_view primary, const std::vector<std::string>& paths,
               const std::vector<std::string>& permittedRoots, Date deadline,
               const ScanCancellation& cancellation, std::int64_t maximumFiles, std::int64_t maximumBytes,
               std::int64_t maximumFileBytes, const std::function<Date()>& now, const PathProfile& profile) {
    // Refusing the whole comparison counts every path as unavailable.
    const Result untouched{0, 0, static_cast<std::int64_t>(paths.size()), false};
    // Equal roots would compare each file with itself.
    if (checkout == primary || maximumFiles <= 0 || maximumBytes <= 0 || maximumFileBytes <= 0)
        return untouched;
    if (!permitted(checkout, permittedRoots, profile) || !permitted(primary, permittedRoots, profile))
        return untouched;

    // The clock is held in a local so that the reference inside pass stays valid for the whole
    // call.
    const std::function<Date()> clock = now ? now : [] { return std::chrono::system_clock::now(); };
    const Pass pass{deadline, cancellation, clock};

    Result result;
    std::int64_t budget = maximumBytes;
    // With 100 paths and maximumFiles 64, only the first 64 are looked at; the other 36 appear in
    // no count and only set limitReached.
    const auto taken = static_cast<std::size_t>(std::min<std::int64_t>(maximumFiles, std::ssize(paths)));
    for (std::size_t index = 0; index < taken; ++index) {
        // Returning here leaves the remaining paths out of every count; budget below 1 means that
        // both copies together used up maximumBytes.
        if (pass.mustEnd() || budget < 1) {
            result.limitReached = true;
            return result;
        }
        const auto parts = components(paths[index]);
        if (!parts) {
            ++result.unavailable;
            continue;
        }
        // The primary copy is opened only after the worktree copy gives a digest, so unreadable
        // worktree files spend no more budget.
        const Probe worktreeCopy = probe(checkout, *parts, budget, maximumFileBytes, pass, profile);
        if (worktreeCopy.kind != Probe::Kind::digest) {
            ++result.unavailable;
            continue;
        }
        const Probe primaryCopy = probe(primary, *parts, budget, maximumFileBytes, pass, profile);
        switch (primaryCopy.kind) {
        case Probe::Kind::digest:
            ++(primaryCopy.digest == worktreeCopy.digest ? result.matching : result.differentOrMissing);
            break;
        case Probe::Kind::missing:
            ++result.differentOrMissing;
            break;
        case Probe::Kind::unknown:
            ++result.unavailable;
            break;
        }
    }
    // Also true when cancellation or the deadline is seen after the last file. A budget spent on
    // the final file sets nothing, because the check at the top of the loop does not run again.
    result.limitReached =
        maximumFiles < std::ssize(paths) || cancellation.isCancelled() || !(clock() < deadline);
    return result;
}

} // namespace sorvane::IgnoredWorktreeComparison
