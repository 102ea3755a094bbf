// The comparison of a worktree's ignored files with its primary checkout, in
// order: refused roots and limits; each outcome counted; unacceptable paths; the
// file, size and byte limits; stop and deadline; files that change or cannot be
// opened; the summary text.

#include "Core/safety/IgnoredWorktreeComparison.h"
#include "support/SysCallOverride.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {
namespace {

using test::TempDir;
using Result = IgnoredWorktreeComparison::Result;

// Default limits for every comparison in this fixture unless a test passes its own; the oversize
// test writes a file of fileBytes + 1 = 65,537 bytes to sit just past the per-file cap.
constexpr std::int64_t files = 64;
constexpr std::int64_t bytes = 2'097'152;
constexpr std::int64_t fileBytes = 65'536;

// The system-call table holds plain function pointers, so the injected calls
// talk to the test through these.
int openatCalls = 0;
int readCalls = 0;
// Armed by a test and run once, just before the next read; lets a test change a file, the clock or
// the token in the middle of a comparison.
std::function<void()> onRead;
// When non-empty, an openat whose path argument is exactly this string fails with EACCES; the
// match is on the raw argument, so a bare name and a full path to the same folder are different
// strings.
std::string refusedName;

// Counts every openat so tests can show that refused input never opens anything, then fails the
// refused name or hands the call to the real table.
int countingOpenat(int dirfd, const char* path, int flags, mode_t mode) {
    ++openatCalls;
    if (!refusedName.empty() && refusedName == path) {
        errno = EACCES;
        return -1;
    }
    return sys::realTable().openat(dirfd, path, flags, mode);
}

ssize_t countingRead(int fd, void* buffer, size_t count) {
    ++readCalls;
    // std::exchange clears onRead before calling it, so an armed hook fires once only, and the
    // real read that follows sees whatever the hook changed.
    if (onRead) std::exchange(onRead, nullptr)();
    return sys::realTable().read(fd, buffer, count);
}

} // namespace

namespace IgnoredWorktreeComparison {
// Lets gtest print a Result as {matching, differentOrMissing, unavailable, limitReached} when an
// expectation fails; defined in the Result's own namespace so argument-dependent lookup finds it.
void PrintTo(const Result& result, std::ostream* out) {
    *out << "{" << result.matching << ", " << result.differentOrMissing << ", " << result.unavailable << ", "
         << (result.limitReached ? "true" : "false") << "}";
}
} // namespace IgnoredWorktreeComparison

namespace {

// Counts the entries of /proc/self/fd; the iterator's own descriptor is open during every count,
// so comparing two counts shows only descriptors left open in between.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

class IgnoredWorktreeComparisonTest : public ::testing::Test {
  protected:
    // The globals outlive each test, so they are reset here before the table is pointed at the
    // counting openat and read; members such as calls are already constructed when this body runs.
    IgnoredWorktreeComparisonTest() {
        openatCalls = 0;
        readCalls = 0;
        onRead = nullptr;
        refusedName.clear();
        calls.table().openat = &countingOpenat;
        calls.table().read = &countingRead;
    }

    // Writes the same relative file into both checkouts.
    void both(std::string_view relative, std::string_view content) const {
        dir.writeFile("wt/" + std::string(relative), content);
        dir.writeFile("primary/" + std::string(relative), content);
    }

    // Runs the comparison with the fixture's two checkouts, the whole temporary folder as the one
    // permitted root, the shared deadline, token and clock, and the default limits unless a test
    // overrides them.
    Result compare(const std::vector<std::string>& paths, std::int64_t maximumFiles = files,
                   std::int64_t maximumBytes = bytes, std::int64_t maximumFileBytes = fileBytes) const {
        return IgnoredWorktreeComparison::compare(wt, primary, paths, {dir.path()}, deadline, token,
                                                  maximumFiles, maximumBytes, maximumFileBytes, clock);
    }

    TempDir dir;
    std::string wt = dir.makeDir("wt");
    std::string primary = dir.makeDir("primary");
    ScanCancellation token;
    Date now = std::chrono::system_clock::now();
    Date deadline = now + std::chrono::seconds(1);
    // Tests move the comparison's clock by assigning now; the deadline starts one second after it.
    std::function<Date()> clock = [this] { return now; };
    test::SysCallOverride calls;
};

// Each case breaks one precondition: the same folder as both roots, a zero file or byte limit, a
// negative per-file limit, no permitted root, a permitted root that contains neither checkout,
// roots that only share a name prefix with a permitted root ("w" starts "wt" but is not its
// parent), a primary reached through a symbolic link, or a primary that does not exist.
TEST_F(IgnoredWorktreeComparisonTest, RefusesUnusableRootsAndLimitsWithoutOpeningAnything) {
    both("a", "1");
    dir.symlink(primary, "linked-primary");
    const std::vector<std::string> paths{"a", "b", "c"};
    struct Case {
        const char* name;
        std::string checkout;
        std::string primaryRoot;
        std::vector<std::string> permitted;
        std::int64_t maximumFiles, maximumBytes, maximumFileBytes;
    };
    const std::vector<Case> cases{
        {"same checkout", wt, wt, {dir.path()}, files, bytes, fileBytes},
        {"no files allowed", wt, primary, {dir.path()}, 0, bytes, fileBytes},
        {"no bytes allowed", wt, primary, {dir.path()}, files, 0, fileBytes},
        {"negative per-file limit", wt, primary, {dir.path()}, files, bytes, -1},
        {"no permitted roots", wt, primary, {}, files, bytes, fileBytes},
        {"outside every root", wt, primary, {dir / "elsewhere"}, files, bytes, fileBytes},
        {"root is only a name prefix", wt, primary, {dir / "w", dir / "primary"}, files, bytes, fileBytes},
        {"primary reached through a link", wt, dir / "linked-primary", {dir.path()}, files, bytes, fileBytes},
        {"primary absent", wt, dir / "gone", {dir.path()}, files, bytes, fileBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openatCalls = 0;
        const auto result =
            IgnoredWorktreeComparison::compare(c.checkout, c.primaryRoot, paths, c.permitted, deadline, token,
                                               c.maximumFiles, c.maximumBytes, c.maximumFileBytes, clock);
        // Three paths and a refused call give {0, 0, 3, false}: every path unavailable, none
        // matching or missing, and no limit reported.
        EXPECT_EQ(result, (Result{0, 0, 3, false}));
        // The refusal comes before any file or folder is opened.
        EXPECT_EQ(openatCalls, 0);
    }
}

// A permitted root of "/" contains every absolute path, so both checkouts are admitted and the
// equal file matches.
TEST_F(IgnoredWorktreeComparisonTest, SlashAdmitsEveryRoot) {
    both("a", "same");
    const auto result = IgnoredWorktreeComparison::compare(wt, primary, {"a"}, {"/"}, deadline, token, files,
                                                           bytes, fileBytes, clock);
    EXPECT_EQ(result, (Result{1, 0, 0, false}));
}

TEST_F(IgnoredWorktreeComparisonTest, CountsEachOutcomeAndClosesEveryDescriptor) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> setUp;
        std::string path;
        Result expected;
    };
    // Equal bytes match, including two empty files; differing bytes, or a file or folder absent
    // from the primary, count as different/missing; a copy that is a link, folder or pipe, a path
    // blocked by a file in the primary, or a file absent from the worktree counts as unavailable.
    const std::vector<Case> cases{
        {"equal bytes",
         [](const TempDir& d) { d.writeFile("wt/x", "abc"), d.writeFile("primary/x", "abc"); },
         "x",
         {1, 0, 0, false}},
        {"two empty files",
         [](const TempDir& d) { d.writeFile("wt/x", ""), d.writeFile("primary/x", ""); },
         "x",
         {1, 0, 0, false}},
        {"nested equal",
         [](const TempDir& d) { d.writeFile("wt/a/b/x", "1"), d.writeFile("primary/a/b/x", "1"); },
         "a/b/x",
         {1, 0, 0, false}},
        {"other bytes",
         [](const TempDir& d) { d.writeFile("wt/x", "abc"), d.writeFile("primary/x", "abd"); },
         "x",
         {0, 1, 0, false}},
        {"absent from primary", [](const TempDir& d) { d.writeFile("wt/x", "abc"); }, "x", {0, 1, 0, false}},
        {"folder absent from primary",
         [](const TempDir& d) { d.writeFile("wt/a/b/x", "abc"); },
         "a/b/x",
         {0, 1, 0, false}},
        {"primary folder is a file",
         [](const TempDir& d) { d.writeFile("wt/a/x", "abc"), d.writeFile("primary/a", "abc"); },
         "a/x",
         {0, 0, 1, false}},
        {"absent from worktree",
         [](const TempDir& d) { d.writeFile("primary/x", "abc"); },
         "x",
         {0, 0, 1, false}},
        {"worktree copy is a link",
         [](const TempDir& d) {
             d.writeFile("wt/real", "abc"), d.symlink(d / "wt/real", "wt/x"), d.writeFile("primary/x", "abc");
         },
         "x",
         {0, 0, 1, false}},
        {"worktree folder is a link",
         [](const TempDir& d) {
             d.writeFile("wt/real/x", "abc"), d.symlink(d / "wt/real", "wt/a"),
                 d.writeFile("primary/a/x", "abc");
         },
         "a/x",
         {0, 0, 1, false}},
        {"primary copy is a link",
         [](const TempDir& d) {
             d.writeFile("wt/x", "abc"), d.writeFile("primary/real", "abc"),
                 d.symlink(d / "primary/real", "primary/x");
         },
         "x",
         {0, 0, 1, false}},
        {"primary copy is a dangling link",
         [](const TempDir& d) { d.writeFile("wt/x", "abc"), d.symlink(d / "nowhere", "primary/x"); },
         "x",
         {0, 0, 1, false}},
        {"worktree copy is a folder",
         [](const TempDir& d) { d.makeDir("wt/x"), d.makeDir("primary/x"); },
         "x",
         {0, 0, 1, false}},
        {"worktree copy is a pipe",
         [](const TempDir& d) { ::mkfifo((d / "wt/x").c_str(), 0600), d.writeFile("primary/x", ""); },
         "x",
         {0, 0, 1, false}},
        {"primary copy is a pipe",
         [](const TempDir& d) { d.writeFile("wt/x", ""), ::mkfifo((d / "primary/x").c_str(), 0600); },
         "x",
         {0, 0, 1, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder so files left by an earlier case cannot change a later
        // one.
        TempDir fresh;
        fresh.makeDir("wt");
        fresh.makeDir("primary");
        c.setUp(fresh);
        // Counted after setUp, so only descriptors opened by compare itself can change the count.
        const auto before = openDescriptors();
        const auto result =
            IgnoredWorktreeComparison::compare(fresh / "wt", fresh / "primary", {c.path}, {fresh.path()},
                                               deadline, token, files, bytes, fileBytes, clock);
        EXPECT_EQ(result, c.expected);
        // Every descriptor the comparison opened is closed again, whatever the outcome.
        EXPECT_EQ(openDescriptors(), before);
    }
}

TEST_F(IgnoredWorktreeComparisonTest, UnacceptableRelativePathsOpenNothing) {
    both("a", "1");
    // ".git/config" exists in both checkouts, so its refusal comes from the path's form, not from
    // a missing file.
    both(".git/config", "1");
    std::string deep;
    for (int i = 0; i < 65; ++i)
        deep += "d/";
    deep += "x";
    // Each path is refused on its form alone: a .git component, dot or dot-dot segments, a
    // leading, trailing or doubled slash, the empty path, an embedded NUL, 66 components (65 "d/"
    // plus "x") and 4097 characters.
    const std::vector<std::string> paths{
        ".git/config",         "a/../a", "./a", "/a", "a/", "sub//a", "", std::string("a\0b", 3), deep,
        std::string(4097, 'a')};
    openatCalls = 0;
    const auto result = compare(paths);
    // All ten count as unavailable and not one openat is made.
    EXPECT_EQ(result, (Result{0, 0, static_cast<std::int64_t>(paths.size()), false}));
    EXPECT_EQ(openatCalls, 0);
}

TEST_F(IgnoredWorktreeComparisonTest, SixtyFourComponentsAreStillCompared) {
    std::string path;
    // 63 "d/" plus "x" makes 64 components, which is still accepted; the 66-component path above
    // is refused.
    for (int i = 0; i < 63; ++i)
        path += "d/";
    path += "x";
    both(path, "deep");
    EXPECT_EQ(compare({path}), (Result{1, 0, 0, false}));
}

TEST_F(IgnoredWorktreeComparisonTest, ExaminesAtMostTheFileLimit) {
    std::vector<std::string> paths;
    for (int i = 0; i < 70; ++i) {
        paths.push_back("f" + std::to_string(i));
        both(paths.back(), "same");
    }
    // 70 equal files against a file limit of 64: the first 64 match and limitReached is set
    // because paths were left over.
    EXPECT_EQ(compare(paths), (Result{64, 0, 0, true}));

    paths.resize(64);
    // Exactly 64 paths use the whole limit without any left over, so the limit is not reported.
    EXPECT_EQ(compare(paths), (Result{64, 0, 0, false}));
}

TEST_F(IgnoredWorktreeComparisonTest, OversizedFileIsUnavailableWithoutReading) {
    both("big", std::string(fileBytes + 1, 'b'));
    both("fits", std::string(fileBytes, 'f'));
    readCalls = 0;
    EXPECT_EQ(compare({"big"}), (Result{0, 0, 1, false}));
    // The size is judged before any read, so the oversized file is never read.
    EXPECT_EQ(readCalls, 0);
    // A file of exactly fileBytes is still compared in full.
    EXPECT_EQ(compare({"fits"}), (Result{1, 0, 0, false}));
}

// A path whose two copies need more than the remaining byte budget is unavailable and the pass
// goes on; only a budget used up completely ends the pass.
TEST_F(IgnoredWorktreeComparisonTest, BothCopiesDrawOnOneByteBudget) {
    both("ten", std::string(10, 't'));
    both("six", std::string(6, 's'));
    both("one", "1");
    // 25 - 20 leaves 5: "six" does not fit and is unavailable, "one" still fits.
    EXPECT_EQ(compare({"ten", "six", "one"}, files, 25), (Result{2, 0, 1, false}));
    // 20 - 20 leaves nothing: the pass ends before the next path.
    EXPECT_EQ(compare({"ten", "one", "one"}, files, 20), (Result{1, 0, 0, true}));
}

TEST_F(IgnoredWorktreeComparisonTest, StopOrDeadlineBeforeThePassCountsNothing) {
    both("a", "1");
    {
        ScanCancellation stopped;
        stopped.cancel();
        const auto result = IgnoredWorktreeComparison::compare(wt, primary, {"a"}, {dir.path()}, deadline,
                                                               stopped, files, bytes, fileBytes, clock);
        // A stop requested before the pass gives all-zero counts with the limit flag set, so no
        // path is reported unavailable.
        EXPECT_EQ(result, (Result{0, 0, 0, true}));
    }
    // A deadline equal to the clock's time counts as already passed.
    deadline = now;
    EXPECT_EQ(compare({"a"}), (Result{0, 0, 0, true}));
}

TEST_F(IgnoredWorktreeComparisonTest, StopOrDeadlineDuringThePassEndsItWithCountsSoFar) {
    both("a", "1");
    both("b", "2");
    const std::vector<std::pair<const char*, std::function<void()>>> interruptions{
        {"deadline", [this] { now = deadline; }},
        {"stop", [this] { token.cancel(); }},
    };
    for (const auto& [name, interrupt] : interruptions) {
        SCOPED_TRACE(name);
        // The worktree copy of "a" is read whole; its primary copy is never
        // reached, and "b" is not counted at all.
        onRead = interrupt;
        EXPECT_EQ(compare({"a", "b"}), (Result{0, 0, 1, true}));
        // Puts the clock back at its starting time so the deadline case does not carry into the
        // stop case.
        now = deadline - std::chrono::seconds(1);
    }
}

TEST_F(IgnoredWorktreeComparisonTest, FileThatGrowsWhileReadIsNotTrusted) {
    both("log", std::string(100, 'l'));
    const auto path = dir / "wt/log";
    // Appends one byte to the worktree copy during its first read, so the file changes while it is
    // being read.
    onRead = [path] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "+", 1), 1);
        ::close(fd);
    };
    // The changed file is unavailable, not counted as a mismatch.
    EXPECT_EQ(compare({"log"}), (Result{0, 0, 1, false}));
}

TEST_F(IgnoredWorktreeComparisonTest, PrimaryRootThatCannotBeOpenedIsUnavailable) {
    both("a", "1");
    // Fails an openat of the bare name "primary"; the result turns from matching into unavailable,
    // so the comparison opens the primary root by that name.
    refusedName = "primary";
    EXPECT_EQ(compare({"a"}), (Result{0, 0, 1, false}));
}

TEST_F(IgnoredWorktreeComparisonTest, FileOnRemoteVolumeIsUnavailable) {
    both("a", "1");
    // Only descriptors of regular files get a changed file-system type; folder descriptors keep
    // their real one, and the equal file is then unavailable.
    calls.table().fstatfs = [](int fd, struct statfs* status) {
        const int rc = sys::realTable().fstatfs(fd, status);
        struct stat file {};
        if (rc == 0 && ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) status->f_type = 0x6969; // nfs
        return rc;
    };
    EXPECT_EQ(compare({"a"}), (Result{0, 0, 1, false}));
}

TEST(IgnoredWorktreeComparisonSummary, NamesTheLimitOnlyWhenReached) {
    // The sentence about the limit appears only when limitReached is set; the closing caveat
    // appears in both.
    EXPECT_EQ(
        (Result{3, 1, 2, false}).summary(),
        "Primary-checkout contents: 3 matching, 1 different/missing, 2 unavailable. Matching bytes do not "
        "prove metadata equivalence, a backup or safe removal.");
    EXPECT_EQ(
        (Result{0, 0, 12345, true}).summary(),
        "Primary-checkout contents: 0 matching, 0 different/missing, 12345 unavailable. Comparison limit "
        "reached. Matching bytes do not prove metadata equivalence, a backup or safe removal.");
}

} // namespace
} // namespace sorvane
