// The location rules, one section each in the header's order: within,
// protectedSystemPath, excluded, projectContext, classify, workspaceGroup,
// recognized.

#include "Core/scan/ScannerRules.h"
#include "support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>

namespace sorvane {
namespace {

using test::TempDir;
using Paths = std::vector<std::string>;

// Both profiles are held as references so that every test can run the macOS and Linux rule sets on
// any host, whatever PathProfile::host() returns. ExcludedTest also compares these addresses to
// pick the expected column.
const PathProfile& mac = PathProfile::macOSProfile();
const PathProfile& linux = PathProfile::linuxProfile();

// Builds a folders-scope configuration with fixed limits. The user folders point at "/nobody", a
// path no case uses, so rules tied to user folders stay out of the way unless a test passes its
// own UserFolders. The profile defaults to the host's and the temporary roots default to none.
ScanConfiguration foldersConfiguration(std::string_view home, const Paths& roots,
                                       const PathProfile& profile = PathProfile::host(),
                                       const std::optional<Paths>& temporary = std::nullopt) {
    return ScanConfiguration::make(home, roots, ScanScope::folders, std::nullopt, temporary, 500000, 300,
                                   500000000, profile, UserFolders{"/nobody", std::nullopt});
}

// Only a "~" at index 0 is replaced. For example, "~/Library" with home "/Users/a" becomes
// "/Users/a/Library". A "~" elsewhere, as in "com~apple~CloudDocs", is left alone, and a path
// without a leading "~" comes back unchanged.
std::string replacingHome(std::string path, std::string_view home) {
    if (path.starts_with("~")) path.replace(0, 1, home);
    return path;
}

// ---- within -------------------------------------------------------------------

TEST(Within, FollowsComponentBoundaries) {
    // The root folder contains every absolute path, including itself.
    EXPECT_TRUE(Scanner::within("/anything/at/all", "/"));
    EXPECT_TRUE(Scanner::within("/", "/"));
    EXPECT_TRUE(Scanner::within("/a/b", "/a/b"));
    EXPECT_TRUE(Scanner::within("/a/b", "/a"));
    // A plain string-prefix match would accept "/a/bc" under "/a/b". These lines require the match
    // to end on a "/" or at the end of the path.
    EXPECT_FALSE(Scanner::within("/a/bc", "/a/b"));
    // Containment is one-way: an ancestor is not within its own descendant.
    EXPECT_FALSE(Scanner::within("/a", "/a/b"));
}

// ---- protectedSystemPath ----------------------------------------------------------

struct ProtectedCase {
    const char* path;
    // Expected result of protectedSystemPath under the macOS profile.
    bool macOS;
    // Expected result under the Linux profile, checked on the same path.
    bool linux;
};

// Lets gtest print a failing parameter as its path rather than as raw bytes.
void PrintTo(const ProtectedCase& c, std::ostream* out) {
    *out << c.path;
}

class ProtectedSystemPathTest : public ::testing::TestWithParam<ProtectedCase> {};

// Each path is checked against both profiles, and the streamed tag shows which profile's
// expectation failed.
TEST_P(ProtectedSystemPathTest, UnderEitherProfile) {
    const auto& c = GetParam();
    EXPECT_EQ(Scanner::protectedSystemPath(c.path, mac), c.macOS) << "macOS";
    EXPECT_EQ(Scanner::protectedSystemPath(c.path, linux), c.linux) << "Linux";
}

// Several pairs pin exact component matching. "/usr/lib" is protected but "/usr/libexec" is not,
// and the same goes for "/snap/core" against "/snapshots". "/run/media/a/Disk" is open while
// "/run/mediax" is protected. "/private/etc/./hosts/" and the two ".." paths show that paths are
// normalized before matching: "/usr/bin/../../Users/a" lands on open "/Users/a", while
// "/Users/../System/x" lands on protected "/System". "/" itself is never protected.
INSTANTIATE_TEST_SUITE_P(
    Paths, ProtectedSystemPathTest,
    ::testing::Values(
        ProtectedCase{"/System", true, true}, ProtectedCase{"/Applications/X.app", true, true},
        ProtectedCase{"/usr/bin/env", true, true}, ProtectedCase{"/usr/lib", true, true},
        ProtectedCase{"/usr/libexec", false, false}, ProtectedCase{"/etc/hosts", true, true},
        // Tested under the alias name on macOS; Linux has no /private.
        ProtectedCase{"/private/etc/hosts", true, false}, ProtectedCase{"/private/etc/./hosts/", true, false},
        ProtectedCase{"/private/var/db", false, false}, ProtectedCase{"/usr/local/bin", false, false},
        ProtectedCase{"/Users", false, false}, ProtectedCase{"/home", false, false},
        ProtectedCase{"/binary", false, false}, ProtectedCase{"/usr/bin/../../Users/a", false, false},
        ProtectedCase{"/Users/../System/x", true, true}, ProtectedCase{"/proc/1/root", false, true},
        ProtectedCase{"/sys", false, true}, ProtectedCase{"/run/user/1000", false, true},
        ProtectedCase{"/boot/efi", false, true}, ProtectedCase{"/dev/null", true, true},
        ProtectedCase{"/lib", false, true}, ProtectedCase{"/lib64/ld-linux.so", false, true},
        ProtectedCase{"/libx32", false, true}, ProtectedCase{"/usr/sbin/sshd", false, true},
        ProtectedCase{"/lost+found", false, true}, ProtectedCase{"/snap/core", false, true},
        ProtectedCase{"/snapshots", false, false},
        // Users' volumes below /run are mount points, not system folders.
        ProtectedCase{"/run/media/a/Disk", false, false}, ProtectedCase{"/run/mediax", false, true},
        ProtectedCase{"/var/lib", false, false}, ProtectedCase{"/", false, false}));

// ---- excluded ---------------------------------------------------------------------

struct ExcludedCase {
    // Becomes the gtest case name through the name generator at the end of the instantiation.
    const char* name;
    const char* path; // "~" is the home folder
    // Chosen scan roots passed into the configuration. An empty list means nothing was chosen,
    // which tests the rule alone.
    Paths roots;
    bool macOS;
    bool linux;
};

// Prints both name and path, so a failure shows which input broke.
void PrintTo(const ExcludedCase& c, std::ostream* out) {
    *out << c.name << " " << c.path;
}

class ExcludedTest : public ::testing::TestWithParam<ExcludedCase> {};

// The same path and roots are checked under both profiles with one fixed home. This shows that the
// home-relative rules follow the configuration's home rather than each platform's usual home
// layout.
TEST_P(ExcludedTest, UnderEitherProfile) {
    const auto& c = GetParam();
    const std::string home = "/Users/a";
    // Iterating over addresses lets the comparison with &mac choose the expected column and the
    // failure tag for each profile.
    for (const auto* profile : {&mac, &linux}) {
        // The configuration is rebuilt for each profile because the profile is passed into
        // ScanConfiguration::make.
        const auto configuration = foldersConfiguration(home, c.roots, *profile);
        EXPECT_EQ(Scanner::excluded(replacingHome(c.path, home), configuration),
                  profile == &mac ? c.macOS : c.linux)
            << (profile == &mac ? "macOS" : "Linux");
    }
}

// The groups follow the rule order named in their headings. Chosen roots only help for other
// volumes: "volumesItself" and "mountAreaAsChosenRoot" show that the mount area itself stays
// excluded on macOS, while "chosenVolume" opens a root below it. gtest requires every generated
// name to be unique and made of letters, digits or underscores, so new cases need such names.
INSTANTIATE_TEST_SUITE_P(
    Tests, ExcludedTest,
    ::testing::Values(
        // 1. protected system folders, even inside a chosen root
        ExcludedCase{"protected", "/System/Library/x", {}, true, true},
        ExcludedCase{"protectedInsideChosenRoot", "/usr/bin/x", {"/usr/bin"}, true, true},
        ExcludedCase{"protectedKernelView", "/proc/self", {}, false, true},
        ExcludedCase{"protectedRuntime", "/run/user/1000", {}, false, true},
        // 2. emulator and virtual-machine storage
        ExcludedCase{"managedAndroid", "~/.android/avd/Pixel.avd", {}, true, true},
        ExcludedCase{"managedDocker", "~/Library/Containers/com.docker.docker/Data/vms/0", {}, true, false},
        ExcludedCase{"managedDockerHere", "~/.docker/desktop/vms/0", {}, false, true},
        ExcludedCase{"notManaged", "~/.android/avdx", {}, false, false},
        // 3. other volumes, unless a chosen root below the mount area holds the path
        ExcludedCase{"volumesItself", "/Volumes", {"/Volumes/Data"}, true, false},
        ExcludedCase{"otherVolume", "/Volumes/Data/x", {}, true, false},
        ExcludedCase{"chosenVolume", "/Volumes/Data/x", {"/Volumes/Data"}, false, false},
        ExcludedCase{"anotherVolumeThanChosen", "/Volumes/Other/x", {"/Volumes/Data"}, true, false},
        ExcludedCase{"mountAreaAsChosenRoot", "/Volumes/x", {"/Volumes"}, true, false},
        ExcludedCase{"media", "/media/a/usb/x", {}, false, true},
        ExcludedCase{"chosenMedia", "/media/a/usb/x", {"/media/a/usb"}, false, false},
        ExcludedCase{"mnt", "/mnt", {}, false, true},
        ExcludedCase{"runMedia", "/run/media/a/Disk/x", {}, false, true},
        ExcludedCase{"chosenRunMedia", "/run/media/a/Disk/x", {"/run/media/a/Disk"}, false, false},
        // 4. system plumbing
        ExcludedCase{"network", "/Network/Servers", {}, true, true},
        ExcludedCase{"cores", "/cores", {}, true, true},
        ExcludedCase{"systemVolumes", "/System/Volumes/Data", {}, true, true},
        ExcludedCase{"notNetwork", "/Networking", {}, false, false},
        // 5. private system state outside the allowed folders and their ancestors
        ExcludedCase{"privateFolders", "/private/var/folders/ab", {}, false, false},
        ExcludedCase{"privateVarAncestor", "/private/var", {}, false, false},
        ExcludedCase{"privateItself", "/private", {}, false, false},
        ExcludedCase{"privateTmp", "/private/tmp/x", {}, false, false},
        ExcludedCase{"privateDb", "/private/var/db", {}, true, false},
        ExcludedCase{"privateTmpSibling", "/private/tmpx", {}, true, false},
        ExcludedCase{"varTmp", "/var/tmp/x", {}, false, false},
        ExcludedCase{"varItself", "/var", {}, false, false},
        ExcludedCase{"varLib", "/var/lib/docker", {}, false, true},
        ExcludedCase{"varCache", "/var/cache", {}, false, true},
        ExcludedCase{"varTmpSibling", "/var/tmpx", {}, false, true},
        ExcludedCase{"variable", "/variable", {}, false, false},
        // 6. /usr except what begins with /usr/local
        ExcludedCase{"usrShare", "/usr/share", {}, true, true},
        ExcludedCase{"usrLocalLib", "/usr/local/lib", {}, false, false},
        ExcludedCase{"usrLocalWithoutSlash", "/usr/localized", {}, false, false},
        ExcludedCase{"usrItself", "/usr", {}, false, false},
        // 7. the system Library, not its subfolders
        ExcludedCase{"systemLibrary", "/Library", {}, true, true},
        ExcludedCase{"systemCaches", "/Library/Caches", {}, false, false},
        // 8. folder names never entered
        ExcludedCase{"gitFolder", "/Users/b/proj/.git", {}, true, true},
        ExcludedCase{"trash", "/srv/.Trash", {}, true, true},
        ExcludedCase{"spotlight", "/srv/.Spotlight-V100", {}, true, true},
        ExcludedCase{"fsevents", "/srv/.fseventsd", {}, true, true},
        ExcludedCase{"revisions", "/srv/.DocumentRevisions-V100", {}, true, true},
        ExcludedCase{"gitPrefix", "/srv/.github", {}, false, false},
        ExcludedCase{"homeTrash", "~/.local/share/Trash", {}, false, true},
        ExcludedCase{"anotherHomesTrash", "/home/b/.local/share/Trash", {}, false, true},
        ExcludedCase{"trashTrailWholeNames", "/srv/x.local/share/Trash", {}, false, false},
        ExcludedCase{"trashTrailAtTheEnd", "/srv/.local/share/Trashes", {}, false, false},
        // 9. every folder named Library but /usr/local/Library
        ExcludedCase{"homeLibrary", "~/Library", {}, true, true},
        ExcludedCase{"appLibrary", "/opt/X/Library", {}, true, true},
        ExcludedCase{"usrLocalLibrary", "/usr/local/Library", {}, false, false},
        ExcludedCase{"lowercaseLibrary", "/srv/library", {}, false, false},
        // 10, 11. cloud storage below the home folder
        ExcludedCase{"mobileDocuments", "~/Library/Mobile Documents/com~apple~CloudDocs", {}, true, true},
        ExcludedCase{"cloudStorage", "~/Library/CloudStorage/x", {}, true, true},
        ExcludedCase{"cloudStorageOfAnotherHome", "/Users/b/Library/CloudStorage/x", {}, false, false},
        ExcludedCase{"ordinaryFolder", "~/Code/app", {}, false, false},
        // Each test decides on its own: passing an earlier one does not spare a later one.
        ExcludedCase{"gitInsideChosenVolume", "/Volumes/Data/proj/.git", {"/Volumes/Data"}, true, true},
        ExcludedCase{"libraryInsideChosenVolume", "/Volumes/Data/Library", {"/Volumes/Data"}, true, true},
        ExcludedCase{"libraryInsideAllowedPrivate", "/private/var/folders/x/Library", {}, true, true},
        ExcludedCase{"trashInsideVarTmp", "/var/tmp/.Trash", {}, true, true}),
    [](const auto& param) { return std::string(param.param.name); });

// A home of "/" must not produce a doubled slash. The cloud and emulator paths directly under "/"
// are still caught, while "/.android" alone and "/Library/Caches" stay open, just as with an
// ordinary home.
TEST(Excluded, HomeAtTheRoot) {
    const auto configuration = foldersConfiguration("/", {});
    EXPECT_TRUE(Scanner::excluded("/Library/CloudStorage/x", configuration));
    EXPECT_TRUE(Scanner::excluded("/.android/avd", configuration));
    EXPECT_FALSE(Scanner::excluded("/.android", configuration));
    EXPECT_FALSE(Scanner::excluded("/Library/Caches", configuration));
}

// With a home under /var on the Linux profile, the home's ancestors, the home itself, its subtree
// and /var/tmp stay open. Its siblings are excluded, including "/var/home/ab", which shares the
// string prefix but not the component. The trash rule still applies inside the home.
TEST(Excluded, HomeBelowVarIsWalkedAndNothingElseThere) {
    const auto configuration = foldersConfiguration("/var/home/a", {}, linux);
    for (const char* path : {"/var", "/var/home", "/var/home/a", "/var/home/a/src", "/var/tmp/x"})
        EXPECT_FALSE(Scanner::excluded(path, configuration)) << path;
    for (const char* path : {"/var/home/b", "/var/home/ab", "/var/lib", "/var/home/a/.local/share/Trash"})
        EXPECT_TRUE(Scanner::excluded(path, configuration)) << path;
    // A home at the root opens nothing there; the designed profile allows no home below /private.
    EXPECT_TRUE(Scanner::excluded("/var/lib", foldersConfiguration("/", {}, linux)));
    // On macOS a home below /private/var/db does not reopen that folder, so the path stays
    // excluded even though it is the home itself.
    EXPECT_TRUE(Scanner::excluded("/private/var/db/a", foldersConfiguration("/private/var/db/a", {}, mac)));
}

// The fourth UserFolders entry, "/data/a", anchors the trash rule. Its "Trash" child and
// everything below it are excluded. "Trashes" fails the whole-name match, and the same name under
// another user's folder stays open.
TEST(Excluded, TheUsersTrashWhereTheirDataFolderLies) {
    const auto configuration =
        ScanConfiguration::make("/home/a", {}, ScanScope::mac, std::nullopt, std::nullopt, 1, 1, 1, linux,
                                UserFolders{"/home/a", std::nullopt, std::nullopt, "/data/a"});
    EXPECT_TRUE(Scanner::excluded("/data/a/Trash", configuration));
    EXPECT_TRUE(Scanner::excluded("/data/a/Trash/files", configuration));
    EXPECT_FALSE(Scanner::excluded("/data/a/Trashes", configuration));
    EXPECT_FALSE(Scanner::excluded("/data/b/Trash", configuration));
}

// ---- projectContext ---------------------------------------------------------------

struct ContextCase {
    const char* name;
    // Builds the fixture's files and folders after the checked folder exists, so markers can sit
    // beside it or above it.
    std::function<void(const TempDir&)> setUp;
    // Relative to the fixture. The test appends it to the fixture path before calling
    // projectContext.
    const char* folder;
    bool expected;
};

void PrintTo(const ContextCase& c, std::ostream* out) {
    *out << c.name;
}

class ProjectContextTest : public ::testing::TestWithParam<ContextCase> {};

// The folder is made before setUp runs, so setUp can put files beside it or replace nothing by
// accident. projectContext then climbs from the absolute folder path.
TEST_P(ProjectContextTest, MarkersAndXcodeProjectsUpToThreeLevelsUp) {
    const auto& c = GetParam();
    TempDir dir;
    dir.makeDir(c.folder);
    c.setUp(dir);
    EXPECT_EQ(Scanner::projectContext(dir / c.folder), c.expected);
}

// Returns a setUp that writes `size` bytes of '{' at `path`. The default two-byte content "{{" is
// not valid JSON, yet the packageJson case expects true, so markers are not parsed. The literal
// `path` has static storage, so copying the pointer into the returned lambda is enough.
const auto marker = [](const char* path, std::size_t size = 2) {
    return [=](const TempDir& dir) { dir.writeFile(path, std::string(size, '{')); };
};

// "threeLevelsUp" finds a marker in p from p/a/b/c, and "fourLevelsUp" does not from p/a/b/c/d.
// This fixes how far the climb goes. The size pair pins the limit: 1048576 bytes is accepted and
// 1048577 is refused. A marker must be a regular file, not a folder or a link. A project bundle
// must be a real folder with a non-empty name before its exact extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectContextTest,
    ::testing::Values(
        ContextCase{"nothing", [](const TempDir&) {}, "p/a", false},
        ContextCase{"packageJson", marker("p/package.json"), "p", true},
        ContextCase{"packageSwift", marker("p/Package.swift"), "p", true},
        ContextCase{"cargoToml", marker("p/Cargo.toml"), "p", true},
        ContextCase{"cmakeLists", marker("p/CMakeLists.txt"), "p", true},
        ContextCase{"pyproject", marker("p/pyproject.toml"), "p", true},
        ContextCase{"threeLevelsUp", marker("p/Cargo.toml"), "p/a/b/c", true},
        ContextCase{"fourLevelsUp", marker("p/Cargo.toml"), "p/a/b/c/d", false},
        ContextCase{"markerAtTheLimit", marker("p/package.json", 1048576), "p", true},
        ContextCase{"markerOverTheLimit", marker("p/package.json", 1048577), "p", false},
        ContextCase{"markerIsAFolder", [](const TempDir& dir) { dir.makeDir("p/package.json"); }, "p", false},
        ContextCase{"markerIsASymlink",
                    [](const TempDir& dir) {
                        // The real file lives in a separate folder, so the only entry named
                        // package.json inside p is the link.
                        dir.writeFile("elsewhere/package.json", "{}");
                        dir.symlink(dir / "elsewhere/package.json", "p/package.json");
                    },
                    "p", false},
        ContextCase{"xcodeProject", [](const TempDir& dir) { dir.makeDir("p/App.xcodeproj"); }, "p", true},
        ContextCase{"xcodeWorkspaceAbove", [](const TempDir& dir) { dir.makeDir("p/App.xcworkspace"); },
                    "p/a", true},
        ContextCase{"xcodeProjectSymlink",
                    [](const TempDir& dir) {
                        // The real bundle lives outside p, so p holds only a link to it.
                        dir.makeDir("elsewhere/App.xcodeproj");
                        dir.symlink(dir / "elsewhere/App.xcodeproj", "p/App.xcodeproj");
                    },
                    "p", false},
        ContextCase{"xcodeProjectFile", marker("p/App.xcodeproj"), "p", false},
        ContextCase{"otherExtension", [](const TempDir& dir) { dir.makeDir("p/App.xcodeprojx"); }, "p",
                    false},
        ContextCase{"extensionOnlyIsHiddenName", [](const TempDir& dir) { dir.makeDir("p/.xcodeproj"); }, "p",
                    false}),
    [](const auto& param) { return std::string(param.param.name); });

// These calls run on the real filesystem. Climbing from "/proc" must stop at "/" instead of
// looping, and "/" itself has no parent to climb to. Both depend on the host having no marker at
// those places.
TEST(ProjectContext, ClimbStopsAtTheRoot) {
    EXPECT_FALSE(Scanner::projectContext("/proc"));
    EXPECT_FALSE(Scanner::projectContext("/"));
}

// ---- classify -----------------------------------------------------------------------

constexpr std::string_view dependenciesExplanation =
    "Installed JavaScript packages. Reinstalling needs network access and any private-registry credentials. "
    "Unrecorded local edits will be lost.";
// The expected texts are matched exactly, so any wording change in classify's rows has to be
// copied here.
constexpr std::string_view outputExplanation =
    "Project-associated output folder. It may also contain tracked files, local configuration or retained "
    "test "
    "evidence. Review Git and active-use evidence before making any plan.";
constexpr std::string_view outputRebuild = "Inspect the owning project's documented build or test command; "
                                           "retained evidence may have no replacement";

// Every dependencies row shares the explanation and differs only in its rebuild command.
Scanner::Classification dependencies(std::string_view rebuild) {
    return {StorageKind::dependencies, dependenciesExplanation, rebuild};
}
// Shared by every generic output name: build, dist, results, DerivedData and native-derived.
const Scanner::Classification projectOutput{StorageKind::builds, outputExplanation, outputRebuild};
const Scanner::Classification swiftBuild{
    StorageKind::builds,
    "Swift build products and dependency checkouts. Save any local checkout edits before cleaning.",
    "swift build"};
// Expected only when a target folder sits beside a Cargo.toml.
const Scanner::Classification cargoBuild{
    StorageKind::builds, "Rust compiler output. Recreated by your next Cargo build.", "cargo build"};
// Shared by every framework output folder, all of which need a package.json beside them.
const Scanner::Classification webOutput{
    StorageKind::builds,
    "Generated web-framework output or task cache. Stop the development server before cleaning.",
    "Run your project's build or dev command"};

struct ClassifyCase {
    const char* name;
    Paths files; // created in the fixture; a trailing "/" makes a folder
    const char* folder;
    // std::nullopt means classify must not recognize the folder at all.
    std::optional<Scanner::Classification> expected;
};

void PrintTo(const ClassifyCase& c, std::ostream* out) {
    *out << c.name;
}

class ClassifyTest : public ::testing::TestWithParam<ClassifyCase> {};

// Files are created before the checked folder, so lock files and markers already exist when
// classify looks at the folder's parent.
TEST_P(ClassifyTest, FirstMatchingRow) {
    const auto& c = GetParam();
    TempDir dir;
    for (const auto& file : c.files) {
        if (file.ends_with('/'))
            dir.makeDir(file);
        else
            dir.writeFile(file, "{}");
    }
    dir.makeDir(c.folder);
    // Compares whole optionals, so kind, explanation and rebuild must all match.
    EXPECT_EQ(Scanner::classify(dir / c.folder), c.expected);
}

// The lock files are ranked. "pnpmFirst" shows pnpm-lock.yaml beating yarn.lock, and "yarn" shows
// yarn.lock beating package-lock.json; with no lock file the command falls back to "npm install".
// A lock file only has to exist, so a folder counts. Output names need project context from the
// parent: the marker in p is three levels above the parent p/a/b/c, but four above p/a/b/c/d.
// "projectOutputBeforeSwift" shows that row order decides, since "build" beside Package.swift gets
// the generic output row. Names are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClassifyTest,
    ::testing::Values(
        ClassifyCase{"npmInstall", {"p/package.json"}, "p/node_modules", dependencies("npm install")},
        ClassifyCase{
            "npmCi", {"p/package.json", "p/package-lock.json"}, "p/node_modules", dependencies("npm ci")},
        ClassifyCase{"yarn",
                     {"p/package.json", "p/yarn.lock", "p/package-lock.json"},
                     "p/node_modules",
                     dependencies("yarn install")},
        ClassifyCase{"pnpmFirst",
                     {"p/package.json", "p/yarn.lock", "p/pnpm-lock.yaml"},
                     "p/node_modules",
                     dependencies("pnpm install --frozen-lockfile")},
        ClassifyCase{"lockfileAsFolderCounts",
                     {"p/package.json", "p/yarn.lock/"},
                     "p/node_modules",
                     dependencies("yarn install")},
        ClassifyCase{"nodeModulesWithoutPackageJson", {"p/yarn.lock"}, "p/node_modules", std::nullopt},
        ClassifyCase{"nodeModulesCaseMatters", {"p/package.json"}, "p/Node_Modules", std::nullopt},
        ClassifyCase{"buildBesideMarker", {"p/package.json"}, "p/build", projectOutput},
        ClassifyCase{"distThreeAboveParent", {"p/Cargo.toml"}, "p/a/b/c/dist", projectOutput},
        ClassifyCase{"resultsFourAboveParent", {"p/Cargo.toml"}, "p/a/b/c/d/results", std::nullopt},
        ClassifyCase{"derivedDataBesideXcodeProject", {"p/App.xcodeproj/"}, "p/DerivedData", projectOutput},
        ClassifyCase{"nativeDerived", {"p/pyproject.toml"}, "p/native-derived", projectOutput},
        ClassifyCase{"buildWithoutProject", {}, "p/build", std::nullopt},
        ClassifyCase{"buildCaseMatters", {"p/package.json"}, "p/Build", std::nullopt},
        ClassifyCase{"swiftBuild", {"p/Package.swift"}, "p/.build", swiftBuild},
        ClassifyCase{"projectOutputBeforeSwift", {"p/Package.swift"}, "p/build", projectOutput},
        ClassifyCase{"cargoTarget", {"p/Cargo.toml"}, "p/target", cargoBuild},
        ClassifyCase{"targetWithoutCargo", {"p/package.json"}, "p/target", std::nullopt},
        ClassifyCase{"next", {"p/package.json"}, "p/.next", webOutput},
        ClassifyCase{"nuxt", {"p/package.json"}, "p/.nuxt", webOutput},
        ClassifyCase{"svelteKit", {"p/package.json"}, "p/.svelte-kit", webOutput},
        ClassifyCase{"turbo", {"p/package.json"}, "p/.turbo", webOutput},
        ClassifyCase{"parcelCache", {"p/package.json"}, "p/.parcel-cache", webOutput},
        ClassifyCase{"webOutputWithoutPackageJson", {"p/Cargo.toml"}, "p/.next", std::nullopt},
        ClassifyCase{"ordinaryName", {"p/package.json"}, "p/src", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// A 1048577-byte package.json fails the size limit, so the project-context check behind "build"
// fails. The node_modules and .next rows only ask whether the file exists, so they still match.
TEST(Classify, MarkerOverTheLimitCountsOnlyWhereExistenceIsAsked) {
    TempDir dir;
    dir.writeFile("p/package.json", std::string(1048577, ' '));
    dir.makeDir("p/build");
    dir.makeDir("p/node_modules");
    dir.makeDir("p/.next");
    EXPECT_EQ(Scanner::classify(dir / "p/build"), std::nullopt);
    EXPECT_EQ(Scanner::classify(dir / "p/node_modules"), dependencies("npm install"));
    EXPECT_EQ(Scanner::classify(dir / "p/.next"), webOutput);
}

// In the existence checks, a link to a real file counts and a dangling link does not.
// projectContext behaves differently: it refuses a symlinked marker outright.
TEST(Classify, ExistenceFollowsSymbolicLinks) {
    TempDir dir;
    dir.writeFile("shared/package.json", "{}");
    dir.symlink(dir / "shared/package.json", "p/package.json");
    dir.symlink(dir / "missing", "q/package.json");
    dir.makeDir("p/node_modules");
    dir.makeDir("q/node_modules");
    EXPECT_EQ(Scanner::classify(dir / "p/node_modules"), dependencies("npm install"));
    EXPECT_EQ(Scanner::classify(dir / "q/node_modules"), std::nullopt);
}

// ---- workspaceGroup -------------------------------------------------------------

struct WorkspaceCase {
    const char* name;
    const char* folder; // relative to the fixture: "home/…" or "tmp/…"
    const char* git;    // "dir", "worktree", "text", "large", "link" or "" for none
    // The group name workspaceGroup must return, or std::nullopt when the folder belongs to no
    // group.
    std::optional<std::string> expected;
};

void PrintTo(const WorkspaceCase& c, std::ostream* out) {
    *out << c.name;
}

// Shapes the folder's .git entry. An empty kind matches no branch and leaves no .git. "large"
// writes a pointer line followed by 65536 more characters, which pushes the file past the read
// limit. "link" makes .git a symlink to a real folder elsewhere in the fixture.
void makeGit(const TempDir& dir, const std::string& folder, std::string_view kind) {
    const auto git = folder + "/.git";
    if (kind == "dir") dir.makeDir(git);
    // The fixture never creates the pointer's target. The cases that expect a group with this kind
    // therefore rely only on the file's "gitdir: " form, not on the target.
    if (kind == "worktree") dir.writeFile(git, "gitdir: /srv/main/.git/worktrees/x\n");
    if (kind == "text") dir.writeFile(git, "not a pointer\n");
    if (kind == "large") dir.writeFile(git, "gitdir: " + std::string(65536, 'x'));
    if (kind == "link") {
        dir.makeDir("real-git");
        dir.symlink(dir / "real-git", git);
    }
}

class WorkspaceGroupTest : public ::testing::TestWithParam<WorkspaceCase> {};

TEST_P(WorkspaceGroupTest, TokenCheckoutAndRoot) {
    const auto& c = GetParam();
    TempDir dir;
    // Both folders sit inside the fixture, so the agent roots below home and the temporary root
    // are isolated per case.
    const auto home = dir.makeDir("home");
    const auto tmp = dir.makeDir("tmp");
    dir.makeDir(c.folder);
    makeGit(dir, c.folder, c.git);
    // The fixture root is passed as the fourth argument and tmp as the only temporary root. The
    // profile is the host's, because these cases depend on real folders, not on profile paths.
    const auto configuration = ScanConfiguration::make(
        home, {}, ScanScope::mac, Paths{dir.path()}, Paths{tmp}, 1, 1, 1, PathProfile::host(), UserFolders{});
    // make can add temporary roots of its own, as InnermostTemporaryRootDecides shows. The ASSERT
    // stops the case before a different root set could give misleading results.
    ASSERT_EQ(configuration.temporaryRoots, Paths{tmp});
    EXPECT_EQ(Scanner::workspaceGroup(dir / c.folder, configuration), c.expected);
}

// A token counts only at the start of the name and followed by a hyphen. It is matched ignoring
// case and returned in lowercase. When several tokens could match, the first one in table order
// wins, as "agent-claude-1" shows. Below an agent root, only checkouts count, at depth one or
// more, and they get either their token or "Agent worktrees". In a temporary root, a direct child
// counts without a checkout, but deeper folders need one. The roots themselves and look-alike
// siblings get nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkspaceGroupTest,
    ::testing::Values(
        WorkspaceCase{"agentCheckoutWithToken", "home/.codex/worktrees/codex-1", "dir", "codex"},
        WorkspaceCase{"agentCheckoutWithoutToken", "home/.codex/worktrees/feature", "dir", "Agent worktrees"},
        WorkspaceCase{"agentWorktreeFile", "home/.claude/worktrees/feature", "worktree", "Agent worktrees"},
        WorkspaceCase{"agentHyphenToken", "home/.claude-worktrees/qd-review", "worktree", "qd"},
        WorkspaceCase{"agentDeeperCheckout", "home/.cursor/worktrees/a/zm-x", "dir", "zm"},
        WorkspaceCase{"agentNonCheckout", "home/.capy/worktrees/codex-1", "", std::nullopt},
        WorkspaceCase{"gitFileWithoutPointer", "home/.codex/worktrees/feature", "text", std::nullopt},
        WorkspaceCase{"gitFileOverTheLimit", "home/.codex/worktrees/feature", "large", std::nullopt},
        WorkspaceCase{"gitFolderSymlink", "home/.codex/worktrees/feature", "link", std::nullopt},
        WorkspaceCase{"agentRootItself", "home/.codex/worktrees", "dir", std::nullopt},
        WorkspaceCase{"temporaryNonCheckoutWithToken", "tmp/codex-1", "", "codex"},
        WorkspaceCase{"tokenIgnoresCase", "tmp/Claude-Fix", "", "claude"},
        WorkspaceCase{"tokenNeedsItsHyphen", "tmp/codexfix", "", std::nullopt},
        WorkspaceCase{"tokenInTheMiddle", "tmp/my-codex-1", "", std::nullopt},
        WorkspaceCase{"hyphenToken", "tmp/vorl-7", "", "vorl"},
        WorkspaceCase{"firstTokenInTableOrder", "tmp/agent-claude-1", "", "agent"},
        WorkspaceCase{"temporaryNonCheckoutOneLevelDeeper", "tmp/x/codex-1", "", std::nullopt},
        WorkspaceCase{"temporaryCheckoutWithoutToken", "tmp/x/repo", "dir", "Temporary repositories"},
        WorkspaceCase{"temporaryCheckoutWithToken", "tmp/x/sorvane-9", "worktree", "sorvane"},
        WorkspaceCase{"temporaryRootItself", "tmp", "dir", std::nullopt},
        WorkspaceCase{"outsideBothRoots", "elsewhere/codex-1", "dir", std::nullopt},
        WorkspaceCase{"siblingOfAgentRoot", "home/.codex/worktreesx/codex-1", "dir", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// Home lies inside the temporary root, so a folder below the agent root is also below tmp, and
// this test shows which root wins.
TEST(WorkspaceGroup, AgentRootInsideTemporaryRoot) {
    TempDir dir;
    const auto tmp = dir.makeDir("tmp");
    const auto home = dir.makeDir("tmp/home");
    dir.makeDir("tmp/home/.codex/worktrees/feature/.git");
    dir.makeDir("tmp/home/.codex/worktrees/codex-2");
    const auto configuration = ScanConfiguration::make(
        home, {}, ScanScope::mac, Paths{dir.path()}, Paths{tmp}, 1, 1, 1, PathProfile::host(), UserFolders{});
    // A checkout names its agent root before the temporary one.
    EXPECT_EQ(Scanner::workspaceGroup(home + "/.codex/worktrees/feature", configuration), "Agent worktrees");
    // A folder that is no checkout counts only directly in the temporary root.
    EXPECT_EQ(Scanner::workspaceGroup(home + "/.codex/worktrees/codex-2", configuration), std::nullopt);
}

// Here "/tmp" sits in front of the given "/tmp/user-1". Each folder is judged against the
// innermost temporary root that holds it. That is why "/tmp/user-1/x/codex-3", two levels below
// the inner root, gets nothing, and the inner root itself gets nothing.
TEST(WorkspaceGroup, InnermostTemporaryRootDecides) {
    // $TMPDIR inside /tmp: a folder directly in it names its group, as one directly in /tmp does.
    const auto configuration =
        ScanConfiguration::make("/home/a", {}, ScanScope::mac, std::nullopt, std::nullopt, 1, 1, 1, linux,
                                UserFolders{"/home/a", "/tmp/user-1"});
    // The extra parentheses stop the macro from splitting the braced list at its comma.
    ASSERT_EQ(configuration.temporaryRoots, (Paths{"/tmp", "/tmp/user-1"}));
    EXPECT_EQ(Scanner::workspaceGroup("/tmp/user-1/codex-1", configuration), "codex");
    EXPECT_EQ(Scanner::workspaceGroup("/tmp/codex-2", configuration), "codex");
    EXPECT_EQ(Scanner::workspaceGroup("/tmp/user-1/x/codex-3", configuration), std::nullopt);
    EXPECT_EQ(Scanner::workspaceGroup("/tmp/user-1", configuration), std::nullopt);
}

// On the macOS profile, /private/tmp counts as a temporary root even though none was passed. The
// folder given as "/var/folders/xy/T" also matches under its /private alias. The depth and
// outside-root rules stay the same.
TEST(WorkspaceGroup, DesignedTemporaryRoot) {
    const auto configuration =
        ScanConfiguration::make("/Users/a", {}, ScanScope::mac, std::nullopt, std::nullopt, 1, 1, 1, mac,
                                UserFolders{"/Users/a", "/var/folders/xy/T"});
    EXPECT_EQ(Scanner::workspaceGroup("/private/tmp/codex-1", configuration), "codex");
    EXPECT_EQ(Scanner::workspaceGroup("/private/var/folders/xy/T/kestru-a", configuration), "kestru");
    EXPECT_EQ(Scanner::workspaceGroup("/private/tmp/deeper/codex-1", configuration), std::nullopt);
    EXPECT_EQ(Scanner::workspaceGroup("/Users/a/Code/codex-1", configuration), std::nullopt);
}

// ---- recognized -----------------------------------------------------------------

struct RecognizedCase {
    const char* name;
    Paths files; // relative to the fixture; a trailing "/" makes a folder; "home/" holds the home folder
    const char* item;
    StorageKind kind;
    // The simulator cases compare this against the folder name. The other kinds leave it empty.
    std::optional<std::string> deviceID;
    bool expected;
};

void PrintTo(const RecognizedCase& c, std::ostream* out) {
    *out << c.name;
}

class RecognizedTest : public ::testing::TestWithParam<RecognizedCase> {};

// recognized re-derives the item's kind from disk and from the configuration. The stored title,
// explanation, rebuild and measurement are the same fixed values in every case, and only url, kind
// and deviceID vary.
TEST_P(RecognizedTest, PerKind) {
    const auto& c = GetParam();
    TempDir dir;
    const auto home = dir.makeDir("home");
    dir.makeDir("projects");
    for (const auto& file : c.files) {
        if (file.ends_with('/'))
            dir.makeDir(file);
        else
            dir.writeFile(file, "{}");
    }
    // Home is listed as a root beside projects, so items below home fall inside a discovery root.
    // Anything under "other" stays outside both roots.
    const auto configuration = foldersConfiguration(home, {dir / "projects", home});
    // Designated initializers must follow StorageItem's member order. deviceID is passed straight
    // from the case.
    const auto item = StorageItem::make({.url = dir / c.item,
                                         .kind = c.kind,
                                         .title = "t",
                                         .explanation = "e",
                                         .rebuild = "r",
                                         .measurement = Measurement{},
                                         .deviceID = c.deviceID});
    EXPECT_EQ(Scanner::recognized(item, configuration), c.expected);
}

// The trailing "/" makes each appended device name create a folder in the fixture.
constexpr const char* devices = "home/Library/Developer/CoreSimulator/Devices/";

// An item is recognized only when the folder still exists, lies inside a root and outside excluded
// storage, and classifies again to the same kind. DerivedData counts only for its direct children,
// and caches only for known or configured locations. A simulator needs a UUID-shaped folder name
// inside Devices and a deviceID equal to that name ignoring case: the lowercase folder matches the
// uppercase ID, while a change in the last digit does not. The workspaces case and the final case,
// whose kind shares its name, are never recognized here.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RecognizedTest,
    ::testing::Values(
        RecognizedCase{"dependencies",
                       {"projects/app/package.json", "projects/app/node_modules/"},
                       "projects/app/node_modules",
                       StorageKind::dependencies,
                       std::nullopt,
                       true},
        RecognizedCase{"dependenciesKindMismatch",
                       {"projects/app/package.json", "projects/app/node_modules/"},
                       "projects/app/node_modules",
                       StorageKind::builds,
                       std::nullopt,
                       false},
        RecognizedCase{"dependenciesNoLongerClassified",
                       {"projects/app/node_modules/"},
                       "projects/app/node_modules",
                       StorageKind::dependencies,
                       std::nullopt,
                       false},
        RecognizedCase{"dependenciesOutsideDiscoveryRoots",
                       {"other/app/package.json", "other/app/node_modules/"},
                       "other/app/node_modules",
                       StorageKind::dependencies,
                       std::nullopt,
                       false},
        RecognizedCase{"dependenciesBelowHome",
                       {"home/app/package.json", "home/app/node_modules/"},
                       "home/app/node_modules",
                       StorageKind::dependencies,
                       std::nullopt,
                       true},
        RecognizedCase{"dependenciesInManagedStorage",
                       {"home/.android/avd/app/package.json", "home/.android/avd/app/node_modules/"},
                       "home/.android/avd/app/node_modules",
                       StorageKind::dependencies,
                       std::nullopt,
                       false},
        RecognizedCase{"missingFolder",
                       {"projects/app/package.json"},
                       "projects/app/node_modules",
                       StorageKind::dependencies,
                       std::nullopt,
                       false},
        RecognizedCase{"buildOutput",
                       {"projects/app/Cargo.toml", "projects/app/target/"},
                       "projects/app/target",
                       StorageKind::builds,
                       std::nullopt,
                       true},
        RecognizedCase{"buildOutputNoLongerBesideProject",
                       {"projects/app/target/"},
                       "projects/app/target",
                       StorageKind::builds,
                       std::nullopt,
                       false},
        RecognizedCase{"derivedData",
                       {"home/Library/Developer/Xcode/DerivedData/App-abc/"},
                       "home/Library/Developer/Xcode/DerivedData/App-abc",
                       StorageKind::builds,
                       std::nullopt,
                       true},
        RecognizedCase{"derivedDataGrandchild",
                       {"home/Library/Developer/Xcode/DerivedData/App-abc/Build/"},
                       "home/Library/Developer/Xcode/DerivedData/App-abc/Build",
                       StorageKind::builds,
                       std::nullopt,
                       false},
        RecognizedCase{"knownCache",
                       {"home/.npm/_cacache/"},
                       "home/.npm/_cacache",
                       StorageKind::caches,
                       std::nullopt,
                       true},
        RecognizedCase{"noLongerACacheTarget",
                       {"home/.cache/other/"},
                       "home/.cache/other",
                       StorageKind::caches,
                       std::nullopt,
                       false},
        RecognizedCase{"simulator",
                       {std::string(devices) + "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d/"},
                       "home/Library/Developer/CoreSimulator/Devices/0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
                       StorageKind::simulators,
                       "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
                       true},
        RecognizedCase{"simulatorOtherDevice",
                       {std::string(devices) + "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d/"},
                       "home/Library/Developer/CoreSimulator/Devices/0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
                       StorageKind::simulators,
                       "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E",
                       false},
        RecognizedCase{"simulatorWithoutDeviceID",
                       {std::string(devices) + "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d/"},
                       "home/Library/Developer/CoreSimulator/Devices/0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
                       StorageKind::simulators,
                       std::nullopt,
                       false},
        RecognizedCase{"simulatorNameNotAUuid",
                       {std::string(devices) + "not-a-uuid/"},
                       "home/Library/Developer/CoreSimulator/Devices/not-a-uuid",
                       StorageKind::simulators,
                       "not-a-uuid",
                       false},
        RecognizedCase{"simulatorOutsideDevices",
                       {"home/0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D/"},
                       "home/0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
                       StorageKind::simulators,
                       "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
                       false},
        RecognizedCase{"workspaces",
                       {"projects/codex-1/.git/"},
                       "projects/codex-1",
                       StorageKind::workspaces,
                       std::nullopt,
                       false},
        RecognizedCase{
            "review", {"projects/big/"}, "projects/big", StorageKind::review, std::nullopt, false}),
    [](const auto& param) { return std::string(param.param.name); });

// No roots are given, so the cache folder lies outside any discovery root. It is recognized only
// because the home's .npmrc "cache=" line points at its parent.
TEST(Recognized, ConfiguredCacheFromSettings) {
    TempDir dir;
    const auto home = dir.makeDir("home");
    dir.makeDir("caches/npm/here/_cacache");
    dir.writeFile("home/.npmrc", "cache=" + dir.path() + "/caches/npm/here\n");
    const auto configuration = foldersConfiguration(home, {});
    const auto item = StorageItem::make({.url = dir / "caches/npm/here/_cacache",
                                         .kind = StorageKind::caches,
                                         .title = "t",
                                         .explanation = "e",
                                         .rebuild = "r",
                                         .measurement = {}});
    EXPECT_TRUE(Scanner::recognized(item, configuration));
}

// The target folder really exists. The item is refused only because home/.npm on its path is a
// symbolic link.
TEST(Recognized, SymbolicLinkOnTheWayIsRefused) {
    TempDir dir;
    const auto home = dir.makeDir("home");
    dir.makeDir("real/.npm/_cacache");
    dir.symlink(dir / "real/.npm", "home/.npm");
    const auto configuration = foldersConfiguration(home, {});
    const auto item = StorageItem::make({.url = home + "/.npm/_cacache",
                                         .kind = StorageKind::caches,
                                         .title = "t",
                                         .explanation = "e",
                                         .rebuild = "r",
                                         .measurement = {}});
    EXPECT_FALSE(Scanner::recognized(item, configuration));
}

// The same item is checked twice, and only the profile changes between the two checks.
TEST(Recognized, ProtectedSystemFolderIsRefused) {
    TempDir dir;
    dir.writeFile("projects/app/package.json", "{}");
    dir.makeDir("projects/app/node_modules");
    const auto item = StorageItem::make({.url = dir / "projects/app/node_modules",
                                         .kind = StorageKind::dependencies,
                                         .title = "t",
                                         .explanation = "e",
                                         .rebuild = "r",
                                         .measurement = {}});
    // `auto` declares a non-reference object, so adding a root below changes only this copy, not
    // the host profile.
    auto profile = PathProfile::host();
    const auto open = foldersConfiguration(dir.path(), {dir / "projects"}, profile);
    // ASSERT proves the item is recognized first, so the later refusal can only come from the
    // added protected root.
    ASSERT_TRUE(Scanner::recognized(item, open));

    // Protecting the item's own folder is enough to refuse it, even though it sits inside a chosen
    // root and still classifies as dependencies.
    profile.protectedSystemRoots.push_back(dir / "projects/app");
    const auto guarded = foldersConfiguration(dir.path(), {dir / "projects"}, profile);
    EXPECT_FALSE(Scanner::recognized(item, guarded));
}

} // namespace
} // namespace sorvane
