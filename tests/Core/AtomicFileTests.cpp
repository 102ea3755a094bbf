/*
 * Tests two things: how the app's data folder is chosen and checked, and how files in it are
 * replaced atomically. DataFolder::location builds the folder path from an optional XDG value and
 * a home path. DataFolder::resolved follows links and refuses folders that belong to another user.
 * AtomicFile writes to a temporary file beside the target and then renames it over the target; a
 * hook set with setBeforeRenameForTesting runs just before the rename. Failures are injected by
 * swapping single system calls through test::SysCallOverride, and every failing write must leave
 * the old file in place.
 */
#include "Core/files/AtomicFile.h"
#include "Core/files/FileInspection.h"
#include "Core/platform/DataFolder.h"
#include "support/SysCallOverride.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace sorvane {
namespace {

using test::TempDir;

using test::contentOf;
using test::modeOf;

// Names are sorted so that comparing against an expected vector does not depend on the order the
// directory happens to list them in.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the code carried by a std::system_error, or 0 when the action finishes; any other
// exception passes through to the test.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return 0;
}

// Runs a test under a given umask and puts the old one back.
class UmaskScope {
  public:
    // ::umask returns the mask it replaces, and the destructor puts that mask back.
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }

  private:
    mode_t previous_;
};

class AtomicFileTest : public ::testing::Test {
  protected:
    // The hook is set through the class rather than an object, so it is cleared after every test
    // to keep one test's hook out of the next.
    void TearDown() override { AtomicFile::setBeforeRenameForTesting(nullptr); }
    TempDir dir;
};

struct LocationCase {
    // Unset and empty are different inputs, so the value is optional rather than a plain string.
    std::optional<std::string_view> xdg;
    std::string_view home;
    // nullopt means no usable location can be built from the inputs.
    std::optional<std::string> expected;
};

TEST(DataFolder, FollowsTheBaseDirectoryRules) {
    const std::vector<LocationCase> cases{
        {"/data", "/home/u", "/data/Sorvane"},
        {"/data/", "/home/u", "/data/Sorvane"},
        {std::nullopt, "/home/u", "/home/u/.local/share/Sorvane"},
        {"", "/home/u", "/home/u/.local/share/Sorvane"},
        {"relative/data", "/home/u/", "/home/u/.local/share/Sorvane"},
        {std::nullopt, "", std::nullopt},
        {std::nullopt, "home/u", std::nullopt},
        {"/data", "", "/data/Sorvane"},
    };
    // From the cases: an absolute XDG value wins and loses its trailing slash. An unset, empty or
    // relative one falls back to home/.local/share. With no usable XDG, an empty or relative home
    // yields nothing. An absolute XDG still works when home is empty.
    for (const auto& c : cases)
        EXPECT_EQ(DataFolder::location(c.xdg, c.home), c.expected)
            << c.xdg.value_or("(unset)") << " " << c.home;
}

struct ResolutionCase {
    std::string_view location;
    // nullopt means resolution must fail.
    std::optional<std::string_view> folder; // relative to the temporary folder
    // Compared after the temporary folder's path, so it begins with the path tail.
    std::string_view problem;
};

// Every file is written where the readers, which refuse links, find it again.
TEST(DataFolder, IsResolvedThroughLinksOrExplainsWhyNot) {
    TempDir dir;
    dir.makeDir("dotfiles/share");
    dir.makeDir("home/.local");
    dir.symlink(dir / "dotfiles/share", "home/.local/share");
    dir.writeFile("blocked", "a file where a folder should be");
    dir.symlink(dir / "loop", "loop");
    dir.symlink(dir / "nowhere", "dangling");
    // Links, "." parts, doubled slashes and a trailing slash all resolve to the real path. The
    // final folder need not exist yet.
    const std::vector<ResolutionCase> cases{
        {"data/Sorvane", "data/Sorvane", ""},
        {"home/.local/share/Sorvane", "dotfiles/share/Sorvane", ""},
        {"home/.local/./share//Sorvane/", "dotfiles/share/Sorvane", ""},
        // No write could ever succeed below a file.
        {"blocked/Sorvane", std::nullopt, "/blocked: Not a directory"},
        {"blocked/deeper/Sorvane", std::nullopt, "/blocked: Not a directory"},
        {"loop/Sorvane", std::nullopt, "/loop/Sorvane: Too many levels of symbolic links"},
        {"dangling/Sorvane", std::nullopt, "/dangling: No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto resolved = DataFolder::resolved(dir / c.location);
        if (c.folder) {
            EXPECT_EQ(resolved.folder, dir / *c.folder) << c.location;
            continue;
        }
        EXPECT_FALSE(resolved.folder) << c.location;
        EXPECT_EQ(resolved.problem, dir.path() + std::string(c.problem)) << c.location;
    }
    // Once the folder exists, resolving through the link still lands on the real folder.
    dir.makeDir("dotfiles/share/Sorvane");
    EXPECT_EQ(DataFolder::resolved(dir / "home/.local/share/Sorvane").folder, dir / "dotfiles/share/Sorvane");
    // With no location at all there is no folder, but there is always an explanation.
    const auto nowhere = DataFolder::resolved(std::nullopt);
    EXPECT_FALSE(nowhere.folder);
    EXPECT_FALSE(nowhere.problem.empty());
}

struct OwnershipCase {
    const char* name;
    std::string_view location; // relative to the temporary folder
    bool used;
    // 0 is used where the folder is expected to still be absent after resolving.
    mode_t modeAfter;              // of a folder used that exists
    std::string_view othersFolder; // the folder named in the problem, when refused
};

// Files made in a folder of another user's would lock its owner out (root under
// sudo -E with the user's HOME), and a lock there could be anyone's.
TEST(DataFolder, IsUsedOnlyWhenItIsTheUsersOwn) {
    // The temporary folder is opened to 0755 so the child below, running as uid 65534, can reach
    // the folders inside it.
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(dir.makeDir("own/Sorvane").c_str(), 0700);
    ::chmod(dir.makeDir("open/Sorvane").c_str(), 0755);
    ::chmod(dir.makeDir("shared").c_str(), 01777);
    const bool root = ::geteuid() == 0;
    std::vector<OwnershipCase> cases{
        {"the user's own, 0700", "own/Sorvane", true, 0700, ""},
        {"the user's own, 0755, narrowed", "open/Sorvane", true, 0700, ""},
        {"missing, in a shared folder", "shared/Sorvane", true, 0, ""},
    };
    // Folders owned by another user can only be made by root, so these cases run only as root.
    if (root) {
        const auto others = dir.makeDir("others/Sorvane");
        ::chmod(others.c_str(), 0755);
        const auto theirHome = dir.makeDir("home/dev");
        const auto inShared = dir.makeDir("shared/Theirs/Sorvane");
        for (const auto& path : {others, theirHome, dir / "shared/Theirs", inShared})
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        cases.push_back({"another user's", "others/Sorvane", false, 0, "others/Sorvane"});
        cases.push_back(
            {"missing, below another user's home", "home/dev/.local/share/Sorvane", false, 0, "home/dev"});
        cases.push_back({"made first by another user in a shared folder", "shared/Theirs/Sorvane", false, 0,
                         "shared/Theirs/Sorvane"});
    }
    for (const auto& c : cases) {
        const auto resolved = DataFolder::resolved(dir / c.location);
        if (c.used) {
            EXPECT_EQ(resolved.folder, dir / c.location) << c.name;
            EXPECT_FALSE(resolved.othersFolder) << c.name;
            // The 0755 own folder is expected back at 0700, so resolving narrows an own folder's
            // mode. The missing one in the shared folder is expected at 0, so resolving does not
            // create it.
            EXPECT_EQ(modeOf(dir / c.location), c.modeAfter) << c.name;
            continue;
        }
        EXPECT_FALSE(resolved.folder) << c.name;
        EXPECT_EQ(resolved.othersFolder, dir / c.location) << c.name;
        // For a missing folder the problem names the nearest existing folder of another user's,
        // here the home, rather than the folder itself.
        EXPECT_EQ(resolved.problem, (dir / c.othersFolder) + " belongs to another user") << c.name;
    }
    if (!root) return;
    // A refused folder is not narrowed the way the user's own ones are.
    EXPECT_EQ(modeOf(dir / "others/Sorvane"), mode_t(0755)); // left as it was

    // A user who is not root makes the folder in a shared one of root's, and
    // never uses one of root's own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped before the user, because once the uid is no longer 0 the gids can
        // no longer be changed. _exit skips the test framework's teardown in the child, and each
        // distinct exit code marks which check failed.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(10);
        if (DataFolder::resolved(dir / "shared/Sorvane").folder != dir / "shared/Sorvane") ::_exit(11);
        const auto roots = DataFolder::resolved(dir / "own/Sorvane");
        if (roots.folder || roots.problem != (dir / "own/Sorvane") + " belongs to another user") ::_exit(12);
        ::_exit(0);
    }
    int status = 0;
    // Only an exit status of 0 from the child passes; 10, 11 and 12 identify the failed step.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Root under sudo -E in a user's home where an earlier such run left a data
// folder of root's: the data folder is root's own, the home is not.
TEST(DataFolder, AnotherUsersHomeIsJudgedByTheHomeAsWellAsTheDataFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a home of another user's";
    TempDir dir;
    const auto theirs = dir.makeDir("theirs");
    const auto own = dir.makeDir("own");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const auto rootsData = dir.makeDir("theirs/.local/share/Sorvane");
    const auto othersData = dir.makeDir("own/.local/share/Sorvane");
    ASSERT_EQ(::chown(othersData.c_str(), 65534, 65534), 0);
    struct Case {
        const char* name;
        std::string home;
        std::string data;
        bool others;
    };
    // A data folder counts as in another user's home when either the home or the data folder
    // belongs to someone else. A home that does not exist counts as not another user's.
    const std::vector<Case> cases{
        {"the user's own home and data folder", own, dir.makeDir("own/data"), false},
        {"root's data folder in another user's home", theirs, rootsData, true},
        {"another user's data folder in the user's home", own, othersData, true},
        {"a home that is not there", dir / "gone", dir.makeDir("own/data"), false},
    };
    for (const auto& c : cases) {
        const auto resolved = DataFolder::resolved(c.data);
        EXPECT_EQ(DataFolder::inAnotherUsersHome(resolved, c.home), c.others) << c.name;
    }
}

TEST_F(AtomicFileTest, CreatesMissingFoldersWithExactly0700AndKeepsExistingOnes) {
    const auto existing = dir.makeDir("existing");
    ASSERT_EQ(::chmod(existing.c_str(), 0755), 0);
    // mkdir applies the umask to the requested 0700, giving 0700 & ~0277 = 0500; the 0700 checked
    // below shows the mode is set regardless of the umask.
    UmaskScope narrow(0277); // would leave new folders at 0500 without the explicit mode
    AtomicFile::createDirectories(existing + "/a/b/c");
    // Folders that already exist keep their own mode; only new ones get 0700.
    EXPECT_EQ(modeOf(existing), 0755u);
    for (const auto* relative : {"existing/a", "existing/a/b", "existing/a/b/c"})
        EXPECT_EQ(modeOf(dir / relative), 0700u) << relative;
    // Calling it again on a path that exists must not throw.
    AtomicFile::createDirectories(existing + "/a/b/c"); // already there: nothing to do
}

TEST_F(AtomicFileTest, RefusesToCreateFoldersThroughAFile) {
    dir.writeFile("file", "x");
    // Both a path through a file and a file in the folder's place report ENOTDIR. A relative path
    // is refused with EINVAL before anything is made.
    EXPECT_EQ(errorOf([&] { AtomicFile::createDirectories(dir / "file/sub"); }), ENOTDIR);
    EXPECT_EQ(errorOf([&] { AtomicFile::createDirectories(dir / "file"); }), ENOTDIR);
    EXPECT_EQ(errorOf([&] { AtomicFile::createDirectories("relative/path"); }), EINVAL);
}

TEST_F(AtomicFileTest, ReplacesTheFileWithExactly0600AndLeavesNoTemporaryFile) {
    const auto target = dir.writeFile("data.json", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    // With umask 0377 a requested 0600 would come out as 0400, so the 0600 below shows the mode is
    // set explicitly. The old file's 0644 is not carried over either.
    UmaskScope narrow(0377);
    AtomicFile::write(target, "new content", 100);
    EXPECT_EQ(contentOf(target), "new content");
    EXPECT_EQ(modeOf(target), 0600u);
    // Only the target remains, so the temporary file was renamed rather than left behind.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"data.json"});

    // Empty content still produces a file, also at 0600.
    AtomicFile::write(dir / "fresh.json", "", 100);
    EXPECT_EQ(modeOf(dir / "fresh.json"), 0600u);
}

TEST_F(AtomicFileTest, TheTemporaryFileIsNeverWiderThan0600) {
    const auto target = dir.writeFile("data.json", "old");
    // A zero umask lets any creation mode wider than 0600 show up in the check.
    UmaskScope wide(0);
    AtomicFile::setBeforeRenameForTesting([&](const std::string& temporary) {
        EXPECT_EQ(modeOf(temporary), 0600u);
        // The temporary file sits in the target's own folder, so the rename stays within one file
        // system.
        EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path());
    });
    AtomicFile::write(target, "new", 100);
    EXPECT_EQ(contentOf(target), "new");
}

TEST_F(AtomicFileTest, ACrashBetweenWriteAndRenameLeavesTheOldFile) {
    const auto target = dir.writeFile("data.json", "old and good");
    struct Crash {};
    std::string seenTemporary;
    AtomicFile::setBeforeRenameForTesting([&](const std::string& temporary) {
        seenTemporary = temporary;
        // At this point everything is on disk except the switch itself.
        EXPECT_EQ(contentOf(temporary), "new and complete");
        EXPECT_EQ(contentOf(target), "old and good");
        // Throwing from the hook stands for the program dying between the full write and the
        // rename.
        throw Crash{};
    });
    EXPECT_THROW(AtomicFile::write(target, "new and complete", 100), Crash);
    // Proves the hook actually ran, so the checks inside it were made.
    EXPECT_FALSE(seenTemporary.empty());
    EXPECT_EQ(contentOf(target), "old and good");
    EXPECT_EQ(FileInspection::readMetadata(target, 100), "old and good");
}

TEST_F(AtomicFileTest, ALeftoverTemporaryFileFromACrashDisturbsNeitherReadNorWrite) {
    const auto target = dir.writeFile("data.json", "old");
    // The leftover's name matches the temporary-file pattern, but it is freshly written and so is
    // young.
    dir.writeFile(".data.json.abcdefgh", "half writ");
    EXPECT_EQ(FileInspection::readMetadata(target, 100), "old");
    AtomicFile::write(target, "new", 100);
    EXPECT_EQ(FileInspection::readMetadata(target, 100), "new");
}

TEST_F(AtomicFileTest, ALaterSaveRemovesOldLeftoversOfOursAndNothingElse) {
    const auto target = dir.writeFile("data.json", "old");
    const auto age = [&](const std::string& relative, std::chrono::seconds ago) {
        // Both access and modification times are set the given number of seconds back.
        // AT_SYMLINK_NOFOLLOW ages the link itself rather than the file it points to.
        const auto seconds = ::time(nullptr) - ago.count();
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    // Old files matching dot, target name, dot and exactly eight lowercase letters or digits are
    // removed by the next save.
    for (const char* name : {".data.json.abcd1234", ".data.json.zzzzzzzz"}) {
        dir.writeFile(name, "left by a crash");
        age(name, std::chrono::hours(24));
    }
    std::vector<std::string> kept{".data.json.0123456x"}; // young: maybe another save's
    dir.writeFile(kept.back(), "in progress");
    // Each of these breaks the pattern by letter case, length, target name, a missing leading dot
    // or the separator, so they stay even though they are old.
    for (const char* name : {".data.json.ABCD1234", ".data.json.abcd123", ".data.json.abcd12345",
                             ".other.json.abcd1234", "data.json.abcd1234", ".data.json-abcd1234"}) {
        kept.push_back(name);
        dir.writeFile(name, "not ours");
        age(name, std::chrono::hours(24));
    }
    // Old links and folders are kept even when their names match.
    kept.push_back(".data.json.linkxxxx");
    dir.symlink(target, kept.back());
    age(kept.back(), std::chrono::hours(24));
    kept.push_back(".data.json.foldersx");
    dir.makeDir(kept.back());
    age(kept.back(), std::chrono::hours(24));

    AtomicFile::write(target, "new", 100);
    kept.push_back("data.json");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entriesOf(dir.path()), kept);
    EXPECT_EQ(contentOf(target), "new");
}

// Shared with interruptedThenShort and reset before use, so the count covers a single save.
int writeCalls = 0;

ssize_t interruptedThenShort(int fd, const void* buffer, size_t count) {
    // Odd-numbered calls fail with EINTR; even ones write at most 3 bytes, forcing both a retry
    // and a continuation of partial writes.
    if (++writeCalls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, buffer, std::min<size_t>(count, 3));
}

ssize_t diskFull(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

TEST_F(AtomicFileTest, KeepsWritingThroughInterruptionsAndShortWrites) {
    const auto target = dir / "data.json";
    test::SysCallOverride calls;
    calls.table().write = &interruptedThenShort;
    writeCalls = 0;
    const std::string content = "0123456789abcdefghijklmnopqrstuvwxyz";
    AtomicFile::write(target, content, 100);
    EXPECT_EQ(contentOf(target), content);
    // 36 bytes at 3 per write take 12 writes, each preceded by one interrupted call, for 24 calls
    // in all.
    EXPECT_EQ(writeCalls, 24); // 12 interruptions, 12 writes of 3 bytes
}

TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldFileAndCleansUp) {
    const auto target = dir.writeFile("data.json", "old");
    test::SysCallOverride calls;
    calls.table().write = &diskFull;
    EXPECT_EQ(errorOf([&] { AtomicFile::write(target, "new", 100); }), ENOSPC);
    EXPECT_EQ(contentOf(target), "old");
    // The temporary file from the failed attempt is removed as well.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"data.json"});
}

struct FailingStep {
    const char* name;
    // Replaces one system call in the table so that it fails with the listed error.
    void (*inject)(sys::Table&);
    int error;
};

// The user knows "data.json", not the random name it is first written under.
TEST_F(AtomicFileTest, AFailureNamesTheTargetNotTheTemporaryFile) {
    // One entry per system call of a save, in the order a save makes them. Each error must surface
    // with its code but with the target's path in the message.
    const std::vector<FailingStep> steps{
        {"create",
         [](sys::Table& t) { t.openat = [](int, const char*, int, mode_t) { return errno = EDQUOT, -1; }; },
         EDQUOT},
        {"chmod", [](sys::Table& t) { t.fchmod = [](int, mode_t) { return errno = EPERM, -1; }; }, EPERM},
        {"write", [](sys::Table& t) { t.write = &diskFull; }, ENOSPC},
        {"flush", [](sys::Table& t) { t.fsync = [](int) { return errno = EIO, -1; }; }, EIO},
        {"close", [](sys::Table& t) { t.close = [](int fd) { return ::close(fd), errno = EIO, -1; }; }, EIO},
        {"rename",
         [](sys::Table& t) {
             // EXDEV is the error rename reports across file systems.
             t.renameat = [](int, const char*, int, const char*) { return errno = EXDEV, -1; };
         },
         EXDEV},
    };
    const auto target = dir.writeFile("data.json", "old");
    for (const auto& step : steps) {
        // Made inside the loop so that each pass fails only its own call.
        test::SysCallOverride calls;
        step.inject(calls.table());
        try {
            AtomicFile::write(target, "new", 100);
            ADD_FAILURE() << step.name << " did not fail";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), step.error) << step.name;
            EXPECT_EQ(std::string(error.what()), target + ": " + std::strerror(step.error)) << step.name;
        }
    }
    // None of the failed steps touched the original file.
    EXPECT_EQ(contentOf(target), "old");
}

TEST_F(AtomicFileTest, RefusesContentTheReaderWouldRefuse) {
    const auto target = dir.writeFile("data.json", "old");
    // With a limit of 10, eleven bytes fail with EFBIG and exactly ten are written, so the limit
    // is inclusive just as the reader's is.
    EXPECT_EQ(errorOf([&] { AtomicFile::write(target, std::string(11, 'x'), 10); }), EFBIG);
    EXPECT_EQ(contentOf(target), "old");
    AtomicFile::write(target, std::string(10, 'x'), 10);
    EXPECT_EQ(FileInspection::readMetadata(target, 10), std::string(10, 'x'));
}

TEST_F(AtomicFileTest, ReplacesALinkItselfAndNeverWritesThroughIt) {
    const auto elsewhere = dir.writeFile("elsewhere.json", "not ours");
    const auto target = dir.symlink(elsewhere, "data.json");
    AtomicFile::write(target, "new", 100);
    EXPECT_EQ(contentOf(elsewhere), "not ours");
    // symlink_status looks at the name itself, which is now a regular file rather than a link.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
    EXPECT_EQ(contentOf(target), "new");
}

TEST_F(AtomicFileTest, FailsWithoutItsFolderOrOverAFolder) {
    // A missing folder is not created by write; it fails with ENOENT.
    EXPECT_EQ(errorOf([&] { AtomicFile::write(dir / "missing/data.json", "x", 100); }), ENOENT);
    dir.makeDir("taken/inside");
    // Only some failure is required over a folder; the folder, its contents and the directory
    // listing stay as they were.
    EXPECT_NE(errorOf([&] { AtomicFile::write(dir / "taken", "x", 100); }), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken/inside"));
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"taken"});
}

} // namespace
} // namespace sorvane
