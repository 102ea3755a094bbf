// The discovery walk, in order: candidates and the roots walked; workspaces;
// large folders of ordinary files; names that are not UTF-8; the entry,
// candidate and time budgets and the stop; links and folders that cannot be read.

#include "Core/base/JsonCoding.h"
#include "Core/base/ScanCancellation.h"
#include "Core/history/ScanHistory.h"
#include "Core/history/StorageGrowthHistory.h"
#include "Core/model/StorageSafetyAuditing.h"
#include "Core/paths/SystemAliases.h"
#include "Core/scan/ScanRun.h"
#include "Core/scan/Scanner.h"
#include "support/ScanFixture.h"
#include "support/SysCallOverride.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using Scanner::ScanDiscovered;
using Scanner::ScanEnvironment;
using Scanner::ScanProgress;
using test::fixedRunID;
using test::TempDir;
using Paths = std::vector<std::string>;

// The single note every budget test expects when the entry, candidate or time budget cuts the walk
// short; those tests compare the whole notes list against it.
const std::string budgetNote =
    "Scan budget reached. Results are partial; choose a folder for a focused scan.";
// Prefix of the note for a root refused before any walking; the root tests append the path as it
// is shown, escaped where its bytes are not UTF-8.
const std::string unavailableNote = "Unavailable or excluded scan location: ";
// Compared whole, not by prefix, against the explanation of every workspace item, so any change in
// wording breaks the workspace test.
const std::string workspaceExplanation =
    "Temporary repository or agent workspace. Source, dirty changes, local commits and retained evidence may "
    "be unique. Review only; never treated as disposable.";
const std::string workspaceProtection = "Review only · workspace source and local history";
// Adjacent string literals are joined at compile time, so the space before each closing quote is
// part of the text that is compared.
const std::string reviewExplanation =
    "Large ordinary files outside recognized cleanup targets. May include source code and personal "
    "documents. "
    "Recognized dependencies and caches are excluded from this estimate. Review in a file manager; this is "
    "not a "
    "cleanup recommendation.";
// Suffix of a "Cannot inspect" note, placed after the path with its stray bytes escaped.
const std::string notUTF8 = ": name is not valid UTF-8";
// Suffix of a "Cannot inspect" note for a path over the limit; the path-limit test builds its
// expected notes from it.
const std::string tooLong = ": path is longer than the 4,095 bytes the system allows";

// Stands in for the safety check: it records the url of every item it is asked about, in order, so
// a test can see which items reached auditing.
struct CountingAuditor final : StorageSafetyAuditing {
    Paths audited;
    // Each call appends the url and returns a default assessment whose verdict is blocked; the
    // large-folder test expects exactly one recorded url per scan.
    SafetyAssessment inspect(const StorageItem& item, const ScanConfiguration&, const Uuid&, Date) override {
        audited.push_back(item.url);
        SafetyAssessment assessment;
        assessment.verdict = CleanupVerdict::blocked;
        return assessment;
    }
};

// Uses lstat so a link is measured itself and not its target; st_blocks counts 512-byte units, so
// a file holding 80 blocks gives 40,960. If lstat fails the check fails and the zeroed status
// gives 0.
std::int64_t allocatedBytes(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// All tests share the fixture's temporary folder, home, cancellation, clock environment and
// handlers; every scan is pointed at paths inside that folder.
class ScannerWalkTest : public test::ScanFixture {
  protected:
    // Lives as long as one test, so a test that scans twice clears its record between scans.
    CountingAuditor auditor;

    // Never the real machine: a fixture home that is not the user's, and explicit
    // (by default empty) automatic and temporary roots.
    ScanConfiguration configuration(ScanScope scope, const Paths& roots, std::int64_t largeFolderBytes = 1,
                                    const Paths& temporaryRoots = {}, std::int64_t maxEntries = 500000,
                                    double maxSeconds = 300) const {
        // The defaults, 500,000 entries and 300 seconds, are the budgets the time tests reason
        // about; a threshold of 1 makes almost any folder of ordinary files large enough to
        // report.
        return ScanConfiguration::make(home, roots, scope, Paths{}, temporaryRoots, maxEntries, maxSeconds,
                                       largeFolderBytes, PathProfile::linuxProfile(),
                                       UserFolders{"/nobody", std::nullopt});
    }

    // Runs a whole scan with the counting auditor and the fixture's handlers; tests that must read
    // the run's state while it is running build a ScanRun themselves instead.
    ScanResult scan(const ScanConfiguration& scanConfiguration) {
        return Scanner::scan({.configuration = scanConfiguration,
                              .cancellation = cancellation,
                              .safetyAuditor = &auditor,
                              .progress = progressHandler(),
                              .discovered = discoveredHandler(),
                              .environment = environment});
    }

    // Filters by kind, then keys the items by path so a test can look one up by its url and
    // compare sizes.
    static std::map<std::string, StorageItem> ofKind(const std::vector<StorageItem>& items,
                                                     StorageKind kind) {
        std::vector<StorageItem> chosen;
        std::copy_if(items.begin(), items.end(), std::back_inserter(chosen),
                     [&](const StorageItem& item) { return item.kind == kind; });
        return byPath(chosen);
    }

    // A web, a Rust, a Swift and a CMake project, and a folder named like an output
    // that belongs to no project. Deep enough that no marker above the fixture counts.
    std::string makeProjects() {
        // Three folders below the fixture root, so markers such as package.json only count inside
        // the projects made here.
        const std::string code = "ws/area/code/";
        // A manifest plus a yarn lock, which the first test expects to give "yarn install" as the
        // node_modules rebuild text.
        dir.writeFile(code + "web/package.json", "{}");
        dir.writeFile(code + "web/yarn.lock", "");
        // 100,000 bytes, the only file inside node_modules, so its logical size must come out as
        // exactly 100,000.
        dir.writeFile(code + "web/node_modules/left-pad/index.js", std::string(100000, 'j'));
        dir.writeFile(code + "web/.next/cache/page", "n");
        // A folder named like an output inside the web project; it is expected with the generic
        // project-associated texts.
        dir.writeFile(code + "web/dist/bundle.js", "b");
        dir.writeFile(code + "rust/Cargo.toml", "[package]");
        dir.writeFile(code + "rust/target/debug/app", "t");
        dir.writeFile(code + "swift/Package.swift", "// swift");
        dir.writeFile(code + "swift/.build/debug/App", "s");
        // A CMake project whose output sits one level down, in tools/build, which the first test
        // expects titled "tools / build" after its parent folder.
        dir.writeFile(code + "cpp/CMakeLists.txt", "project(x)");
        dir.writeFile(code + "cpp/tools/build/out.o", "o");
        // No project marker here, so this build folder is not recognised and its 5-byte file is
        // summed as an ordinary file of "plain".
        dir.writeFile(code + "plain/build/notes.txt", "plain");
        // Absolute path of the code folder, used as the only root in the project tests.
        return dir / "ws/area/code";
    }
};

// ---- Candidates ------------------------------------------------------------------------

TEST_F(ScannerWalkTest, ProjectOutputsBecomeItemsWithTheirKindsAndRebuildTexts) {
    // Threshold 1, so every folder directly below the root that holds an ordinary file also
    // becomes a review item.
    const auto code = makeProjects();
    const auto result = scan(configuration(ScanScope::folders, {code}));

    struct Expected {
        std::string path;
        StorageKind kind;
        std::string title;
        std::string rebuild;
        std::string explanationStart;
    };
    // One entry per recognised folder: path below the root, kind, title, rebuild text and the
    // start of the explanation.
    const std::vector<Expected> expected{
        {"web/node_modules", StorageKind::dependencies, "web / node_modules", "yarn install",
         "Installed JavaScript packages."},
        {"web/.next", StorageKind::builds, "web / .next", "Run your project's build or dev command",
         "Generated web-framework output"},
        {"web/dist", StorageKind::builds, "web / dist",
         "Inspect the owning project's documented build or test command; retained evidence may have no "
         "replacement",
         "Project-associated output folder."},
        {"rust/target", StorageKind::builds, "rust / target", "cargo build", "Rust compiler output."},
        {"swift/.build", StorageKind::builds, "swift / .build", "swift build", "Swift build products"},
        {"cpp/tools/build", StorageKind::builds, "tools / build",
         "Inspect the owning project's documented build or test command; retained evidence may have no "
         "replacement",
         "Project-associated output folder."},
    };
    // Dependencies and builds are merged into one map so a single size check proves that
    // plain/build and nothing else slipped in.
    const auto dependencies = ofKind(result.items, StorageKind::dependencies);
    auto recognised = ofKind(result.items, StorageKind::builds);
    recognised.insert(dependencies.begin(), dependencies.end());
    ASSERT_EQ(recognised.size(), expected.size());
    for (const auto& e : expected) {
        const auto path = code + "/" + e.path;
        ASSERT_TRUE(recognised.contains(path)) << path;
        const auto& item = recognised.at(path);
        EXPECT_EQ(item.kind, e.kind) << path;
        EXPECT_EQ(item.title, e.title);
        EXPECT_EQ(item.rebuild, e.rebuild);
        // Only the start is checked, so the rest of each explanation may change without breaking
        // this test.
        EXPECT_TRUE(item.explanation.starts_with(e.explanationStart)) << item.explanation;
        EXPECT_EQ(item.protection, std::nullopt);
        EXPECT_EQ(item.workspaceGroup, std::nullopt);
        EXPECT_TRUE(item.measurement.complete);
        EXPECT_FALSE(item.measurement.fingerprint.empty());
        EXPECT_TRUE(item.safety);
    }
    EXPECT_EQ(recognised.at(code + "/web/node_modules").measurement.logicalBytes, 100000);

    // Walked roots, limitation and notes are checked once after the loop, for the scan as a whole.
    EXPECT_EQ(result.coverage.roots, Paths{code});
    EXPECT_FALSE(result.coverage.limited);
    EXPECT_TRUE(result.notes.empty());

    // Ordinary files go to the folder directly inside the root that holds them;
    // nothing inside a recognised folder is summed.
    const auto review = ofKind(result.items, StorageKind::review);
    // "web" holds package.json ("{}", 2 bytes) and the empty yarn.lock, giving 2 files and 2
    // logical bytes; node_modules, .next and dist are left out.
    ASSERT_TRUE(review.contains(code + "/web"));
    EXPECT_EQ(review.at(code + "/web").measurement.files, 2);
    EXPECT_EQ(review.at(code + "/web").measurement.logicalBytes, 2);
    ASSERT_TRUE(review.contains(code + "/plain"));
    // Only notes.txt and its 5 bytes: the unrecognised plain/build is summed into plain.
    EXPECT_EQ(review.at(code + "/plain").measurement.logicalBytes, 5);
    // Only CMakeLists.txt counts; the file in tools/build belongs to the recognised output.
    EXPECT_EQ(review.at(code + "/cpp").measurement.files, 1);
}

TEST_F(ScannerWalkTest, CandidatesAreAdmittedAfterTheWalkInDiscoveryOrder) {
    const auto code = makeProjects();
    // The override table takes plain functions, so the recorder is a captureless lambda and the
    // list it fills must be static.
    test::SysCallOverride calls;
    // Names in the order the walk reads their status.
    static Paths met;
    met.clear();
    calls.table().fstatat = [](int fd, const char* name, struct stat* status, int flags) {
        // Only lookups relative to an open folder are kept, which are the entries met during the
        // walk; lookups by whole path are ignored.
        if (fd != AT_FDCWD) met.emplace_back(name);
        return ::fstatat(fd, name, status, flags);
    };
    // The largest possible threshold keeps review items out, so the six recognised folders are the
    // only items streamed.
    const auto scanConfiguration =
        configuration(ScanScope::folders, {code}, std::numeric_limits<std::int64_t>::max());
    // Set once the run exists, because the item callback reads the run's coverage through it while
    // the run is going.
    Scanner::ScanRun* running = nullptr;
    std::vector<std::int64_t> checkedWhenStreamed;
    Paths streamedNames;
    const ScanProgress noProgress;
    // Records how many entries had been checked when each item arrived, and the item's last path
    // component to match against the recorded lookups.
    const ScanDiscovered onItem = [&](const StorageItem& item) {
        checkedWhenStreamed.push_back(running->state().coverage.checkedEntries);
        streamedNames.emplace_back(item.url.substr(item.url.rfind('/') + 1));
    };
    Scanner::ScanRun run({.configuration = scanConfiguration,
                          .cancellation = cancellation,
                          .progress = noProgress,
                          .discovered = onItem,
                          .environment = environment});
    running = &run;
    const auto result = run.run();

    // web 6 entries (itself, package.json, yarn.lock, node_modules, .next, dist), rust 3, swift 3,
    // cpp 4 (with tools and tools/build), plain 3: 19 in all; recognised folders are not entered.
    EXPECT_EQ(result.coverage.checkedEntries, 19);
    ASSERT_EQ(checkedWhenStreamed.size(), 6u);
    // Every item arrived only after all 19 entries were checked, so admission starts after the
    // walk ends.
    for (const auto checked : checkedWhenStreamed)
        EXPECT_EQ(checked, 19);
    Paths discovered;
    // Keeps each streamed name at its first sighting in lookup order; the streamed order must
    // equal that order.
    for (const auto& name : met)
        if (std::find(streamedNames.begin(), streamedNames.end(), name) != streamedNames.end() &&
            std::find(discovered.begin(), discovered.end(), name) == discovered.end())
            discovered.push_back(name);
    EXPECT_EQ(streamedNames, discovered);
}

TEST_F(ScannerWalkTest, ExcludedFoldersAreNeverEntered) {
    // Each folder gets a manifest and a 50,000-byte node_modules, so entering any of them would
    // look up or open "node_modules".
    for (const char* folder : {".git", ".Trash", "Library", "proj/sub/.git", "proj/.Spotlight-V100"}) {
        dir.writeFile("home/" + std::string(folder) + "/package.json", "{}");
        dir.writeFile("home/" + std::string(folder) + "/node_modules/never-seen", std::string(50000, 'x'));
    }
    dir.writeFile("home/proj/package.json", "{}");
    // A file named like an excluded folder, to show the name alone keeps it out of the sums.
    dir.writeFile("home/proj/.git", "gitdir: a file named like an excluded folder is not summed either");
    test::SysCallOverride calls;
    static Paths looked;
    looked.clear();
    // Both lookups and opens are recorded, because the walk may reach a name through either call.
    calls.table().fstatat = [](int fd, const char* name, struct stat* status, int flags) {
        looked.emplace_back(name);
        return ::fstatat(fd, name, status, flags);
    };
    calls.table().openat = [](int fd, const char* name, int flags, mode_t mode) {
        looked.emplace_back(name);
        return ::openat(fd, name, flags, mode);
    };
    const auto result = scan(configuration(ScanScope::folders, {home}));
    // Guards against a pass where nothing was recorded at all.
    EXPECT_FALSE(looked.empty());
    for (const auto& name : looked) {
        EXPECT_FALSE(name.ends_with("never-seen")) << name;
        EXPECT_FALSE(name.ends_with("node_modules")) << name;
    }
    const auto items = byPath(result.items);
    ASSERT_EQ(items.size(), 1u);
    // package.json is the only file counted in proj; the .git file and the excluded folders below
    // proj add nothing.
    EXPECT_EQ(items.at(home + "/proj").measurement.files, 1);
    EXPECT_EQ(items.at(home + "/proj").title, "Other files in proj");
    EXPECT_TRUE(result.notes.empty());
}

TEST_F(ScannerWalkTest, ARootOnANetworkVolumeIsSkippedWithANote) {
    dir.writeFile("home/proj/package.json", "{}");
    dir.writeFile("home/proj/node_modules/x", "x");
    test::SysCallOverride calls;
    // Every volume is reported as the type set below, so the root is refused before any entry is
    // read.
    calls.table().fstatfs = [](int, struct statfs* status) {
        *status = {};
        status->f_type = 0x6969; // nfs
        return 0;
    };
    const auto result = scan(configuration(ScanScope::folders, {home}));
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(result.notes, Paths{"Network location skipped: " + home});
}

TEST_F(ScannerWalkTest, AdmittedLocationsAreNotWalkedAgain) {
    dir.writeFile("home/.npm/_cacache/index/entry", std::string(20000, 'c'));
    dir.writeFile("home/.npm/_cacache/sub/blob", std::string(20000, 'c'));
    dir.writeFile("home/.npm/_logs/log.txt", "l");
    // A root that lies inside the cache found by the first scan, used by the second scan.
    const auto inside = home + "/.npm/_cacache/sub";
    const auto result = scan(configuration(ScanScope::folders, {home}));
    const auto items = byPath(result.items);
    ASSERT_TRUE(items.contains(home + "/.npm/_cacache"));
    EXPECT_EQ(items.at(home + "/.npm/_cacache").kind, StorageKind::caches);
    // Only the log is summed: the walk does not enter the measured cache.
    const auto review = ofKind(result.items, StorageKind::review);
    ASSERT_EQ(review.size(), 1u);
    EXPECT_EQ(review.at(home + "/.npm").measurement.files, 1);
    // Only home was walked; the cache is admitted without a root of its own.
    EXPECT_EQ(result.coverage.roots, (Paths{home}));
    // .npm, _cacache, _logs, log.txt
    EXPECT_EQ(result.coverage.checkedEntries, 4);

    // A root inside the cache: its one entry is counted, nothing below it is summed.
    const auto alone = scan(configuration(ScanScope::folders, {inside}));
    // Still listed as walked, but nothing inside it is summed as ordinary files.
    EXPECT_EQ(alone.coverage.roots, Paths{inside});
    EXPECT_EQ(alone.coverage.checkedEntries, 1);
    EXPECT_TRUE(ofKind(alone.items, StorageKind::review).empty());
}

TEST_F(ScannerWalkTest, RootsInsideOtherRootsAreWalkedOnce) {
    dir.writeFile("home/web/package.json", "{}");
    dir.writeFile("home/web/node_modules/a.js", "a");
    dir.writeFile("home/notes.txt", "n");
    dir.writeFile("other/docs/report.txt", "r");

    // Scope "folders": shortest root first, the nested one skipped without a note.
    auto result = scan(configuration(ScanScope::folders, {home + "/web", home, home}));
    EXPECT_EQ(result.coverage.roots, Paths{home});
    EXPECT_TRUE(result.notes.empty());
    EXPECT_EQ(ofKind(result.items, StorageKind::dependencies).size(), 1u);
    const auto once = result.coverage.checkedEntries;
    EXPECT_EQ(once, 4); // web, web/package.json, web/node_modules, notes.txt

    // Scope "mac": the home folder goes first; a later root around it skips it.
    streamed.clear();
    result = scan(configuration(ScanScope::mac, {dir.path(), home}));
    // Under this scope home is listed first though it was given second, and the fixture root is
    // walked after it without entering home again.
    EXPECT_EQ(result.coverage.roots, (Paths{home, dir.path()}));
    EXPECT_EQ(ofKind(result.items, StorageKind::dependencies).size(), 1u);
    // The home walk, then "home" and "other" with its two entries.
    EXPECT_EQ(result.coverage.checkedEntries, once + 4);
    const auto review = ofKind(result.items, StorageKind::review);
    ASSERT_TRUE(review.contains(home));
    EXPECT_EQ(review.at(home).measurement.files, 1);
    EXPECT_EQ(review.at(home).title, "Other files in home");
    ASSERT_TRUE(review.contains(dir / "other"));
    EXPECT_EQ(review.at(dir / "other").measurement.files, 1);
    // home, other and home/web; web holds package.json beside its node_modules.
    EXPECT_EQ(review.size(), 3u); // with home/web
}

TEST_F(ScannerWalkTest, RootTestsDecideWhatIsWalked) {
    dir.writeFile("home/app/package.json", "{}");
    dir.writeFile("home/app/node_modules/a.js", "a");
    dir.writeFile("home/.android/avd/Pixel.avd/disk.img", "d");
    dir.makeDir("real");
    // A link to a real folder and two links pointing at each other, each given as a root; both
    // kinds are refused with a note.
    dir.symlink(dir / "real", "linked");
    dir.symlink(dir / "loopB", "loopA");
    dir.symlink(dir / "loopA", "loopB");
    // A folder whose name holds a byte that is not valid UTF-8, refused as a root; its note shows
    // the byte escaped.
    dir.makeDir("caf\xe9");
    dir.writeFile("plainfile", "f");

    // "/" also makes the Android folder a known location of its own.
    const Paths roots{"/",
                      home + "/app/node_modules",
                      home + "/.android/avd/Pixel.avd",
                      dir / "linked",
                      dir / "loopA",
                      dir / "caf\xe9",
                      dir / "missing",
                      dir / "plainfile"};
    const auto result = scan(configuration(ScanScope::folders, roots));
    Paths notes = result.notes;
    // Notes are sorted on both sides because only their set is checked, not their order.
    std::sort(notes.begin(), notes.end());
    Paths expected{unavailableNote + "/",
                   unavailableNote + dir / "linked",
                   unavailableNote + dir / "loopA",
                   unavailableNote + dir / "caf\\xE9",
                   unavailableNote + dir / "missing",
                   "Could not open " + dir / "plainfile"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(notes, expected);
    // A recognised root becomes a candidate, one inside managed storage is listed only; neither is walked.
    Paths listed = result.coverage.roots;
    std::sort(listed.begin(), listed.end());
    Paths expectedRoots{home + "/.android/avd/Pixel.avd", home + "/app/node_modules", dir / "plainfile"};
    std::sort(expectedRoots.begin(), expectedRoots.end());
    EXPECT_EQ(listed, expectedRoots);
    // No root was walked, so not one entry was checked.
    EXPECT_EQ(result.coverage.checkedEntries, 0);
    const auto items = byPath(result.items);
    ASSERT_TRUE(items.contains(home + "/app/node_modules"));
    EXPECT_EQ(items.at(home + "/app/node_modules").title, "app / node_modules");
    EXPECT_EQ(items.at(home + "/app/node_modules").kind, StorageKind::dependencies);
    // The item is the avd folder above the given root, as the known location there; the root
    // itself is only listed.
    ASSERT_TRUE(items.contains(home + "/.android/avd"));
    EXPECT_EQ(items.at(home + "/.android/avd").title, "Android virtual-device data");
    EXPECT_EQ(items.size(), 2u);
}

// ---- Workspaces ------------------------------------------------------------------------

TEST_F(ScannerWalkTest, AgentWorktreesAndTemporaryRepositoriesGetTheirGroups) {
    // A worktree with a .git folder below a tool folder in home.
    dir.makeDir("home/.codex/worktrees/codex-fix-1/.git");
    dir.writeFile("home/.codex/worktrees/codex-fix-1/src/main.c", "int main;");
    // A worktree whose .git is a file pointing elsewhere, which still counts as a workspace.
    dir.writeFile("home/.claude/worktrees/feature/.git", "gitdir: /elsewhere/.git/worktrees/feature\n");
    // A repository in a temporary root; its node_modules must not become an item because the
    // workspace is not entered.
    dir.makeDir("tmp/scratch/.git");
    dir.writeFile("tmp/scratch/package.json", "{}");
    dir.makeDir("tmp/scratch/node_modules");
    // A folder with no .git that is still grouped as a workspace by its name.
    dir.makeDir("tmp/qd-review/files");
    // A tool-named folder one level below a plain folder in the temporary root, which is walked
    // like any other folder.
    dir.makeDir("tmp/deeper/codex-2");
    dir.writeFile("tmp/deeper/codex-2/file", "f");
    const auto tmp = dir / "tmp";

    // tmp is given both as a walked root and as a temporary root; threshold 1 makes "deeper" a
    // review item.
    const auto result = scan(configuration(ScanScope::folders, {home, tmp}, 1, {tmp}));
    const auto workspaces = ofKind(result.items, StorageKind::workspaces);
    // Each workspace path mapped to its expected group and title.
    const std::map<std::string, std::pair<std::string, std::string>> expected{
        {home + "/.codex/worktrees/codex-fix-1", {"codex", "worktrees / codex-fix-1"}},
        {home + "/.claude/worktrees/feature", {"Agent worktrees", "worktrees / feature"}},
        {tmp + "/scratch", {"Temporary repositories", "tmp / scratch"}},
        {tmp + "/qd-review", {"qd", "tmp / qd-review"}},
    };
    ASSERT_EQ(workspaces.size(), expected.size());
    for (const auto& [path, groupAndTitle] : expected) {
        ASSERT_TRUE(workspaces.contains(path)) << path;
        const auto& item = workspaces.at(path);
        EXPECT_EQ(item.workspaceGroup, groupAndTitle.first);
        EXPECT_EQ(item.title, groupAndTitle.second);
        EXPECT_EQ(item.explanation, workspaceExplanation);
        EXPECT_EQ(item.rebuild, "Review and back up local work manually");
        EXPECT_EQ(item.protection, workspaceProtection);
    }
    // A workspace is not entered: its node_modules is no candidate. A tool-named
    // folder deeper down is walked like any other.
    EXPECT_TRUE(ofKind(result.items, StorageKind::dependencies).empty());
    EXPECT_TRUE(ofKind(result.items, StorageKind::review).contains(tmp + "/deeper"));
    // The temporary root is walked before home, though the roots list it second.
    EXPECT_EQ(result.coverage.roots, (Paths{tmp, home}));
}

// ---- Large folders of ordinary files -----------------------------------------------------

TEST_F(ScannerWalkTest, LargeFolderOfOrdinaryFilesIsReportedForReview) {
    // Both files lie in Documents, one of them three levels down, and all of it is summed into
    // Documents.
    const auto big = dir.writeFile("home/Documents/big.bin", std::string(40000, 'b'));
    const auto small = dir.writeFile("home/Documents/deep/er/small.txt", std::string(10, 's'));
    dir.writeFile("home/Music/song.txt", "la");
    // The second timespec is the modification time, so the deep small file is the newest.
    const struct timespec times[2] = {{1700000000, 0}, {1700000123, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, small.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    const struct timespec older[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, big.c_str(), older, AT_SYMLINK_NOFOLLOW), 0);
    // The threshold is compared with allocated bytes, not logical ones, so it is built from the
    // files' block counts.
    const auto bytes = allocatedBytes(big) + allocatedBytes(small);
    // Music's one file takes less space, so at either threshold Music stays below it.
    ASSERT_GT(bytes, allocatedBytes(dir / "home/Music/song.txt"));

    // The threshold equal to the total reports Documents, so the comparison includes equality; one
    // byte more reports nothing.
    for (const std::int64_t threshold : {bytes, bytes + 1}) {
        streamed.clear();
        auditor.audited.clear();
        // No explicit roots: this scope walks home from the fixture configuration.
        const auto result = scan(configuration(ScanScope::mac, {}, threshold));
        const auto review = ofKind(result.items, StorageKind::review);
        if (threshold > bytes) {
            EXPECT_TRUE(review.empty());
            continue;
        }
        ASSERT_EQ(review.size(), 1u);
        const auto& item = review.at(home + "/Documents");
        EXPECT_EQ(item.title, "Other files in Documents");
        EXPECT_EQ(item.explanation, reviewExplanation);
        EXPECT_EQ(item.rebuild, "Personal files may have no replacement. Review and back up manually.");
        EXPECT_EQ(item.protection, "Review only · personal data may be present");
        EXPECT_EQ(item.workspaceGroup, std::nullopt);
        EXPECT_EQ(item.deviceID, std::nullopt);
        EXPECT_EQ(item.measurement.bytes, bytes);
        // 40,000 plus 10 file bytes, while the measured bytes above are the allocated space.
        EXPECT_EQ(item.measurement.logicalBytes, 40010);
        EXPECT_EQ(item.measurement.files, 2);
        // The newest file decides the folder's modification time.
        EXPECT_EQ(item.measurement.modified, Date(1700000123s));
        // Review items carry an empty fingerprint, unlike the recognised folders.
        EXPECT_EQ(item.measurement.fingerprint, "");
        EXPECT_TRUE(item.measurement.complete);
        // Exactly one item reached auditing, the review folder.
        EXPECT_EQ(auditor.audited, Paths{home + "/Documents"});
        ASSERT_TRUE(item.safety);
        EXPECT_EQ(streamed.back().url, home + "/Documents");
    }
}

TEST_F(ScannerWalkTest, HardLinkedFilesCountOnce) {
    // One inode under three names: a/data.bin, home/b-link.bin and c/data.bin.
    const auto original = dir.writeFile("home/a/data.bin", std::string(9000, 'd'));
    dir.makeDir("home/c");
    for (const char* link : {"home/b-link.bin", "home/c/data.bin"})
        ASSERT_EQ(::link(original.c_str(), (dir / link).c_str()), 0);
    // With no threshold every folder that holds a counted file is reported.
    const auto result = scan(configuration(ScanScope::folders, {home}, 0));
    const auto review = ofKind(result.items, StorageKind::review);
    ASSERT_EQ(review.size(), 1u);
    // The first name met is counted; the two others point at an inode already counted, so one
    // folder holds the only file.
    EXPECT_EQ(review.begin()->second.measurement.files, 1);
    EXPECT_EQ(review.begin()->second.measurement.logicalBytes, 9000);
}

TEST_F(ScannerWalkTest, AnyNoteMakesReviewItemsIncomplete) {
    dir.writeFile("home/Documents/big.bin", std::string(40000, 'b'));
    // A second file whose name holds a byte that is not UTF-8, skipped with a note.
    dir.writeFile("home/Documents/\xff.bin", "not UTF-8");
    const auto result = scan(configuration(ScanScope::folders, {home}));
    EXPECT_EQ(result.notes, Paths{"Cannot inspect " + home + "/Documents/\\xFF.bin" + notUTF8});
    const auto review = ofKind(result.items, StorageKind::review);
    ASSERT_EQ(review.size(), 1u);
    // Any note in the scan makes every review item incomplete, even though its readable file was
    // counted.
    EXPECT_FALSE(review.at(home + "/Documents").measurement.complete);
    // The skipped file's bytes are not counted.
    EXPECT_EQ(review.at(home + "/Documents").measurement.logicalBytes, 40000);
}

// ---- Names that are not UTF-8 --------------------------------------------------------------

TEST_F(ScannerWalkTest, NamesThatAreNotUTF8AreSkippedWithANote) {
    // The whole folder is skipped, with its project and its large file; only the folder itself is
    // noted.
    dir.writeFile("home/caf\xe9/package.json", "{}");
    dir.writeFile("home/caf\xe9/node_modules/x.js", "x");
    dir.writeFile("home/caf\xe9/big.bin", std::string(5000, 'b'));
    // A lead byte followed by a byte that cannot continue it, so this name is invalid.
    dir.writeFile("home/ok/\xc3\x28.txt", "broken two-byte sequence");
    // A valid two-byte sequence: counted as normal, making "ok" hold one file.
    dir.writeFile("home/ok/caf\xc3\xa9.txt", "fine");
    // A link is skipped before its name matters.
    dir.symlink(home + "/ok", "home/link\xfe");
    const auto result = scan(configuration(ScanScope::folders, {home}));
    Paths notes = result.notes;
    std::sort(notes.begin(), notes.end());
    // The stray bytes are shown escaped, the valid ones as they are.
    EXPECT_EQ(notes, (Paths{"Cannot inspect " + home + "/caf\\xE9" + notUTF8,
                            "Cannot inspect " + home + "/ok/\\xC3(.txt" + notUTF8}));
    const auto items = byPath(result.items);
    ASSERT_EQ(items.size(), 1u);
    // Only "ok" remains as an item, holding the valid file alone.
    EXPECT_EQ(items.at(home + "/ok").measurement.files, 1);
    // Converting the items to JSON must not throw, so no invalid bytes reach an item.
    EXPECT_NO_THROW(for (const auto& item : result.items) item.toJson());
}

TEST_F(ScannerWalkTest, ANameThatIsNotUTF8IsNotedPlainlyWithItsBytesEscaped) {
    struct Case {
        std::string name;
        std::string shown; // empty: valid, walked like any other
    };
    const Case cases[] = {
        {"\xff", "\\xFF"},                           // a lone byte that is never UTF-8
        {"caf\xc3", "caf\\xC3"},                     // a two-byte sequence cut short
        {"\xc0\xaf", "\\xC0\\xAF"},                  // an overlong "/"
        {"\xe2\x82\xac-\xe9", "\xe2\x82\xac-\\xE9"}, // only the stray byte escaped
        {"\xe2\x82\xac", ""},                        // valid: untouched
    };
    Paths expected;
    for (const auto& [name, shown] : cases) {
        // Each name is a folder holding a 3,000-byte file, so a valid name becomes a review item
        // of that size.
        dir.writeFile("home/" + name + "/data.bin", std::string(3000, 'd'));
        if (!shown.empty()) expected.push_back("Cannot inspect " + home + "/" + shown + notUTF8);
    }
    const auto result = scan(configuration(ScanScope::folders, {home}));
    Paths notes = result.notes;
    std::sort(notes.begin(), notes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(notes, expected);
    // One skipped location per invalid name: four.
    EXPECT_EQ(result.coverage.skippedLocations, 4);
    const auto items = byPath(result.items);
    ASSERT_EQ(items.size(), 1u);
    // Only the valid three-byte name survives, unescaped.
    EXPECT_EQ(items.begin()->first, home + "/\xe2\x82\xac");
    EXPECT_EQ(items.begin()->second.measurement.logicalBytes, 3000);
    // Notes stay valid UTF-8 because stray bytes are written as escapes.
    for (const auto& note : result.notes)
        EXPECT_TRUE(JsonCoding::isValidUTF8(note)) << note;
}

// ---- Depth -------------------------------------------------------------------------------

TEST_F(ScannerWalkTest, ProjectsDeeperThanTheHeldFoldersAreFound) {
    // 300 folders inside one another, a project at the bottom and one beside the
    // chain high up, listed after the walk had to close that folder for room.
    std::string relative = "home/deep";
    // Makes l1/l2/.../l300 under deep, so the project sits 300 folders down.
    for (int level = 1; level <= 300; ++level)
        relative += "/l" + std::to_string(level);
    dir.writeFile(relative + "/app/package.json", "{}");
    dir.writeFile(relative + "/app/node_modules/x.js", "x");
    // Twenty projects beside the chain at l2, found though the walk is far below them.
    for (int side = 0; side < 20; ++side) {
        dir.writeFile("home/deep/l1/l2/side" + std::to_string(side) + "/package.json", "{}");
        dir.writeFile("home/deep/l1/l2/side" + std::to_string(side) + "/node_modules/y.js", "y");
    }
    const auto result = scan(configuration(ScanScope::folders, {home + "/deep"}));
    EXPECT_EQ(result.notes, Paths{});
    const auto dependencies = ofKind(result.items, StorageKind::dependencies);
    // 20 side projects plus the one at the bottom.
    EXPECT_EQ(dependencies.size(), 21u);
    EXPECT_TRUE(dependencies.contains(dir / relative + "/app/node_modules"));
}

TEST_F(ScannerWalkTest, AFolderPastThePathLimitIsNotedNotLeftOutSilently) {
    // A project whose dependencies folder has `length` bytes of path. Past the limit
    // the first folder that passes it is noted; its project folder at 4,096 bytes
    // already does.
    struct Case {
        // Length in bytes of the full node_modules path.
        std::size_t length;
        bool listed;
        bool projectNoted;
    };
    // 4,095 bytes still fits; at 4,096 the node_modules folder is noted; at 4,109 the project is
    // 4,109 - 13 = 4,096 bytes and is noted itself.
    const Case cases[] = {
        {4089, true, false},  {4095, true, false}, {4096, false, false},
        {4108, false, false}, {4109, false, true},
    };
    // 13 bytes with its slash, subtracted to get the project's length.
    const std::string dependencies = "/node_modules";
    Paths listed;
    Paths expectedNotes;
    for (const auto& [length, isListed, projectNoted] : cases) {
        const std::string root = "home/c" + std::to_string(length);
        // Pads the project path so that project plus "/node_modules" comes to exactly length
        // bytes, which the assert below checks.
        const auto project = root + test::fillerFolders(length - dependencies.size() - (dir / root).size());
        dir.writeLongFile(project + "/package.json", "{}");
        dir.writeLongFile(project + dependencies + "/left-pad/index.js", std::string(5000, 'j'));
        const auto path = dir / project + dependencies;
        ASSERT_EQ(path.size(), length);
        if (isListed)
            listed.push_back(path);
        else
            expectedNotes.push_back("Cannot inspect " + (projectNoted ? dir / project : path) + tooLong);
    }
    // The largest threshold keeps review items out, so only dependencies folders are found.
    const auto result =
        scan(configuration(ScanScope::folders, {home}, std::numeric_limits<std::int64_t>::max()));
    Paths notes = result.notes;
    std::sort(notes.begin(), notes.end());
    std::sort(expectedNotes.begin(), expectedNotes.end());
    EXPECT_EQ(notes, expectedNotes);
    EXPECT_EQ(result.coverage.skippedLocations, static_cast<std::int64_t>(expectedNotes.size()));
    // A path over the limit is a skipped location, not a budget stop.
    EXPECT_FALSE(result.coverage.limited);
    const auto found = ofKind(result.items, StorageKind::dependencies);
    EXPECT_EQ(found.size(), listed.size());
    for (const auto& path : listed) {
        ASSERT_TRUE(found.contains(path)) << path.size();
        EXPECT_TRUE(found.at(path).measurement.complete);
        EXPECT_EQ(found.at(path).measurement.logicalBytes, 5000);
    }
}

// ---- A home below /var ------------------------------------------------------------------

TEST_F(ScannerWalkTest, HomeBelowVarReachedThroughALinkScansAndSavesLikeAnyOther) {
    // An image-based system inside the fixture: "homes" links to var/home, the system's
    // state lies beside the home in var.
    dir.writeFile("var/home/u/code/app/package.json", "{}");
    dir.writeFile("var/home/u/code/app/node_modules/x.js", "x");
    dir.writeFile("var/lib/app/package.json", "{}");
    dir.writeFile("var/lib/app/node_modules/y.js", "y");
    // "homes" is a link into var/home inside the fixture, standing like a system-wide home link.
    dir.symlink(dir / "var/home", "homes");
    PathProfile profile = PathProfile::linuxProfile();
    // Must find exactly the one link into var: homes to var/home.
    profile.systemAliases = SystemAliases::linkedVarFolders(dir.path(), dir / "var", ::geteuid());
    ASSERT_EQ(profile.systemAliases,
              (std::vector<std::pair<std::string, std::string>>{{dir / "homes", dir / "var/home"}}));
    // The whole of var is private except var/tmp, while the home inside var must still be scanned.
    profile.privateRoot = dir / "var";
    profile.allowedPrivateRoots = {dir / "var/tmp"};

    // The home given through the link; the configuration must resolve it to the path in var.
    const auto linkedHome = dir / "homes/u";
    const auto scanConfiguration =
        ScanConfiguration::make(linkedHome, {dir.path()}, ScanScope::folders, Paths{}, Paths{}, 500000, 300,
                                1, profile, UserFolders{linkedHome, std::nullopt});
    EXPECT_EQ(scanConfiguration.home, dir / "var/home/u");
    // No notes: the home in var is scanned though var is private, and var/lib is not reported.
    const auto result = scan(scanConfiguration);
    EXPECT_EQ(result.notes, Paths{});
    const auto dependencies = ofKind(result.items, StorageKind::dependencies);
    ASSERT_EQ(dependencies.size(), 1u);
    EXPECT_TRUE(dependencies.contains(dir / "var/home/u/code/app/node_modules"));

    // Saved through the linked path, as the data folder names it, and read back.
    const auto key = ScanHistory::configurationKey(ScanScope::folders, {dir.path()}, profile);
    const auto saved = linkedHome + "/.local/share/Sorvane/";
    // Written through the linked home, then read back with the profile that knows the link.
    ScanHistory(clock, key, result).write(saved + std::string(ScanHistory::fileName));
    const auto read = ScanHistory::read(saved + std::string(ScanHistory::fileName), profile);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->items().size(), result.items.size());
    // The item shows its path in var, not the linked one.
    EXPECT_EQ(read->displayItems(profile)[0].url, dir / "var/home/u/code/app/node_modules");

    // The size history, twice: the second write replaces the first it read back.
    const auto growthFile = saved + std::string(StorageGrowthHistory::fileName);
    // Each round reads what the last wrote, records the result one hour further on and writes it
    // back.
    for (int round = 1; round <= 2; ++round) {
        auto growth = StorageGrowthHistory::read(growthFile, profile).value_or(StorageGrowthHistory{});
        ASSERT_TRUE(growth.record(result, key, clock + std::chrono::hours(round), profile));
        ASSERT_NO_THROW(growth.write(growthFile, profile));
    }
    const auto readGrowth = StorageGrowthHistory::read(growthFile, profile);
    ASSERT_TRUE(readGrowth);
    // Both rounds are kept, one snapshot each.
    ASSERT_EQ(readGrowth->snapshots.size(), 2u);
    EXPECT_TRUE(readGrowth->changes(profile).contains(dir / "var/home/u/code/app/node_modules"));
}

// ---- Budgets -----------------------------------------------------------------------------

TEST_F(ScannerWalkTest, EntryBudgetLimitsTheWalk) {
    for (int number = 0; number < 10; ++number)
        dir.writeFile("home/files/f" + std::to_string(number), "x");
    dir.writeFile("other/x", "x");
    // A budget of 0 and of 3 entries: the first entry past the budget is checked, then the walk
    // ends.
    for (const std::int64_t budget : {0, 3}) {
        const auto result = scan(configuration(ScanScope::folders, {home, dir / "other"}, 1, {}, budget));
        EXPECT_TRUE(result.coverage.limited);
        // For budget 3: three entries plus the one that passes it, 4.
        EXPECT_EQ(result.coverage.checkedEntries, budget + 1);
        // The second root is never reached.
        EXPECT_EQ(result.coverage.roots, Paths{home});
        EXPECT_EQ(result.notes, Paths{budgetNote});
        // A limited scan leaves every item incomplete.
        for (const auto& item : result.items)
            EXPECT_FALSE(item.measurement.complete) << item.url;
    }
}

// Ten thousand and one tool-named folders directly in a temporary root, listed by a
// fake directory read so the test needs neither the disk space nor the time to make them.
struct FakeListing {
    // The one folder path whose listing is faked.
    static inline std::string folder;
    // Descriptor the scan opened for that folder; -1 until then, so every other listing is read
    // for real.
    static inline int fd = -1;
    // Names handed out so far across calls, numbered from 0.
    static inline std::size_t offered = 0;
    // Number of faked lookups answered, which the candidate test compares with the limit.
    static inline std::size_t statted = 0;
    // The real status of the folder, copied for each fake name so every one looks like a folder.
    static inline struct stat folderStatus {};

    // The statics outlive a test, so each install resets them before the scan.
    static void install(sys::Table& table, const std::string& path) {
        folder = path;
        fd = -1;
        offered = 0;
        statted = 0;
        ASSERT_EQ(::stat(path.c_str(), &folderStatus), 0);
        table.openat = [](int at, const char* name, int flags, mode_t mode) {
            const int opened = ::openat(at, name, flags, mode);
            // Only a folder open of the exact path, relative to the working directory, is
            // remembered.
            if (at == AT_FDCWD && folder == name && (flags & O_DIRECTORY)) fd = opened;
            return opened;
        };
        // Fills the buffer with fake dirent64 records named codex-0, codex-1 and so on.
        table.getdents64 = [](int at, void* buffer, size_t count) -> ssize_t {
            if (at != fd) return sys::realTable().getdents64(at, buffer, count);
            auto* out = static_cast<char*>(buffer);
            std::size_t used = 0;
            // Names run from 0 through candidateLimit inclusive, one more than the limit, then
            // each call returns 0 to end the listing.
            while (offered <= Scanner::candidateLimit) {
                const auto name = "codex-" + std::to_string(offered);
                const std::size_t nameOffset = offsetof(struct dirent64, d_name);
                // Record length is the header up to the name, plus the name and its terminating
                // zero, rounded up to 8: with the name at offset 19 and "codex-0", 19 + 7 + 1 = 27
                // rounds to 32.
                const auto length = static_cast<unsigned short>((nameOffset + name.size() + 1 + 7) / 8 * 8);
                // A record that would not fit is held back for the next call, as a real listing
                // does.
                if (used + length > count) break;
                // Zeroing first leaves the name terminated and the padding empty.
                std::memset(out + used, 0, length);
                // Inode numbers start at 1, so none is zero and each name has its own.
                const auto inode = static_cast<ino64_t>(offered + 1);
                const unsigned char type = DT_DIR;
                std::memcpy(out + used + offsetof(struct dirent64, d_ino), &inode, sizeof inode);
                std::memcpy(out + used + offsetof(struct dirent64, d_reclen), &length, sizeof length);
                std::memcpy(out + used + offsetof(struct dirent64, d_type), &type, sizeof type);
                std::memcpy(out + used + nameOffset, name.data(), name.size());
                used += length;
                ++offered;
            }
            // Bytes written; 0 once every name has been given out.
            return static_cast<ssize_t>(used);
        };
        table.fstatat = [](int at, const char* name, struct stat* status, int flags) {
            // Lookups of fake names inside the faked folder never touch the disk.
            if (at == fd && std::string_view(name).starts_with("codex-")) {
                *status = folderStatus;
                ++statted;
                return 0;
            }
            return ::fstatat(at, name, status, flags);
        };
    }
};

TEST_F(ScannerWalkTest, CandidateBudgetLimitsTheWalk) {
    const auto tmp = dir.makeDir("tmp");
    test::SysCallOverride calls;
    FakeListing::install(calls.table(), tmp);
    // tmp is a temporary root, so its tool-named folders become candidates and fill the budget.
    const auto result = scan(configuration(ScanScope::folders, {tmp}, 1, {tmp}));
    EXPECT_TRUE(result.coverage.limited);
    // One entry past the limit is counted and ends the walk.
    EXPECT_EQ(result.coverage.checkedEntries, static_cast<std::int64_t>(Scanner::candidateLimit) + 1);
    // The entry over the limit is counted but not looked at.
    EXPECT_EQ(FakeListing::statted, Scanner::candidateLimit);
    // The fake folders do not exist, so their admission ends silently.
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(result.notes, Paths{budgetNote});
}

TEST_F(ScannerWalkTest, WalkDeadlineIsHalfOfTheTimeLeft) {
    for (int number = 0; number < 10; ++number)
        dir.writeFile("home/files/f" + std::to_string(number), "x");
    dir.writeFile("home/web/package.json", "{}");
    dir.makeDir("home/web/node_modules");
    const auto scanConfiguration = configuration(ScanScope::folders, {home});
    Scanner::ScanRun* running = nullptr;
    // 100 s pass once 5 entries were checked: past the walk deadline of 150 s, within the 300 s budget.
    const ScanEnvironment spending{[&] {
                                       // Reads the run's state through the pointer set after
                                       // construction; the clock jumps once 5 entries have been
                                       // checked.
                                       const bool spent =
                                           running && running->state().coverage.checkedEntries >= 5;
                                       return spent ? base + 200s : base;
                                   },
                                   [] { return fixedRunID; }};
    const ScanProgress noProgress;
    const ScanDiscovered noItems;
    Scanner::ScanRun run({.configuration = scanConfiguration,
                          .cancellation = cancellation,
                          .progress = noProgress,
                          .discovered = noItems,
                          .environment = spending});
    running = &run;
    const auto result = run.run();
    EXPECT_TRUE(result.coverage.limited);
    // The walk stops at the entry where the jump is first seen.
    EXPECT_EQ(result.coverage.checkedEntries, 5);
    EXPECT_EQ(result.notes.back(), budgetNote);
    // Passing the time budget is not a stop by the user.
    EXPECT_FALSE(result.cancelled);
    // The time budget itself is not spent: what the walk found is still admitted.
    for (const auto& item : result.items)
        EXPECT_FALSE(item.kind == StorageKind::review && item.measurement.complete) << item.url;
}

TEST_F(ScannerWalkTest, SpentTimeBudgetEndsTheWalkAndAdmitsNothing) {
    dir.writeFile("home/web/package.json", "{}");
    dir.makeDir("home/web/node_modules");
    dir.writeFile("home/files/a", "x");
    // Counts clock readings: the first one is the scan's start time.
    int calls = 0;
    // The scan starts at base; every later reading is past the 300 s budget.
    environment.now = [&] { return calls++ == 0 ? base : base + 301s; };
    const auto result = scan(configuration(ScanScope::folders, {home}));
    EXPECT_TRUE(result.coverage.limited);
    // The first check after the start already passes the budget, so no root is walked or listed.
    EXPECT_EQ(result.coverage.checkedEntries, 0);
    EXPECT_TRUE(result.coverage.roots.empty());
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(result.notes, Paths{budgetNote});
}

TEST_F(ScannerWalkTest, StopEndsTheWalkAndKeepsTheBucketsSoFar) {
    dir.writeFile("home/top.bin", std::string(5000, 't'));
    dir.writeFile("home/files/a", std::string(5000, 'a'));
    dir.writeFile("home/web/package.json", "{}");
    dir.makeDir("home/web/node_modules");
    // Cancels on the first discovery progress message, which comes after one entry.
    onProgress = [this](const std::string& message) {
        if (message.starts_with("Discovering")) cancellation.cancel();
    };
    // The second root is never reached after the stop.
    const auto result = scan(configuration(ScanScope::folders, {home, dir.makeDir("second")}));
    EXPECT_EQ(progress, Paths{"Discovering storage… 1 entry checked"});
    EXPECT_EQ(result.coverage.checkedEntries, 1);
    // A stop is not a budget limit, so the scan is cancelled but not limited and adds no note.
    EXPECT_FALSE(result.coverage.limited);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.coverage.roots, Paths{home});
    EXPECT_TRUE(result.notes.empty());
    // Recognised folders found before the stop are not admitted; the buckets of ordinary files
    // stay, marked incomplete.
    for (const auto& item : result.items) {
        EXPECT_EQ(item.kind, StorageKind::review);
        EXPECT_FALSE(item.measurement.complete);
    }
}

// ---- Links and folders that cannot be read --------------------------------------------------

TEST_F(ScannerWalkTest, SymbolicLinkLoopsAreNotFollowed) {
    dir.writeFile("home/files/a", "a");
    // A link back up to home, followed it would be a loop.
    dir.symlink(home, "home/files/up");
    dir.symlink(home + "/files/loop2", "home/files/loop1");
    dir.symlink(home + "/files/loop1", "home/files/loop2");
    // The project marker is itself a link into the loop.
    dir.symlink(home + "/files/loop1", "home/web/package.json");
    dir.makeDir("home/web/node_modules");
    const auto result = scan(configuration(ScanScope::folders, {home}));
    EXPECT_TRUE(result.notes.empty());
    // files, a, up, loop1, loop2, web, package.json and node_modules: 8 entries; the links are
    // counted but not followed.
    EXPECT_EQ(result.coverage.checkedEntries, 8);
    const auto items = byPath(result.items);
    // A looping marker counts as no marker; links are never summed.
    EXPECT_EQ(items.size(), 1u);
    // Only the real file counts; the three links in files are not summed.
    EXPECT_EQ(items.at(home + "/files").measurement.files, 1);
}

// One injected failure: its test name, a function that installs syscall overrides, and the single
// note it must cause.
struct FailureCase {
    const char* name;
    void (*inject)(sys::Table&);
    std::string note; // "~" stands for the home folder
};

// Lets gtest print a case by its name rather than its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class WalkFailureTest : public ScannerWalkTest, public ::testing::WithParamInterface<FailureCase> {};

// Exact match against the name passed to the call, which during the walk is the entry's name
// relative to its folder.
bool named(const char* name, const char* wanted) {
    return std::strcmp(name, wanted) == 0;
}

TEST_P(WalkFailureTest, FailuresBecomeNotesAndTheWalkGoesOn) {
    const auto& c = GetParam();
    // secret holds a subfolder and a file, so the failure hides both.
    dir.writeFile("home/secret/inner/file", std::string(3000, 's'));
    dir.writeFile("home/secret/other", "o");
    dir.writeFile("home/open/file", "f");
    dir.writeFile("home/web/package.json", "{}");
    dir.makeDir("home/web/node_modules");
    test::SysCallOverride calls;
    // Installs this case's overrides before scanning.
    c.inject(calls.table());
    const auto result = scan(configuration(ScanScope::folders, {home}));
    auto note = c.note;
    // Swaps the marker for the fixture's home path to get the full expected note.
    note.replace(note.find('~'), 1, home);
    EXPECT_EQ(result.notes, Paths{note});
    // The failure skips exactly the one location.
    EXPECT_EQ(result.coverage.skippedLocations, 1);
    EXPECT_FALSE(result.coverage.limited);
    const auto items = byPath(result.items);
    // The walk goes on past the failure: the dependencies folder is still found.
    EXPECT_TRUE(items.contains(home + "/web/node_modules"));
    ASSERT_TRUE(items.contains(home + "/open"));
    // The note makes even this unaffected review item incomplete.
    EXPECT_FALSE(items.at(home + "/open").measurement.complete);
}

INSTANTIATE_TEST_SUITE_P(
    Injected, WalkFailureTest,
    ::testing::Values(FailureCase{"unreadable folder",
                                  [](sys::Table& table) {
                                      // Every open of "secret" fails as if access were denied.
                                      table.openat = [](int fd, const char* name, int flags, mode_t mode) {
                                          if (named(name, "secret")) {
                                              errno = EACCES;
                                              return -1;
                                          }
                                          return ::openat(fd, name, flags, mode);
                                      };
                                  },
                                  "Cannot inspect ~/secret: Permission denied"},
                      FailureCase{"listing fails halfway",
                                  [](sys::Table& table) {
                                      // Remembers the descriptor opened for "secret" so only that
                                      // listing fails.
                                      static int secret = -1;
                                      table.openat = [](int fd, const char* name, int flags, mode_t mode) {
                                          const int opened = ::openat(fd, name, flags, mode);
                                          if (named(name, "secret")) secret = opened;
                                          return opened;
                                      };
                                      table.getdents64 = [](int fd, void* buffer, size_t count) -> ssize_t {
                                          if (fd == secret) {
                                              // Reset after one failure, so the listing fails only
                                              // once.
                                              secret = -1;
                                              errno = EIO;
                                              return -1;
                                          }
                                          return sys::realTable().getdents64(fd, buffer, count);
                                      };
                                  },
                                  "Cannot inspect ~/secret: Input/output error"},
                      FailureCase{"interrupted calls are repeated, status that cannot be read",
                                  [](sys::Table& table) {
                                      // Odd calls fail as interrupted and even ones read for real,
                                      // so the walk must repeat an interrupted read without a
                                      // note.
                                      table.getdents64 = [](int fd, void* buffer, size_t count) -> ssize_t {
                                          static int interruptions = 0;
                                          if (++interruptions % 2 == 1) {
                                              errno = EINTR;
                                              return -1;
                                          }
                                          return sys::realTable().getdents64(fd, buffer, count);
                                      };
                                      // Looking up the status of "secret" fails, which must give a
                                      // "Metadata unavailable" note.
                                      table.fstatat = [](int fd, const char* name, struct stat* status,
                                                         int flags) {
                                          if (named(name, "secret")) {
                                              errno = EIO;
                                              return -1;
                                          }
                                          return ::fstatat(fd, name, status, flags);
                                      };
                                  },
                                  "Metadata unavailable: ~/secret"}),
    [](const auto& testInfo) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'.
        std::string name = testInfo.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '_');
        return name;
    });

TEST_F(ScannerWalkTest, UnreadableFolderOnDisk) {
    // A superuser reads any folder, so the permission failure would not occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    dir.writeFile("home/secret/file", "s");
    dir.writeFile("home/open/file", "f");
    // Mode 0 leaves the folder unreadable on disk without any injected failure.
    ASSERT_EQ(::chmod((home + "/secret").c_str(), 0), 0);
    const auto result = scan(configuration(ScanScope::folders, {home}));
    EXPECT_EQ(result.notes, Paths{"Cannot inspect " + home + "/secret: Permission denied"});
    // The readable folder beside it is still reported.
    EXPECT_TRUE(byPath(result.items).contains(home + "/open"));
}

TEST_F(ScannerWalkTest, RootThatCannotBeOpenedIsListedWithItsNote) {
    dir.writeFile("home/file", "f");
    test::SysCallOverride calls;
    // Static so the captureless override can read it; set to home before the scan.
    static std::string refused;
    refused = home;
    calls.table().openat = [](int fd, const char* name, int flags, mode_t mode) {
        // Only opens without O_PATH are refused, so the root can still be found while its listing
        // cannot be opened.
        if (refused == name && (flags & O_PATH) == 0) {
            errno = EACCES;
            return -1;
        }
        return ::openat(fd, name, flags, mode);
    };
    const auto result = scan(configuration(ScanScope::folders, {home}));
    EXPECT_EQ(result.notes, Paths{"Could not open " + home});
    // The root still appears among those walked, with its note and no items.
    EXPECT_EQ(result.coverage.roots, Paths{home});
    EXPECT_TRUE(result.items.empty());
}

} // namespace
} // namespace sorvane
