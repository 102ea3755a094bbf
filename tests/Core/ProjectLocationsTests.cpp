/*
 * Checks ProjectLocations::suggested against a temporary home folder. Each parameterized case gets
 * a setUp function that builds folders, files and links under "home"; its expected names are
 * joined onto the home path and compared in order. The cases show what qualifies (known folder
 * names in any case, and top-level folders holding a marker such as .git, package.json,
 * Package.swift or Cargo.toml), what never does (excluded names, hidden folders, symlinks, plain
 * files), and how results are ordered. The other tests swap system calls through SysCallOverride
 * so that lstat aliases one name to another, or so that opening or listing the home folder fails.
 */
#include "Core/scan/ProjectLocations.h"
#include "support/SysCallOverride.h"
#include "support/TempDir.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace sorvane {
namespace {

using test::TempDir;
using Names = std::vector<std::string>;

// One parameter row. Its name becomes the test's name through the instantiation's name generator,
// so it must stay a valid identifier. setUp receives the whole TempDir, so the paths it makes must
// begin with "home/".
struct SuggestionCase {
    const char* name;
    std::function<void(const TempDir&)> setUp; // builds the home folder "home"
    Names expected;                            // relative to the home folder, in order
};

// gtest finds this overload to print a parameter in failure messages, so a failing case shows its
// name instead of the bytes of a std::function.
void PrintTo(const SuggestionCase& c, std::ostream* out) {
    *out << c.name;
}

class SuggestedTest : public ::testing::TestWithParam<SuggestionCase> {};

TEST_P(SuggestedTest, ProposesProjectFolders) {
    const auto& c = GetParam();
    TempDir dir;
    const auto home = dir.makeDir("home");
    c.setUp(dir);
    // Each expected name becomes an absolute path, for example "Projects" becomes
    // "<home>/Projects", because that is the form suggested returns.
    Names expected;
    for (const auto& name : c.expected)
        expected.push_back(home + "/" + name);
    EXPECT_EQ(ProjectLocations::suggested(home), expected);
}

// Builds a setUp that makes each listed path as a directory under home. A path such as
// "notes/.git" yields the folder notes with a .git directory inside it. The paths are captured by
// value because the returned function runs long after this call.
const auto folders = [](Names paths) {
    return [paths](const TempDir& dir) {
        for (const auto& path : paths)
            dir.makeDir("home/" + path);
    };
};

// The last argument names each generated test after its case, for example
// Cases/SuggestedTest.digitRunsByValue.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuggestedTest,
    ::testing::Values(
        SuggestionCase{"empty", folders({}), {}},
        SuggestionCase{
            "knownFoldersOnly", folders({"GitHub", "Developer", "Photos"}), {"Developer", "GitHub"}},
        SuggestionCase{"everyKnownName",
                       folders({"Developer", "Projects", "Code", "code", "dev", "wendrova", "src", "repos",
                                "Repositories", "workspace", "Workspaces", "GitHub"}),
                       // Equal under the order: the customary list decides.
                       {"Code", "code", "dev", "Developer", "GitHub", "Projects", "repos", "Repositories",
                        "src", "wendrova", "workspace", "Workspaces"}},
        SuggestionCase{
            "knownNamesInAnyCase",
            folders({"projects/a/.git", "projects/b/.git", "DEVELOPER", "gitHub", "Src", "photos"}),
            {"DEVELOPER", "gitHub", "projects", "Src"}},
        // Two folders on a case-sensitive file system: each is proposed, once.
        SuggestionCase{"oneKnownNameInTwoCases",
                       [](const TempDir& dir) {
                           // "Projects" is a known name. "projects" matches that name in another
                           // case and also holds .git. "CODE" is known in any case. All three must
                           // appear once each.
                           dir.makeDir("home/Projects");
                           dir.makeDir("home/projects/.git");
                           dir.makeDir("home/CODE");
                       },
                       {"CODE", "Projects", "projects"}},
        SuggestionCase{"topLevelFolderWithGit", folders({"notes/.git"}), {"notes"}},
        SuggestionCase{"everyMarker",
                       [](const TempDir& dir) {
                           // Each of these counts as a marker: package.json, Package.swift, a
                           // Cargo.toml that is a directory, and a .git that is a file pointing
                           // elsewhere. README.md is not a marker, so "e" is absent.
                           dir.writeFile("home/a/package.json", "{}");
                           dir.writeFile("home/b/Package.swift", "");
                           dir.makeDir("home/c/Cargo.toml");
                           dir.writeFile("home/d/.git", "gitdir: /srv/main/.git/worktrees/d\n");
                           dir.writeFile("home/e/README.md", "");
                       },
                       {"a", "b", "c", "d"}},
        SuggestionCase{"markerThroughSymlink",
                       [](const TempDir& dir) {
                           // A marker reached through a symlink counts. A dangling marker link
                           // does not, so only linked-marker is proposed.
                           dir.writeFile("shared/package.json", "{}");
                           dir.symlink(dir / "shared/package.json", "home/linked-marker/package.json");
                           dir.symlink(dir / "missing", "home/dangling-marker/package.json");
                       },
                       {"linked-marker"}},
        SuggestionCase{
            "excludedNamesNeverProposed",
            folders({"Documents/.git", "Desktop/.git", "Library/.git", "Applications/.git", "Downloads/.git",
                     "Pictures/.git", "Movies/.git", "Music/.git", "Public/.git", "documents/.git"}),
            {"documents"}},
        SuggestionCase{"hiddenFolderNotListed", folders({".hidden/.git", ".config/.git"}), {}},
        SuggestionCase{"knownFolderWithMarkerListedOnce",
                       [](const TempDir& dir) { dir.writeFile("home/Projects/package.json", "{}"); },
                       {"Projects"}},
        SuggestionCase{"symlinkedKnownFolderNotProposed",
                       [](const TempDir& dir) {
                           // The known name "Code" is a symlink here, so it is not proposed even
                           // though its target holds .git.
                           dir.makeDir("real/Code/.git");
                           dir.symlink(dir / "real/Code", "home/Code");
                       },
                       {}},
        SuggestionCase{"symlinkedTopLevelFolderNotProposed",
                       [](const TempDir& dir) {
                           dir.makeDir("real/app/.git");
                           dir.symlink(dir / "real/app", "home/app");
                       },
                       {}},
        SuggestionCase{"filesAreNotFolders",
                       [](const TempDir& dir) {
                           // A plain file named like a known folder, and a marker file lying
                           // directly in home, both yield nothing.
                           dir.writeFile("home/Code", "");
                           dir.writeFile("home/package.json", "{}");
                       },
                       {}},
        SuggestionCase{"digitRunsByValue",
                       folders({"app10/.git", "app9/.git", "app100/.git", "app1/.git"}),
                       {"app1", "app9", "app10", "app100"}},
        SuggestionCase{"caseIgnoredInOrder",
                       folders({"beta/.git", "Gamma/.git", "alpha/.git", "Delta/.git"}),
                       {"alpha", "beta", "Delta", "Gamma"}}),
    [](const auto& param) { return std::string(param.param.name); });

// On a case-insensitive volume "Code" and "code" open the same folder. Linux
// folders are case-sensitive, so the second name is made to answer for the first.
std::string aliasedName;
// The lstat override below is a lambda without captures, so it reads these globals instead of the
// test's locals.
std::string aliasedTarget;

TEST(Suggested, OneFolderUnderTwoNamesIsProposedOnce) {
    TempDir dir;
    const auto home = dir.makeDir("home");
    dir.makeDir("home/Code/.git");
    aliasedName = home + "/code";
    aliasedTarget = home + "/Code";

    test::SysCallOverride calls;
    // An lstat of "<home>/code" reports the status of "<home>/Code". With both names looking like
    // one folder, the expected list holds only "Code".
    calls.table().lstat = [](const char* path, struct stat* status) {
        return ::lstat(path == aliasedName ? aliasedTarget.c_str() : path, status);
    };
    EXPECT_EQ(ProjectLocations::suggested(home), Names{home + "/Code"});
}

TEST(Suggested, UnlistableHomeGivesKnownFoldersOnly) {
    TempDir dir;
    const auto home = dir.makeDir("home");
    dir.makeDir("home/src");
    dir.makeDir("home/notes/.git");
    // Static so that the capture-less open override can read it.
    static std::string refused;
    refused = home;

    test::SysCallOverride calls;
    // Only the open of home itself fails, with EACCES. src is still proposed as a known name, but
    // notes, which could only be found by listing home, is not.
    calls.table().open = [](const char* path, int flags, mode_t mode) {
        if (path == refused) {
            errno = EACCES;
            return -1;
        }
        return ::open(path, flags, mode);
    };
    EXPECT_EQ(ProjectLocations::suggested(home), Names{home + "/src"});
}

TEST(Suggested, HomeWhoseListingFailsGivesKnownFoldersOnly) {
    TempDir dir;
    const auto home = dir.makeDir("home");
    dir.makeDir("home/src");
    dir.makeDir("home/notes/.git");
    static std::string refused;
    // The descriptor returned when home was opened, or -1 once that listing has failed or before
    // it is opened.
    static int listing;
    refused = home;
    listing = -1;

    test::SysCallOverride calls;
    calls.table().open = [](const char* path, int flags, mode_t mode) {
        const int fd = ::open(path, flags, mode);
        if (path == refused) listing = fd;
        return fd;
    };
    // The first read of home's listing fails with EIO. Resetting listing lets any later read of
    // the same descriptor reach the real call. Reads of other descriptors go straight to
    // sys::realTable().
    calls.table().getdents64 = [](int fd, void* buffer, size_t count) -> ssize_t {
        if (fd == listing) {
            listing = -1;
            errno = EIO;
            return -1;
        }
        return sys::realTable().getdents64(fd, buffer, count);
    };
    EXPECT_EQ(ProjectLocations::suggested(home), Names{home + "/src"});
}

// A home path that does not exist gives an empty list.
TEST(Suggested, MissingHomeGivesNothing) {
    TempDir dir;
    EXPECT_EQ(ProjectLocations::suggested(dir / "absent"), Names{});
}

} // namespace
} // namespace sorvane
