/*
 * Exercises FileInspection's path and file checks through GoogleTest, mostly against real folders,
 * files and links built in a TempDir. canonicalURL, contains and startsWithFolder are checked as
 * text operations, canonicalURL under both PathProfile values. safePath and safeLocalDirectory
 * walk real trees, and readMetadata reads size-bounded files. SysCallOverride swaps a single
 * system call (lstat, fstatfs, read, fstat or open) for the lifetime of its calls object, so each
 * injected fault stays inside one test. SystemAliases is checked for which top-level links it
 * accepts as aliases of folders below var.
 */
#include "Core/files/FileInspection.h"
#include "Core/paths/SystemAliases.h"
#include "Core/platform/VolumeFacts.h"
#include "support/SysCallOverride.h"
#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sorvane {
namespace {

using test::TempDir;

// One parameter row: an input path and the canonical form expected under the macOS and the Linux
// profile.
struct CanonicalCase {
    const char* input;
    const char* macOS;
    const char* linux;
};

// Lets GoogleTest name a failing parameter by its input path instead of printing the struct's raw
// bytes.
void PrintTo(const CanonicalCase& c, std::ostream* out) {
    *out << c.input;
}

class CanonicalURLTest : public ::testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalURLTest, StandardisesAndRewritesAliases) {
    const auto& c = GetParam();
    EXPECT_EQ(FileInspection::canonicalURL(c.input, PathProfile::macOSProfile()), c.macOS);
    EXPECT_EQ(FileInspection::canonicalURL(c.input, PathProfile::linuxProfile()), c.linux);
    // Idempotent under either profile.
    EXPECT_EQ(FileInspection::canonicalURL(c.macOS, PathProfile::macOSProfile()), c.macOS);
    EXPECT_EQ(FileInspection::canonicalURL(c.linux, PathProfile::linuxProfile()), c.linux);
}

// Rows cover alias rewriting only at whole components (/variable and /tmpx/y stay), paths already
// under /private, dot and double-dot removal, repeated and trailing slashes, climbing past the
// root, and an alias reached only after .. is resolved, as /tmp/../var/x becomes /private/var/x on
// macOS.
INSTANTIATE_TEST_SUITE_P(
    Paths, CanonicalURLTest,
    ::testing::Values(
        CanonicalCase{"/var", "/private/var", "/var"}, CanonicalCase{"/tmp/a", "/private/tmp/a", "/tmp/a"},
        CanonicalCase{"/tmp/a/b", "/private/tmp/a/b", "/tmp/a/b"},
        CanonicalCase{"/etc/hosts", "/private/etc/hosts", "/etc/hosts"},
        CanonicalCase{"/private/var/x", "/private/var/x", "/private/var/x"},
        CanonicalCase{"/variable", "/variable", "/variable"}, CanonicalCase{"/tmpx/y", "/tmpx/y", "/tmpx/y"},
        CanonicalCase{"/Users/a/./b/../c", "/Users/a/c", "/Users/a/c"},
        CanonicalCase{"/a//b/", "/a/b", "/a/b"}, CanonicalCase{"/../..", "/", "/"},
        CanonicalCase{"/tmp/../var/x", "/private/var/x", "/var/x"}, CanonicalCase{"/", "/", "/"}));

// Without a profile argument the host profile applies, so no /private rewrite is expected; this
// holds only on a Linux-style host.
TEST(CanonicalURL, LinuxIsTheHostProfile) {
    EXPECT_EQ(FileInspection::canonicalURL("/tmp/x"), "/tmp/x");
}

// Containment is by whole components: /a/b holds itself and /a/b/c but not /a/bc, and the root
// holds every absolute path.
TEST(Contains, FollowsComponentBoundaries) {
    EXPECT_TRUE(FileInspection::contains("/", "/anything"));
    EXPECT_TRUE(FileInspection::contains("/a/b", "/a/b"));
    EXPECT_TRUE(FileInspection::contains("/a/b", "/a/b/c"));
    EXPECT_FALSE(FileInspection::contains("/a/b", "/a/bc"));
    EXPECT_FALSE(FileInspection::contains("/a/b/c", "/a/b"));
}

// The text test beneath contains(): strictly below, and nothing is below "/" by text alone.
TEST(Contains, StartsWithFolderIsTheTextTest) {
    EXPECT_TRUE(FileInspection::startsWithFolder("/a/b/c", "/a/b"));
    EXPECT_FALSE(FileInspection::startsWithFolder("/a/b", "/a/b"));
    EXPECT_FALSE(FileInspection::startsWithFolder("/a/bc", "/a/b"));
    EXPECT_FALSE(FileInspection::startsWithFolder("/a", "/"));
}

// Each test gets a fresh temporary tree through the fixture's TempDir member.
class SafePathTest : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(SafePathTest, RealFoldersAreSafe) {
    dir.makeDir("a/b/c");
    EXPECT_TRUE(FileInspection::safePath("/"));
    EXPECT_TRUE(FileInspection::safePath(dir / "a/b/c"));
    // A trailing slash on an existing folder is still accepted.
    EXPECT_TRUE(FileInspection::safePath(dir / "a/b/c/"));
}

// Each of these paths names an existing folder, so the refusal comes from the spelling of the path
// and not from the item.
TEST_F(SafePathTest, DotComponentsAreRefusedEvenWhenTheItemExists) {
    dir.makeDir("a/b");
    EXPECT_FALSE(FileInspection::safePath(dir / "a/./b"));
    EXPECT_FALSE(FileInspection::safePath(dir / "a/b/.."));
    EXPECT_FALSE(FileInspection::safePath(dir / "a/../a/b"));
}

// A missing item, an empty string and a relative path are each refused.
TEST_F(SafePathTest, MissingAndRelativePathsAreRefused) {
    EXPECT_FALSE(FileInspection::safePath(dir / "missing"));
    EXPECT_FALSE(FileInspection::safePath(""));
    EXPECT_FALSE(FileInspection::safePath("relative/path"));
}

// Links sit at three levels of real/deep/er; only the path that passes through no link at all is
// accepted.
TEST_F(SafePathTest, SymbolicLinksAtAnyDepthAreRefused) {
    dir.makeDir("real/deep/er");
    dir.writeFile("real/file", "x");
    dir.symlink(dir / "real", "top");
    dir.symlink(dir / "real/deep", "real/mid");
    dir.symlink(dir / "real/file", "real/leaf");
    EXPECT_FALSE(FileInspection::safePath(dir / "top"));         // final component
    EXPECT_FALSE(FileInspection::safePath(dir / "top/deep/er")); // near the top
    EXPECT_FALSE(FileInspection::safePath(dir / "real/mid/er")); // in the middle
    EXPECT_FALSE(FileInspection::safePath(dir / "real/leaf"));   // a link to a file
    EXPECT_TRUE(FileInspection::safePath(dir / "real/deep/er"));
}

TEST_F(SafePathTest, AliasLinksMustResolveExactlyToTheirTarget) {
    // A profile whose aliases live in the temp tree tests the alias rule on any machine.
    dir.makeDir("private/tmp/x");
    dir.makeDir("elsewhere/x");
    dir.symlink(dir / "private/tmp", "tmp");
    // var links to elsewhere, not to the private/var the profile names, so that alias must not be
    // honoured.
    dir.symlink(dir / "elsewhere", "var");
    // Each pair maps an alias link to the folder it must resolve to; private/var itself is never
    // created.
    PathProfile profile{{{dir / "tmp", dir / "private/tmp"}, {dir / "var", dir / "private/var"}}};

    EXPECT_TRUE(FileInspection::safePath(dir / "tmp/x", profile));
    EXPECT_TRUE(FileInspection::safePath(dir / "private/tmp/x", profile));
    EXPECT_FALSE(FileInspection::safePath(dir / "var/x", profile)); // resolves elsewhere
    EXPECT_FALSE(FileInspection::safePath(dir / "tmp/x"));          // no alias in the host profile
    // Under the custom profile the alias prefix is rewritten to its target.
    EXPECT_EQ(FileInspection::canonicalURL(dir / "tmp/x", profile), dir / "private/tmp/x");
}

// lstat fails with EACCES only for the inner folder, so the parent still passes and only the
// deeper path is refused.
TEST_F(SafePathTest, AnUnreadableStatusIsRefused) {
    dir.makeDir("locked/inner");
    test::SysCallOverride calls;
    // What a folder without search permission gives an ordinary user (root would pass it).
    calls.table().lstat = [](const char* path, struct stat* status) {
        if (std::string_view(path).ends_with("/locked/inner")) {
            errno = EACCES;
            return -1;
        }
        return ::lstat(path, status);
    };
    EXPECT_FALSE(FileInspection::safePath(dir / "locked/inner"));
    EXPECT_TRUE(FileInspection::safePath(dir / "locked"));
}

// A plain file, a link to the folder, a dot component and a missing item are each refused; only
// the real folder passes.
TEST(SafeLocalDirectory, AcceptsOnlySafeLocalFolders) {
    TempDir dir;
    dir.makeDir("folder");
    dir.writeFile("file", "x");
    dir.symlink(dir / "folder", "link");
    EXPECT_TRUE(FileInspection::safeLocalDirectory(dir / "folder"));
    EXPECT_FALSE(FileInspection::safeLocalDirectory(dir / "file"));
    EXPECT_FALSE(FileInspection::safeLocalDirectory(dir / "link"));
    EXPECT_FALSE(FileInspection::safeLocalDirectory(dir / "folder/."));
    EXPECT_FALSE(FileInspection::safeLocalDirectory(dir / "missing"));
}

// The type the next fstatfs reports.
std::int64_t reportedType = 0;

TEST(SafeLocalDirectory, RefusesAFolderOnANetworkVolumeAndAsksAfreshEachTime) {
    TempDir dir;
    dir.makeDir("share");
    test::SysCallOverride calls;
    // The fake clears the whole result and fills in only reportedType, so the folder's real volume
    // never decides the answer.
    calls.table().fstatfs = [](int, struct statfs* status) {
        *status = {};
        status->f_type = static_cast<decltype(status->f_type)>(reportedType);
        return 0;
    };
    reportedType = 0xEF53; // ext4
    EXPECT_TRUE(FileInspection::safeLocalDirectory(dir / "share"));
    // Same folder, same device number, but now an nfs mount stands there: device
    // numbers are handed to the next mount, so no earlier answer may stand in.
    reportedType = 0x6969;
    EXPECT_FALSE(FileInspection::safeLocalDirectory(dir / "share"));
}

// Every type in the first loop must be refused as non-local; the cast case then checks that a
// 32-bit value with its top bit set, widened by sign extension to a negative int64, still matches
// the cifs value.
TEST(VolumeFacts, NetworkAndFuseTypesAreNotLocal) {
    for (const std::int64_t remote : {0x6969LL, 0xFF534D42LL, 0x65735546LL, 0x01021997LL, 0x00C36400LL})
        EXPECT_FALSE(VolumeFacts::isLocalFilesystemType(remote)) << std::hex << remote;
    // cifs magic seen through a sign-extended f_type.
    EXPECT_FALSE(VolumeFacts::isLocalFilesystemType(static_cast<std::int32_t>(0xFF534D42)));
    for (const std::int64_t local : {0xEF53LL /*ext4*/, 0x01021994LL /*tmpfs*/, 0x9123683ELL /*btrfs*/})
        EXPECT_TRUE(VolumeFacts::isLocalFilesystemType(local)) << std::hex << local;
}

class ReadMetadataTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// The limit is inclusive: exactly 65536 bytes are returned, 65537 are refused, and a negative
// limit refuses even a file that fits.
TEST_F(ReadMetadataTest, ReadsAFileAtTheLimitAndRefusesOneByteMore) {
    const std::string atLimit(65536, 'a');
    dir.writeFile("at", atLimit);
    dir.writeFile("over", std::string(65537, 'b'));
    EXPECT_EQ(FileInspection::readMetadata(dir / "at", 65536), atLimit);
    EXPECT_EQ(FileInspection::readMetadata(dir / "over", 65536), std::nullopt);
    EXPECT_EQ(FileInspection::readMetadata(dir / "at", -1), std::nullopt);
}

// Each refused case stands for one rule: a folder, a link as the final component, a link in the
// middle, a dot component and a missing item; only the plain target is read.
TEST_F(ReadMetadataTest, RefusesWhatIsNotASafeRegularFile) {
    dir.makeDir("folder");
    dir.writeFile("target", "content");
    dir.symlink(dir / "target", "link");
    dir.symlink(dir / "folder", "linked-folder");
    dir.writeFile("folder/inside", "content");
    // ASSERT ends the test if the FIFO cannot be made, since the blocking check below depends on
    // it.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(FileInspection::readMetadata(dir / "folder", 100), std::nullopt);
    EXPECT_EQ(FileInspection::readMetadata(dir / "link", 100), std::nullopt);
    EXPECT_EQ(FileInspection::readMetadata(dir / "linked-folder/inside", 100), std::nullopt);
    EXPECT_EQ(FileInspection::readMetadata(dir / "folder/../target", 100), std::nullopt);
    EXPECT_EQ(FileInspection::readMetadata(dir / "missing", 100), std::nullopt);
    EXPECT_EQ(FileInspection::readMetadata(dir / "target", 100), "content");

    // A FIFO with no writer must not block the reader.
    auto fifo =
        std::async(std::launch::async, [&] { return FileInspection::readMetadata(dir / "fifo", 100); });
    // The read runs on its own thread, so a hang shows as a timeout after 30 seconds instead of
    // stalling the whole run.
    ASSERT_EQ(fifo.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(fifo.get(), std::nullopt);
}

// An empty file is reported as nothing, not as an empty string.
TEST_F(ReadMetadataTest, EmptyFileGivesNothing) {
    dir.writeFile("empty", "");
    EXPECT_EQ(FileInspection::readMetadata(dir / "empty", 100), std::nullopt);
}

// Reads at most this many bytes per call and fails the first call with EINTR.
thread_local int readCalls = 0;
// At 7 bytes per call, 1000 bytes take at least 143 successful reads after the interrupted first
// one, which is why the test expects more than 100 calls.
ssize_t shortRead(int fd, void* buffer, size_t count) {
    if (readCalls++ == 0) {
        errno = EINTR;
        return -1;
    }
    return ::read(fd, buffer, std::min<size_t>(count, 7));
}

TEST_F(ReadMetadataTest, ShortAndInterruptedReadsStillDeliverTheWholeFile) {
    const std::string content(1000, 'z');
    dir.writeFile("file", content);
    test::SysCallOverride calls;
    // Reset before the override is installed, because the counter is a global that outlives each
    // test.
    readCalls = 0;
    calls.table().read = shortRead;
    EXPECT_EQ(FileInspection::readMetadata(dir / "file", 4096), content);
    EXPECT_GT(readCalls, 100);
}

TEST_F(ReadMetadataTest, GrowthAfterTheStatusCheckIsRefused) {
    dir.writeFile("growing", std::string(60, 'g'));
    test::SysCallOverride calls;
    // The fake records the status first and then appends 10 bytes, so the file holds 70 bytes
    // while the status still says 60; refusal is expected although 60 is under the limit of 64.
    calls.table().fstat = [](int fd, struct stat* status) {
        const int result = ::fstat(fd, status);
        char procPath[64];
        // Reopening through /proc/self/fd reaches the same file the reader already has open.
        std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
        const int writer = ::open(procPath, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (writer >= 0) {
            const std::string more(10, 'G');
            (void)!::write(writer, more.data(), more.size());
            ::close(writer);
        }
        return result; // still reports 60 bytes
    };
    EXPECT_EQ(FileInspection::readMetadata(dir / "growing", 64), std::nullopt);
}

TEST_F(ReadMetadataTest, OpensWithCloseOnExecAndNoFollow) {
    dir.writeFile("file", "x");
    test::SysCallOverride calls;
    // Static so that the captureless lambda below can reach it.
    static int seenFlags;
    seenFlags = 0;
    calls.table().open = [](const char* path, int flags, mode_t mode) {
        seenFlags = flags;
        return ::open(path, flags, mode);
    };
    ASSERT_EQ(FileInspection::readMetadata(dir / "file", 10), "x");
    EXPECT_TRUE(seenFlags & O_CLOEXEC);
    EXPECT_TRUE(seenFlags & O_NOFOLLOW);
    // O_NONBLOCK is what lets opening a FIFO for reading return at once instead of waiting for a
    // writer.
    EXPECT_TRUE(seenFlags & O_NONBLOCK);
}

TEST_F(ReadMetadataTest, AReadErrorGivesNothing) {
    dir.writeFile("file", "content");
    test::SysCallOverride calls;
    // Every read fails with EIO, an error other than EINTR, and the whole read must then give
    // nothing.
    calls.table().read = [](int, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(FileInspection::readMetadata(dir / "file", 100), std::nullopt);
}

// Only links made by the given user at the top of the root that resolve to a folder directly below
// var count; the file target, var itself, the outside link, the dangling link and the nested link
// are all left out.
TEST(SystemAliases, OnlyTheSystemsOwnLinksToFoldersBelowVar) {
    TempDir dir;
    dir.makeDir("var/home");
    dir.makeDir("var/mnt");
    dir.writeFile("var/file", "f");
    dir.makeDir("elsewhere");
    dir.symlink(dir / "var/home", "home");
    dir.symlink("var/mnt", "mnt"); // relative, still resolved
    dir.symlink(dir / "var/file", "file");
    dir.symlink(dir / "var", "var-itself");
    dir.symlink(dir / "elsewhere", "outside");
    dir.symlink(dir / "var/missing", "dangling");
    dir.symlink(dir / "var/home", "var/home-again"); // not at the top
    // Pairs come as alias then target, in the order shown in the expectation.
    const auto aliases = SystemAliases::linkedVarFolders(dir.path(), dir / "var", ::geteuid());
    EXPECT_EQ(aliases, (std::vector<std::pair<std::string, std::string>>{{dir / "home", dir / "var/home"},
                                                                         {dir / "mnt", dir / "var/mnt"}}));
    // Links another user made stand for nothing.
    EXPECT_EQ(SystemAliases::linkedVarFolders(dir.path(), dir / "var", ::geteuid() + 1),
              (std::vector<std::pair<std::string, std::string>>{}));
    // The machine's own table never names a link that is not there.
    for (const auto& [alias, target] : PathProfile::host().systemAliases) {
        // This checks the live machine, so on a host with no such links the loop has nothing to
        // test.
        EXPECT_TRUE(std::filesystem::is_symlink(alias)) << alias;
        EXPECT_TRUE(target.starts_with("/var/")) << target;
    }
}

} // namespace
} // namespace sorvane
