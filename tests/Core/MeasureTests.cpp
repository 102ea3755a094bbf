// The measuring walk, in order: counting (hard and symbolic links, dates); the
// fingerprint and what changes it; refused folders, deadline, stop and pause;
// entries that cannot be read and listings that are interrupted; the entry limit
// and very deep trees.

#include "Core/files/FileInspection.h"
#include "support/SysCallOverride.h"
#include "support/TempDir.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// The latest possible Date, so the clock never ends a walk in these tests.
const Date kNoDeadline = Date::max();

// An independent reading of the fingerprint: lstat each listed entry, write its
// identity line by hand, XOR the digests, then hash "<hex>:<count>".
std::array<unsigned char, 32> sha256(const std::string& text) {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    // EVP_Digest returns 1 on success; any other value fails the test instead of leaving an
    // all-zero digest.
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr), 1);
    return digest;
}

// Two lowercase hex digits per byte, so 32 bytes give 64 characters, the length the tests check on
// fingerprints.
std::string hex(const std::array<unsigned char, 32>& bytes) {
    std::string out;
    char pair[3];
    for (const auto byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        out += pair;
    }
    return out;
}

// Builds the line the walk is expected to hash for one entry: the path relative to the root (empty
// for the root), then device:inode, mode, size, and modification and change times as
// seconds:nanoseconds, all from lstat so a link is described rather than followed.
std::string identityLine(const std::string& root, const std::string& relative) {
    struct stat status {};
    EXPECT_EQ(lstat((root + relative).c_str(), &status), 0) << relative;
    char fields[200];
    std::snprintf(fields, sizeof fields,
                  "|%" PRIu64 ":%" PRIu64 "|%u|%" PRId64 "|%" PRId64 ":%ld|%" PRId64 ":%ld",
                  static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                  static_cast<unsigned>(status.st_mode), static_cast<std::int64_t>(status.st_size),
                  static_cast<std::int64_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec,
                  static_cast<std::int64_t>(status.st_ctim.tv_sec), status.st_ctim.tv_nsec);
    return relative + fields;
}

// XOR makes the accumulated digest independent of the order the walk lists entries; appending the
// count keeps apart lists whose digests cancel in pairs.
std::string accumulatorText(const std::string& root, const std::vector<std::string>& relatives) {
    std::array<unsigned char, 32> accumulator{};
    for (const auto& relative : relatives) {
        const auto digest = sha256(identityLine(root, relative));
        for (std::size_t i = 0; i < digest.size(); ++i)
            accumulator[i] ^= digest[i];
    }
    return hex(accumulator) + ":" + std::to_string(relatives.size());
}

// Hashes the accumulator text once more; the hex of that digest is the fingerprint measure should
// report.
std::string expectedFingerprint(const std::string& root, const std::vector<std::string>& relatives) {
    return hex(sha256(accumulatorText(root, relatives)));
}

// The lstat modification time with nanoseconds, so comparisons with Measurement::modified are
// exact.
Date modificationTime(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0);
    return Date(std::chrono::seconds(status.st_mtim.tv_sec) +
                std::chrono::nanoseconds(status.st_mtim.tv_nsec));
}

// Sets both access and modification time of the path itself, not a link's target, to whole
// seconds.
void setModificationTime(const std::string& path, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// st_blocks counts 512-byte units, so this is the space the file takes on disk, not its length.
std::int64_t allocatedBytes(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0);
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

std::int64_t logicalSize(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0);
    return static_cast<std::int64_t>(status.st_size);
}

// Measures with a fresh token that is never cancelled and no deadline; the entry limit defaults to
// the production one.
Measurement measureNow(const std::string& path, std::int64_t limit = FileInspection::measurementEntryLimit) {
    ScanCancellation token;
    return FileInspection::measure(path, token, kNoDeadline, limit);
}

class MeasureTest : public ::testing::Test {
  protected:
    // The yield hook is process-wide, so each test restores the real one even if it failed after
    // replacing it.
    void TearDown() override { ScanCancellation::setYieldForTesting(&ScanCancellation::defaultYield); }
    TempDir dir;
};

TEST_F(MeasureTest, EmptyFolderIsFingerprintedByItsOwnLineAlone) {
    const auto root = dir.makeDir("empty");
    const auto m = measureNow(root);
    EXPECT_EQ(m.files, 0);
    EXPECT_EQ(m.bytes, 0);
    EXPECT_EQ(m.logicalBytes, 0);
    EXPECT_EQ(m.modified, modificationTime(root));
    EXPECT_TRUE(m.complete);
    // The list {""} holds only the root's own line, so the accumulator is that single digest
    // followed by ":1".
    EXPECT_EQ(m.fingerprint, expectedFingerprint(root, {""}));
    EXPECT_EQ(m.fingerprint.size(), 64u);
}

TEST_F(MeasureTest, HardLinksAreCountedOnceButHashedTwice) {
    const auto root = dir.makeDir("tree");
    const auto file = dir.writeFile("tree/a", std::string(10000, 'x'));
    ASSERT_EQ(link(file.c_str(), (root + "/b").c_str()), 0);

    const auto m = measureNow(root);
    EXPECT_TRUE(m.complete);
    // Both names share one inode, which is counted once: files is 1 and logicalBytes 10000, not
    // 20000.
    EXPECT_EQ(m.files, 1);
    EXPECT_EQ(m.logicalBytes, 10000);
    EXPECT_EQ(m.bytes, allocatedBytes(file));
    EXPECT_GT(m.bytes, 0);
    // Each name still hashes its own line, so the fingerprint covers the root and both names.
    EXPECT_EQ(m.fingerprint, expectedFingerprint(root, {"", "/a", "/b"}));
}

TEST_F(MeasureTest, ManyHardLinksAcrossFoldersCountOnce) {
    const auto root = dir.makeDir("tree");
    std::int64_t logical = 0;
    // 1000 files of 0 to 999 bytes, each with a second name in one of seven folders b0 to b6.
    for (int i = 0; i < 1000; ++i) {
        const auto file =
            dir.writeFile("tree/a/f" + std::to_string(i), std::string(static_cast<std::size_t>(i), 'x'));
        dir.makeDir("tree/b" + std::to_string(i % 7));
        ASSERT_EQ(
            link(file.c_str(), (dir / ("tree/b" + std::to_string(i % 7) + "/l" + std::to_string(i))).c_str()),
            0);
        logical += i;
    }
    const auto m = measureNow(root);
    EXPECT_TRUE(m.complete);
    EXPECT_EQ(m.files, 1000);
    // logical is 0 + 1 + ... + 999 = 499,500, counted once per inode although every file has two
    // names.
    EXPECT_EQ(m.logicalBytes, logical);
}

TEST_F(MeasureTest, SymbolicLinkToABigFolderIsOneFileAndNotFollowed) {
    const auto big = dir.makeDir("big");
    for (int i = 0; i < 20; ++i)
        dir.writeFile("big/f" + std::to_string(i), std::string(5000, 'y'));
    const auto root = dir.makeDir("tree/inner");
    const auto link = dir.symlink(big, "tree/inner/link");

    const auto m = measureNow(dir / "tree");
    EXPECT_TRUE(m.complete);
    EXPECT_EQ(m.files, 1);
    // A symbolic link's logical size is the length of its target text, here the path of "big", not
    // the 100,000 bytes inside it.
    EXPECT_EQ(m.logicalBytes, static_cast<std::int64_t>(big.size()));
    EXPECT_EQ(m.logicalBytes, logicalSize(link));
    EXPECT_EQ(m.bytes, allocatedBytes(link));
    EXPECT_EQ(m.fingerprint, expectedFingerprint(dir / "tree", {"", "/inner", "/inner/link"}));
}

TEST_F(MeasureTest, NewestModificationIncludesFoldersAndNestedEntries) {
    dir.makeDir("tree/a/b");
    dir.writeFile("tree/a/b/file", "z");
    dir.writeFile("tree/top", "z");
    for (const char* path : {"tree/a/b/file", "tree/top", "tree/a/b", "tree/a", "tree"})
        setModificationTime(dir / path, 1'600'000'000);
    // Only the folder a/b is newer than the rest, and the date follows it, so folders' own times
    // count and not just files'.
    setModificationTime(dir / "tree/a/b", 1'700'000'000);
    auto m = measureNow(dir / "tree");
    EXPECT_EQ(m.modified, Date(std::chrono::seconds(1'700'000'000)));

    // Now a file two levels down is the newest entry and sets the date.
    setModificationTime(dir / "tree/a/b/file", 1'800'000'000);
    m = measureNow(dir / "tree");
    EXPECT_EQ(m.modified, Date(std::chrono::seconds(1'800'000'000)));
    EXPECT_EQ(m.files, 2);
    EXPECT_EQ(m.fingerprint, expectedFingerprint(dir / "tree", {"", "/a", "/a/b", "/a/b/file", "/top"}));
}

TEST_F(MeasureTest, TimesBeforeTheEpochAndBeyondTheClockAreHashedAsTheyAre) {
    const auto root = dir.makeDir("tree");
    const auto old = dir.writeFile("tree/old", "o");
    const auto far = dir.writeFile("tree/far", "f");
    setModificationTime(old, -100'000);
    setModificationTime(far, 13'000'000'000); // past what the clock holds, where the volume keeps it
    setModificationTime(root, 1'600'000'000);

    const auto m = measureNow(root);
    EXPECT_TRUE(m.complete);
    // Times before 1970 and far ahead still go into the fingerprint exactly as lstat reports them.
    EXPECT_EQ(m.fingerprint, expectedFingerprint(root, {"", "/far", "/old"}));
    struct stat status {};
    ASSERT_EQ(lstat(far.c_str(), &status), 0);
    // The 9e9 cut only tells a far time the volume stored from one it clamped; the old file's
    // negative time is below the root's 1.6e9, so the root's time is then the newest one left.
    if (status.st_mtim.tv_sec > 9'000'000'000)
        EXPECT_EQ(m.modified, Date(std::chrono::seconds(1'600'000'000))); // no date for the far file
    else
        EXPECT_EQ(m.modified, modificationTime(far)); // the volume clamped it into the clock's range
}

struct ChangeCase {
    const char* name;
    void (*apply)(const TempDir&);
};

// Prints the case's name when gtest reports a parameter; the same name is the suffix of each
// instantiated test.
void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class FingerprintChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(FingerprintChangeTest, UnchangedTreeRepeatsAndAnyMetadataChangeShows) {
    TempDir dir;
    dir.writeFile("tree/src/main.c", "int main(void) { return 0; }\n");
    dir.writeFile("tree/src/util.c", "void util(void) {}\n");
    dir.writeFile("tree/README", "read me\n");
    const auto root = dir / "tree";

    const auto first = measureNow(root);
    const auto second = measureNow(root);
    ASSERT_TRUE(first.complete);
    // Two walks of an untouched tree give equal measurements, fingerprint included.
    EXPECT_EQ(first, second);

    GetParam().apply(dir);
    const auto changed = measureNow(root);
    EXPECT_TRUE(changed.complete);
    // Every change alters an lstat field or the set of entry names, so the fingerprint must
    // differ.
    EXPECT_NE(changed.fingerprint, first.fingerprint);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FingerprintChangeTest,
    ::testing::Values(
        ChangeCase{"touch",
                   [](const TempDir& d) {
                       // UTIME_OMIT keeps the access time while the modification time becomes
                       // 1.5e9 seconds and 7 nanoseconds.
                       const struct timespec times[2] = {{0, UTIME_OMIT}, {1'500'000'000, 7}};
                       ASSERT_EQ(utimensat(AT_FDCWD, (d / "tree/src/util.c").c_str(), times, 0), 0);
                   }},
        ChangeCase{"rename",
                   [](const TempDir& d) {
                       ASSERT_EQ(rename((d / "tree/README").c_str(), (d / "tree/README.md").c_str()), 0);
                   }},
        ChangeCase{"chmod",
                   [](const TempDir& d) { ASSERT_EQ(chmod((d / "tree/src/main.c").c_str(), 0600), 0); }},
        ChangeCase{"add", [](const TempDir& d) { d.writeFile("tree/src/new.c", ""); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(MeasureTest, RefusedFoldersGiveNothing) {
    dir.makeDir("real");
    dir.writeFile("real/x", "x");
    dir.writeFile("file", "x");
    dir.symlink(dir / "real", "link");
    // A link to a folder, a plain file, a missing path and a path running through a link are each
    // refused with the all-empty measurement.
    for (const auto& path : {dir / "link", dir / "file", dir / "missing", dir / "link/x"}) {
        const auto m = measureNow(path);
        EXPECT_FALSE(m.complete) << path;
        EXPECT_EQ(m, (Measurement{0, 0, 0, std::nullopt, "", false})) << path;
    }
}

TEST_F(MeasureTest, AFolderReplacedAfterItsCheckIsNotMeasuredInItsPlace) {
    const auto root = dir.makeDir("checked");
    // The check describes the folder as it was; measuring with it after the swap must not walk the
    // new folder under the same path.
    const auto check = FileInspection::checkLocalDirectory(root);
    ASSERT_TRUE(check.localDirectory);
    ASSERT_EQ(::rename(root.c_str(), (dir / "checked-old").c_str()), 0);
    dir.makeDir("checked");
    dir.writeFile("checked/other", "not the checked folder's");
    ScanCancellation token;
    const auto m = FileInspection::measure(root, check, token, kNoDeadline);
    EXPECT_FALSE(m.complete);
    EXPECT_EQ(m.files, 0);
}

TEST_F(MeasureTest, AFolderThatCannotBeOpenedForReadingHasNoFingerprint) {
    const auto root = dir.makeDir("tree");
    dir.writeFile("tree/x", "x");
    test::SysCallOverride calls;
    // Fails only directory opens that are not O_PATH; other opens pass through, and the folder
    // cannot be listed, leaving no fingerprint at all.
    calls.table().open = [](const char* path, int flags, mode_t mode) {
        if ((flags & O_DIRECTORY) && !(flags & O_PATH)) {
            errno = EACCES;
            return -1;
        }
        return sys::realTable().open(path, flags, mode);
    };
    const auto m = measureNow(root);
    EXPECT_FALSE(m.complete);
    EXPECT_EQ(m.fingerprint, "");
    EXPECT_EQ(m.files, 0);
}

TEST_F(MeasureTest, PastDeadlineStopsAtTheFirstEntryButNotOnAnEmptyFolder) {
    const auto full = dir.makeDir("full");
    dir.writeFile("full/a", "a");
    dir.writeFile("full/b", "b");
    const auto empty = dir.makeDir("empty");
    const Date past = std::chrono::system_clock::now() - 1h;

    ScanCancellation token;
    // A passed deadline stops the walk after the root's own line, so the fingerprint covers {""}
    // and modified is the root's own time.
    const auto cut = FileInspection::measure(full, token, past);
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.files, 0);
    EXPECT_EQ(cut.fingerprint, expectedFingerprint(full, {""}));
    EXPECT_EQ(cut.modified, modificationTime(full));

    ScanCancellation other;
    // An empty folder has no entry for the deadline to cut, so its walk is complete even though
    // the deadline has passed.
    const auto whole = FileInspection::measure(empty, other, past);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.fingerprint, expectedFingerprint(empty, {""}));
}

TEST_F(MeasureTest, StopBeforeTheWalkLeavesNoFingerprint) {
    const auto root = dir.makeDir("tree");
    dir.writeFile("tree/a", "a");
    ScanCancellation token;
    token.cancel();
    const auto m = FileInspection::measure(root, token, kNoDeadline);
    // A stop requested before the walk gives the all-empty measurement with no fingerprint, unlike
    // a walk cut partway.
    EXPECT_EQ(m, (Measurement{0, 0, 0, std::nullopt, "", false}));
}

// The yield hooks are capture-less lambdas, so they reach their token and counter through these
// globals.
ScanCancellation* yieldTarget = nullptr;
std::atomic<int> yieldsSeen{0};

TEST_F(MeasureTest, StopDuringTheWalkKeepsWhatWasGathered) {
    const auto root = dir.makeDir("tree");
    for (int i = 0; i < 300; ++i)
        dir.writeFile("tree/f" + std::to_string(i), "1234");
    const auto whole = measureNow(root);
    ASSERT_TRUE(whole.complete);
    ASSERT_EQ(whole.files, 300);

    // The 256th checkpoint yields; stopping there lets exactly one more entry through it.
    ScanCancellation token;
    yieldTarget = &token;
    // The hook cancels at the yield, so the next checkpoint sees the stop and ends the walk.
    ScanCancellation::setYieldForTesting([](std::chrono::microseconds) { yieldTarget->cancel(); });
    const auto cut = FileInspection::measure(root, token, kNoDeadline);
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.files, 255); // the root and 255 files passed checkpoints 1 to 256
    EXPECT_EQ(cut.logicalBytes, 255 * 4);
    EXPECT_EQ(cut.fingerprint.size(), 64u);
    // The cut fingerprint covers only the entries hashed before the stop, so it differs from the
    // whole tree's.
    EXPECT_NE(cut.fingerprint, whole.fingerprint);
    // Checkpoints 1 to 256 passed and the 257th saw the stop.
    EXPECT_EQ(token.checks(), 257);
}

TEST_F(MeasureTest, PauseHoldsTheWalkUntilResumed) {
    const auto root = dir.makeDir("tree");
    for (int i = 0; i < 400; ++i)
        dir.writeFile("tree/d" + std::to_string(i % 4) + "/f" + std::to_string(i), "1");
    const auto whole = measureNow(root);

    ScanCancellation token;
    yieldTarget = &token;
    yieldsSeen = 0;
    // The first yield pauses the token; later yields leave it alone.
    ScanCancellation::setYieldForTesting([](std::chrono::microseconds) {
        if (yieldsSeen++ == 0) yieldTarget->setPaused(true);
    });
    auto walk =
        std::async(std::launch::async, [&] { return FileInspection::measure(root, token, kNoDeadline); });
    // Waits until the walk has reached its first yield before checking that it is held.
    while (yieldsSeen == 0)
        std::this_thread::sleep_for(1ms);
    // Still running after 150 ms shows the pause holds the walk.
    EXPECT_EQ(walk.wait_for(150ms), std::future_status::timeout);
    EXPECT_EQ(token.checks(), 256); // held inside the next checkpoint, not yet counted
    token.setPaused(false);
    ASSERT_EQ(walk.wait_for(30s), std::future_status::ready);
    // After resuming, the result equals an uninterrupted walk, so pausing lost nothing.
    EXPECT_EQ(walk.get(), whole);
}

TEST_F(MeasureTest, StopWhilePausedEndsTheWalk) {
    const auto root = dir.makeDir("tree");
    dir.writeFile("tree/a", "a");
    ScanCancellation token;
    // Paused before starting, the walk waits at its first checkpoint.
    token.setPaused(true);
    auto walk =
        std::async(std::launch::async, [&] { return FileInspection::measure(root, token, kNoDeadline); });
    EXPECT_EQ(walk.wait_for(100ms), std::future_status::timeout);
    token.cancel();
    ASSERT_EQ(walk.wait_for(30s), std::future_status::ready);
    // Cancelling wakes the paused walk and ends it with the all-empty measurement.
    EXPECT_EQ(walk.get(), (Measurement{0, 0, 0, std::nullopt, "", false}));
}

struct FaultCase {
    const char* name;
    void (*inject)(sys::Table&);
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

// The descriptor of the folder named "locked", once the walk has opened it.
std::atomic<int> lockedFolder{-1};

class UnreadableEntryTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(UnreadableEntryTest, MissesOnlyWhatCannotBeReadAndGoesOn) {
    TempDir dir;
    dir.writeFile("tree/locked/hidden", std::string(3000, 'h'));
    dir.writeFile("tree/locked/deeper/more", "m");
    dir.writeFile("tree/open/seen", std::string(100, 's'));
    dir.writeFile("tree/after", std::string(20, 'a'));
    lockedFolder = -1;
    test::SysCallOverride calls;
    GetParam().inject(calls.table());

    const auto m = measureNow(dir / "tree");
    EXPECT_FALSE(m.complete);
    // Only the two files outside "locked" count, 100 bytes in "seen" plus 20 in "after" giving
    // 120; what sits inside "locked" is missed and the walk is incomplete.
    EXPECT_EQ(m.files, 2);
    EXPECT_EQ(m.logicalBytes, 120);
    // The walk still yields a 64-character fingerprint of what it could read.
    EXPECT_EQ(m.fingerprint.size(), 64u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnreadableEntryTest,
    ::testing::Values(FaultCase{"openFails",
                                [](sys::Table& table) {
                                    // Refuses opening the folder "locked" by name, so nothing
                                    // inside it is reached.
                                    table.openat = [](int fd, const char* path, int flags, mode_t mode) {
                                        if (std::strcmp(path, "locked") == 0) {
                                            errno = EACCES;
                                            return -1;
                                        }
                                        return sys::realTable().openat(fd, path, flags, mode);
                                    };
                                }},
                      FaultCase{"listingFails",
                                [](sys::Table& table) {
                                    table.openat = [](int fd, const char* path, int flags, mode_t mode) {
                                        const int opened = sys::realTable().openat(fd, path, flags, mode);
                                        // Records the descriptor the walk got for "locked" so that
                                        // listing it, and only it, can be failed.
                                        if (std::strcmp(path, "locked") == 0) lockedFolder = opened;
                                        return opened;
                                    };
                                    table.getdents64 = [](int fd, void* buffer, size_t count) -> ssize_t {
                                        if (fd == lockedFolder) {
                                            errno = EIO;
                                            return -1;
                                        }
                                        return sys::realTable().getdents64(fd, buffer, count);
                                    };
                                    // Forgets the descriptor once it is closed, so another folder
                                    // later given the same number is listed normally.
                                    table.close = [](int fd) {
                                        if (fd == lockedFolder) lockedFolder = -1;
                                        return sys::realTable().close(fd);
                                    };
                                }},
                      FaultCase{
                          "statusFails",
                          [](sys::Table& table) {
                              // A folder's status comes from its descriptor when it opens, by name otherwise.
                              table.openat = [](int fd, const char* path, int flags, mode_t mode) {
                                  if (std::strcmp(path, "deeper") == 0) {
                                      errno = EACCES;
                                      return -1;
                                  }
                                  return sys::realTable().openat(fd, path, flags, mode);
                              };
                              table.fstatat = [](int fd, const char* path, struct stat* status, int flags) {
                                  // "hidden" fails its status too, so none of locked's contents is
                                  // counted.
                                  if (std::strcmp(path, "hidden") == 0 || std::strcmp(path, "deeper") == 0) {
                                      errno = EACCES;
                                      return -1;
                                  }
                                  return sys::realTable().fstatat(fd, path, status, flags);
                              };
                          }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(MeasureTest, UnreadableFolderOnDisk) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    dir.writeFile("tree/locked/hidden", "h");
    dir.writeFile("tree/open/seen", "s");
    // Mode 0 removes read and search permission; only "seen" is counted and the walk is
    // incomplete.
    ASSERT_EQ(chmod((dir / "tree/locked").c_str(), 0), 0);
    const auto m = measureNow(dir / "tree");
    EXPECT_FALSE(m.complete);
    EXPECT_EQ(m.files, 1);
}

// Folders the walk holds open at once, counted through the call table.
struct OpenCount {
    // Descriptors currently open through the table; most keeps the largest size the set reached.
    static inline std::set<int> open;
    static inline std::size_t most = 0;
    // Records a successful descriptor and raises the high-water mark; a failed open (negative) is
    // passed back untouched.
    static int opened(int fd) {
        if (fd >= 0) open.insert(fd);
        most = std::max(most, open.size());
        return fd;
    }
    // Resets both counters and routes open, openat and close through them; every descriptor opened
    // these ways is counted, folder or not.
    static void count(sys::Table& table) {
        open.clear();
        most = 0;
        table.open = [](const char* path, int flags, mode_t mode) {
            return opened(sys::realTable().open(path, flags, mode));
        };
        table.openat = [](int fd, const char* path, int flags, mode_t mode) {
            return opened(sys::realTable().openat(fd, path, flags, mode));
        };
        table.close = [](int fd) {
            open.erase(fd);
            return sys::realTable().close(fd);
        };
    }
};

// 300 folders, each inside the last, a file in every tenth, and files beside the
// chain at two levels the walk has to close and reopen on its way back.
std::vector<std::string> deepTree(const TempDir& dir) {
    // The relative paths, the root as "", in the form identityLine expects, so the expected
    // fingerprint can be built from them.
    std::vector<std::string> entries{""};
    std::string relative;
    for (int level = 1; level <= 300; ++level) {
        relative += "/l" + std::to_string(level);
        dir.makeDir("tree" + relative);
        entries.push_back(relative);
        // Levels 10, 20, up to 300 each hold one file: 30 files.
        if (level % 10 == 0) {
            dir.writeFile("tree" + relative + "/f", "x");
            entries.push_back(relative + "/f");
        }
        // 20 side files at levels 3 and 40 add 40, giving the 70 files the test expects.
        if (level == 3 || level == 40)
            for (int side = 0; side < 20; ++side) {
                const auto name = relative + "/side" + std::to_string(side);
                dir.writeFile("tree" + name, "s");
                entries.push_back(name);
            }
    }
    return entries;
}

TEST_F(MeasureTest, TreeDeeperThanTheHeldFoldersIsMeasuredCompleteWithinThem) {
    const auto entries = deepTree(dir);
    test::SysCallOverride calls;
    OpenCount::count(calls.table());
    const auto m = measureNow(dir / "tree");
    EXPECT_TRUE(m.complete);
    EXPECT_EQ(m.files, 30 + 40);
    EXPECT_EQ(m.fingerprint, expectedFingerprint(dir / "tree", entries));
    // The chain is 300 folders deep, yet at most 256 descriptors are open at once.
    EXPECT_LE(OpenCount::most, std::size_t{256});
    // Every descriptor opened during the walk is closed by its end.
    EXPECT_TRUE(OpenCount::open.empty());
}

TEST_F(MeasureTest, AClosedFolderReplacedMeanwhileIsNotTakenForAnother) {
    deepTree(dir);
    // Static so the capture-less openat hook can read it; clearing it makes the swap happen once.
    static std::string tenth;
    tenth = dir / "tree/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10";
    test::SysCallOverride calls;
    // Deep below, the tenth folder is closed; a new folder takes its place and its
    // contents, so every path still leads where it did, but not through it.
    calls.table().openat = [](int fd, const char* path, int flags, mode_t mode) {
        // When the walk opens l290, l10 is renamed away and replaced by a new folder holding its
        // children l11 and f, so paths still lead to the same entries but through a different
        // folder.
        if (std::strcmp(path, "l290") == 0 && !tenth.empty()) {
            const auto old = tenth + "-old";
            EXPECT_EQ(::rename(tenth.c_str(), old.c_str()), 0);
            EXPECT_EQ(::mkdir(tenth.c_str(), 0700), 0);
            for (const char* name : {"/l11", "/f"})
                EXPECT_EQ(::rename((old + name).c_str(), (tenth + name).c_str()), 0);
            EXPECT_EQ(::rmdir(old.c_str()), 0);
            tenth.clear();
        }
        return sys::realTable().openat(fd, path, flags, mode);
    };
    const auto m = measureNow(dir / "tree");
    EXPECT_TRUE(tenth.empty());
    // Coming back through the replaced folder, the walk detects the swap and reports the
    // measurement incomplete.
    EXPECT_FALSE(m.complete);
}

TEST_F(MeasureTest, InterruptedListingIsRetried) {
    dir.writeFile("tree/a/b", "b");
    const auto expected = measureNow(dir / "tree");
    test::SysCallOverride calls;
    calls.table().getdents64 = [](int fd, void* buffer, size_t count) -> ssize_t {
        // The toggle starts true and flips on each call, so the first call and every second one
        // after it fail with EINTR.
        static bool interrupt = true;
        interrupt = !interrupt;
        if (!interrupt) {
            errno = EINTR;
            return -1;
        }
        return sys::realTable().getdents64(fd, buffer, count);
    };
    // Retrying after EINTR gives the same measurement as an undisturbed walk.
    EXPECT_EQ(measureNow(dir / "tree"), expected);
}

TEST_F(MeasureTest, ListingsWithoutEntryTypesAreWalkedAlike) {
    dir.writeFile("tree/a/b/c", "c");
    dir.writeFile("tree/a/d", "dd");
    dir.symlink(dir / "tree/a", "tree/link");
    const auto expected = measureNow(dir / "tree");
    ASSERT_EQ(expected.files, 3);
    test::SysCallOverride calls;
    // Some file systems leave the type out of their listings.
    calls.table().getdents64 = [](int fd, void* buffer, size_t count) -> ssize_t {
        const ssize_t got = sys::realTable().getdents64(fd, buffer, count);
        // Steps through the returned records by their d_reclen and sets each d_type to DT_UNKNOWN.
        for (ssize_t at = 0; at < got;) {
            auto* record = static_cast<char*>(buffer) + at;
            record[offsetof(struct dirent64, d_type)] = DT_UNKNOWN;
            unsigned short length = 0;
            std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
            at += length;
        }
        return got;
    };
    // Without entry types the walk still finds the folders, does not follow the link, and counts
    // the same three files.
    EXPECT_EQ(measureNow(dir / "tree"), expected);
}

TEST_F(MeasureTest, EntryLimitCountsTheRootAndCutsOneEntryPastIt) {
    const auto root = dir.makeDir("tree");
    for (int i = 0; i < 4; ++i)
        dir.writeFile("tree/f" + std::to_string(i), "12");
    // A limit of 5 covers the root and four files exactly, so the walk is complete and equal to
    // one under the default limit.
    const auto exact = measureNow(root, 5);
    EXPECT_TRUE(exact.complete);
    EXPECT_EQ(exact.files, 4);
    EXPECT_EQ(exact, measureNow(root));

    dir.writeFile("tree/sub/f4", "12");
    // With sub and sub/f4 the tree has seven entries; a limit of 6 cuts it one entry short.
    const auto over = measureNow(root, 6);
    EXPECT_FALSE(over.complete);
    EXPECT_EQ(over.files, 4); // the root, "sub" and four files, whatever the listing order
    EXPECT_EQ(over.fingerprint.size(), 64u);
    // A limit of 7 admits all seven entries.
    EXPECT_TRUE(measureNow(root, 7).complete);
}

TEST_F(MeasureTest, VeryDeepTreeIsMeasuredCompleteWithoutRunningOutOfDescriptors) {
    std::string relative = "tree";
    for (int i = 0; i < 300; ++i)
        relative += "/d";
    // 300 nested folders; top and bottom are the only two files, at the two ends of the chain.
    dir.makeDir(relative);
    dir.writeFile("tree/top", "t");
    dir.writeFile(relative + "/bottom", "b");
    const auto m = measureNow(dir / "tree");
    EXPECT_TRUE(m.complete);
    EXPECT_EQ(m.files, 2);
}

TEST_F(MeasureTest, EntriesPastThePathLimitAreMeasuredThroughTheirFolders) {
    // Only the folder measured is reached by its path; what lies below it, however
    // long its path, through the folders that hold it.
    const auto deep = "tree" + test::fillerFolders(4200 - (dir / "tree").size());
    dir.writeLongFile(deep + "/bottom", std::string(700, 'b'));
    dir.writeFile("tree/top", "t");
    ASSERT_GT((dir / deep + "/bottom").size(), 4096u);
    const auto m = measureNow(dir / "tree");
    EXPECT_TRUE(m.complete);
    EXPECT_EQ(m.files, 2);
    // 700 bytes in "bottom" plus 1 in "top" give 701.
    EXPECT_EQ(m.logicalBytes, 701);
}

} // namespace
} // namespace sorvane
