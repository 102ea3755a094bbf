// The scan configuration, in order: the roots derived from its arguments and the
// values it keeps; the fixed locations and the user's folders; then the cache
// targets with the settings files they honour.

#include "Core/scan/ScanConfiguration.h"
#include "support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace sorvane {
namespace {

using test::TempDir;
using Paths = std::vector<std::string>;

// Fixed limits handed to every configure() call; no test below reads them back, and the
// value-keeping test passes its own instead.
constexpr std::int64_t entries = 500000;
constexpr double seconds = 300;
constexpr std::int64_t largeFolder = 500000000;

// Wraps ScanConfiguration::make with those limits, so each case varies only home, roots, scope,
// given roots, profile and user folders.
ScanConfiguration configure(std::string_view home, const Paths& roots, ScanScope scope,
                            const std::optional<Paths>& automatic, const std::optional<Paths>& temporary,
                            const PathProfile& profile, const UserFolders& user) {
    return ScanConfiguration::make(home, roots, scope, automatic, temporary, entries, seconds, largeFolder,
                                   profile, user);
}

// ---- Roots derived from the arguments ---------------------------------------

struct RootsCase {
    const char* name;
    // Points at one of the two built-in profiles; home is the home being scanned, user the folders
    // of the user running the scan.
    const PathProfile* profile;
    const char* home;
    Paths roots;
    // In folders scope discovery is just the chosen roots, and only given temporary roots inside a
    // chosen root survive.
    ScanScope scope;
    // nullopt derives the roots from profile and user; a given list is canonicalised and used
    // instead, and a given automatic list without a temporary one yields no temporary roots.
    std::optional<Paths> automatic;
    std::optional<Paths> temporary;
    // UserFolders fields run home, temporary folder, then XDG cache and data folders, as the
    // environment test below shows.
    UserFolders user;
    // Expected paths are canonical, and the temporary list comes back sorted with duplicates
    // removed.
    Paths expectedAutomatic;
    Paths expectedTemporary;
    // Discovery lists temporary roots, then automatic, then chosen roots, keeping duplicates; in
    // folders scope only the chosen roots.
    Paths expectedDiscovery;
};

// Lets gtest name a failing case by its name field instead of dumping the struct.
void PrintTo(const RootsCase& c, std::ostream* out) {
    *out << c.name;
}

class ConfigurationRootsTest : public ::testing::TestWithParam<RootsCase> {};

// Builds one configuration per case and compares all three derived lists.
TEST_P(ConfigurationRootsTest, DerivesAutomaticTemporaryAndDiscoveryRoots) {
    const auto& c = GetParam();
    const auto configuration =
        configure(c.home, c.roots, c.scope, c.automatic, c.temporary, *c.profile, c.user);
    EXPECT_EQ(configuration.automaticRoots, c.expectedAutomatic);
    EXPECT_EQ(configuration.temporaryRoots, c.expectedTemporary);
    EXPECT_EQ(configuration.discoveryRoots(), c.expectedDiscovery);
}

// The two built-in profiles, held as pointers so table rows can refer to them.
const PathProfile* const mac = &PathProfile::macOSProfile();
const PathProfile* const linux = &PathProfile::linuxProfile();

// macOwnHome: the scanning user's own home gives automatic /Library/Caches and /, and temporary
// /private/tmp plus TMPDIR moved under /private without its slash. otherHome: a home unlike
// user.home becomes the only automatic root, with no temporary roots. linuxTmpdirIsTmp: TMPDIR
// /tmp/ merges with /tmp. givenTemporaryBoundedByHomeAndAutomatic: a given temporary root survives
// only inside home or an automatic root, so /tmp/z and /optx go while /opt/t/ and /opt/t merge.
// chosenRootSlashBoundsEverything: under / every given temporary root survives, mapped under
// /private.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationRootsTest,
                         ::testing::Values(RootsCase{"macOwnHome",
                                                     mac,
                                                     "/Users/a",
                                                     {"/Users/a/Code"},
                                                     ScanScope::mac,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     UserFolders{"/Users/a", "/var/folders/xy/T/"},
                                                     {"/Library/Caches", "/"},
                                                     {"/private/tmp", "/private/var/folders/xy/T"},
                                                     {"/private/tmp", "/private/var/folders/xy/T",
                                                      "/Library/Caches", "/", "/Users/a/Code"}},
                                           RootsCase{"linuxOwnHome",
                                                     linux,
                                                     "/home/a",
                                                     {"/home/a/src"},
                                                     ScanScope::mac,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     UserFolders{"/home/a/", "/home/a/.tmp"},
                                                     {"/"},
                                                     {"/home/a/.tmp", "/tmp"},
                                                     {"/home/a/.tmp", "/tmp", "/", "/home/a/src"}},
                                           RootsCase{"linuxWithoutTmpdir",
                                                     linux,
                                                     "/home/a",
                                                     {},
                                                     ScanScope::mac,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     UserFolders{"/home/a", std::nullopt},
                                                     {"/"},
                                                     {"/tmp"},
                                                     {"/tmp", "/"}},
                                           RootsCase{"linuxTmpdirIsTmp",
                                                     linux,
                                                     "/home/a",
                                                     {},
                                                     ScanScope::mac,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     UserFolders{"/home/a", "/tmp/"},
                                                     {"/"},
                                                     {"/tmp"},
                                                     {"/tmp", "/"}},
                                           RootsCase{"ownHomeInFoldersScope",
                                                     linux,
                                                     "/home/a",
                                                     {"/home/a/src", "/srv/x", "/home/a/src"},
                                                     ScanScope::folders,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     UserFolders{"/home/a", "/home/a/.tmp"},
                                                     {"/"},
                                                     {},
                                                     {"/home/a/src", "/srv/x", "/home/a/src"}},
                                           RootsCase{"otherHome",
                                                     mac,
                                                     "/Users/b",
                                                     {"/Users/b/Code"},
                                                     ScanScope::mac,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     UserFolders{"/Users/a", "/var/folders/xy/T"},
                                                     {"/Users/b"},
                                                     {},
                                                     {"/Users/b", "/Users/b/Code"}},
                                           RootsCase{"givenAutomaticWithoutTemporary",
                                                     linux,
                                                     "/home/a",
                                                     {},
                                                     ScanScope::mac,
                                                     Paths{"/opt/x/", "/home/a/../a"},
                                                     std::nullopt,
                                                     UserFolders{"/home/a", "/home/a/.tmp"},
                                                     {"/opt/x", "/home/a"},
                                                     {},
                                                     {"/opt/x", "/home/a"}},
                                           RootsCase{"givenTemporaryBoundedByHomeAndAutomatic",
                                                     mac,
                                                     "/Users/a",
                                                     {},
                                                     ScanScope::mac,
                                                     Paths{"/opt"},
                                                     Paths{"/tmp/z", "/opt/t", "/Users/a/t", "/opt/t/",
                                                           "/optx", "/opt"},
                                                     UserFolders{"/Users/a", std::nullopt},
                                                     {"/opt"},
                                                     {"/Users/a/t", "/opt", "/opt/t"},
                                                     {"/Users/a/t", "/opt", "/opt/t", "/opt"}},
                                           RootsCase{"givenTemporaryBoundedByChosenRoots",
                                                     linux,
                                                     "/home/a",
                                                     {"/work", "/srv"},
                                                     ScanScope::folders,
                                                     std::nullopt,
                                                     Paths{"/work/tmp", "/tmp", "/srv"},
                                                     UserFolders{"/home/a", std::nullopt},
                                                     {"/"},
                                                     {"/srv", "/work/tmp"},
                                                     {"/work", "/srv"}},
                                           RootsCase{"noChosenRootBoundsNothing",
                                                     mac,
                                                     "/Users/a",
                                                     {},
                                                     ScanScope::folders,
                                                     std::nullopt,
                                                     Paths{"/tmp/b", "/private/tmp/b", "/var/a"},
                                                     UserFolders{"/Users/z", std::nullopt},
                                                     {"/Users/a"},
                                                     {},
                                                     {}},
                                           RootsCase{"chosenRootSlashBoundsEverything",
                                                     mac,
                                                     "/Users/a",
                                                     {"/"},
                                                     ScanScope::folders,
                                                     std::nullopt,
                                                     Paths{"/tmp/b", "/private/tmp/b", "/var/a"},
                                                     UserFolders{"/Users/z", std::nullopt},
                                                     {"/Users/a"},
                                                     {"/private/tmp/b", "/private/var/a"},
                                                     {"/"}}),
                         [](const auto& param) { return std::string(param.param.name); });

// On the mac profile, canonicalising resolves . and .., maps /var and /tmp under /private and
// drops trailing slashes: /var/./u/../home becomes /private/var/home. Chosen roots keep their
// order and their duplicates.
TEST(ScanConfiguration, CanonicalisesAndKeepsTheGivenValues) {
    const auto configuration = ScanConfiguration::make(
        "/var/./u/../home", {"/tmp/b", "/Users/a/x/", "/tmp/b"}, ScanScope::folders, std::nullopt,
        std::nullopt, 7, 1.5, 9, PathProfile::macOSProfile(), UserFolders{});
    EXPECT_EQ(configuration.home, "/private/var/home");
    EXPECT_EQ(configuration.roots, (Paths{"/private/tmp/b", "/Users/a/x", "/private/tmp/b"}));
    EXPECT_EQ(configuration.scope, ScanScope::folders);
    // The limits come back exactly as passed.
    EXPECT_EQ(configuration.maxEntries, 7);
    EXPECT_EQ(configuration.maxSeconds, 1.5);
    EXPECT_EQ(configuration.largeFolderBytes, 9);
    EXPECT_EQ(configuration.profile, PathProfile::macOSProfile());
}

TEST(ScanConfiguration, FixedLocationsBelowTheHomeFolder) {
    // An empty UserFolders still yields these fixed locations, built below home even under the
    // Linux profile.
    const auto configuration =
        configure("/home/a", {}, ScanScope::folders, std::nullopt, std::nullopt, *linux, UserFolders{});
    // Only where Xcode runs: kept in their designed places.
    EXPECT_EQ(configuration.devicesRoot(), "/home/a/Library/Developer/CoreSimulator/Devices");
    EXPECT_EQ(configuration.derivedRoot(), "/home/a/Library/Developer/Xcode/DerivedData");
    // Managed storage paths differ by profile; compare the mac result below.
    EXPECT_EQ(configuration.managedStorageRoots(),
              (Paths{"/home/a/.android/avd", "/home/a/.docker/desktop/vms"}));

    const auto designed =
        configure("/Users/a", {}, ScanScope::folders, std::nullopt, std::nullopt, *mac, UserFolders{});
    // On the mac profile the second managed storage root lies under ~/Library/Containers instead
    // of ~/.docker/desktop/vms.
    EXPECT_EQ(designed.managedStorageRoots(),
              (Paths{"/Users/a/.android/avd", "/Users/a/Library/Containers/com.docker.docker/Data/vms"}));

    // A home of / gives /Library/... with no doubled slash.
    const auto atRoot =
        configure("/", {}, ScanScope::folders, std::nullopt, std::nullopt, *linux, UserFolders{});
    EXPECT_EQ(atRoot.derivedRoot(), "/Library/Developer/Xcode/DerivedData");
}

// The Linux places of the known caches, one for one, duplicates dropped.
Paths linuxCacheTargets(const std::string& home, const std::string& cache, const std::string& data) {
    // With cache at home/.cache the yarn, pip and uv entries each appear twice, so the 14 entries
    // shrink to 11 after sort and unique.
    Paths targets{home + "/.npm/_cacache",
                  home + "/.cache/yarn",
                  cache + "/yarn",
                  data + "/pnpm/store",
                  cache + "/pnpm",
                  home + "/.pnpm-store",
                  cache + "/org.swift.swiftpm",
                  cache + "/Homebrew",
                  cache + "/pip",
                  home + "/.cache/pip",
                  cache + "/uv",
                  home + "/.cache/uv",
                  home + "/.gradle/caches",
                  home + "/.cargo/registry/cache"};
    // Sorted because cacheTargets() is compared whole and comes back sorted.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    return targets;
}

// The XDG cache and data folders are used only when user.home equals the scanned home, and are
// canonicalised first: /xdg/cache/ and /xdg/./data become /xdg/cache and /xdg/data.
TEST(ScanConfiguration, LinuxPlacesFollowTheUsersXDGFoldersOnlyForTheirOwnHome) {
    TempDir dir;
    const auto home = dir.makeDir("home");
    const UserFolders user{home, std::nullopt, "/xdg/cache/", "/xdg/./data"};
    const auto own = configure(home, {}, ScanScope::folders, std::nullopt, std::nullopt, *linux, user);
    EXPECT_EQ(own.cacheTargets(), linuxCacheTargets(home, "/xdg/cache", "/xdg/data"));
    // Managed storage stays below home on Linux, whatever the XDG folders are.
    EXPECT_EQ(own.managedStorageRoots(), (Paths{home + "/.android/avd", home + "/.docker/desktop/vms"}));

    // Without the variables, or for another user's home, the standard folders below the home.
    const auto standard = linuxCacheTargets(home, home + "/.cache", home + "/.local/share");
    // 11 rather than 14 because three pairs coincide at the standard places.
    EXPECT_EQ(standard.size(), 11u);
    EXPECT_EQ(configure(home, {}, ScanScope::folders, std::nullopt, std::nullopt, *linux,
                        UserFolders{home, std::nullopt})
                  .cacheTargets(),
              standard);
    // XDG folders given for another user's home are ignored, leaving the standard places.
    EXPECT_EQ(configure(home, {}, ScanScope::folders, std::nullopt, std::nullopt, *linux,
                        UserFolders{"/home/other", std::nullopt, "/xdg/cache", "/xdg/data"})
                  .cacheTargets(),
              standard);

    // The designed places stay as they were under the designed profile.
    Paths designed;
    // The mac profile ignores the XDG folders: its targets are knownCacheTargets joined to the
    // home, sorted.
    for (const auto relative : ScanConfiguration::knownCacheTargets)
        designed.push_back("/Users/a/" + std::string(relative));
    std::sort(designed.begin(), designed.end());
    EXPECT_EQ(configure("/Users/a", {}, ScanScope::folders, std::nullopt, std::nullopt, *mac,
                        UserFolders{"/Users/a", std::nullopt, "/xdg/cache", "/xdg/data"})
                  .cacheTargets(),
              designed);
}

TEST(UserFolders, ReadsHomeAndTemporaryFolderFromTheEnvironment) {
    const auto from = [](std::map<std::string, std::string> variables) {
        // current() takes the lookup as a callable, so the map stands in for the process
        // environment and a missing name reads as nullopt.
        return UserFolders::current([variables](const char* name) -> std::optional<std::string> {
            const auto found = variables.find(name);
            if (found == variables.end()) return std::nullopt;
            return found->second;
        });
    };
    // Both variables set and absolute: taken as given, with no XDG folders.
    EXPECT_EQ(from({{"HOME", "/home/a"}, {"TMPDIR", "/run/user/1/tmp"}}),
              (UserFolders{"/home/a", "/run/user/1/tmp"}));
    EXPECT_EQ(from({{"HOME", "/home/a"}}).temporary, std::nullopt);
    EXPECT_EQ(from({{"HOME", "/home/a"}, {"XDG_CACHE_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}}),
              (UserFolders{"/home/a", std::nullopt, "/c", "/d"}));
    // A relative XDG_CACHE_HOME and an empty XDG_DATA_HOME are both dropped, as if unset.
    EXPECT_EQ(from({{"HOME", "/home/a"}, {"XDG_CACHE_HOME", ".cache"}, {"XDG_DATA_HOME", ""}}),
              (UserFolders{"/home/a", std::nullopt}));
    // An empty or relative TMPDIR gives no temporary folder.
    EXPECT_EQ(from({{"HOME", "/home/a"}, {"TMPDIR", ""}}).temporary, std::nullopt);
    EXPECT_EQ(from({{"HOME", "/home/a"}, {"TMPDIR", "tmp"}}).temporary, std::nullopt);
    // Without a usable $HOME the home comes from the password entry, never from the relative text.
    EXPECT_NE(from({{"HOME", "relative"}}).home, "relative");
}

// ---- Cache targets ----------------------------------------------------------

struct CacheCase {
    const char* name;
    const char* home;  // relative to the fixture folder
    const char* npmrc; // nullptr: no file; "{home}" and "{root}" are replaced
    const char* yarnrc;
    Paths extra; // expected beside the known targets, with the same placeholders
};

void PrintTo(const CacheCase& c, std::ostream* out) {
    *out << c.name;
}

// Replaces each {home} and {root}, resuming the search after the inserted text so it is never
// rescanned; {root}/a/store-home with root /t gives /t/a/store-home.
std::string expand(std::string text, const std::string& home, const std::string& root) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{home}", home}, {"{root}", root}}) {
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

// A fresh TempDir per case keeps one case's settings files from reaching another.
class CacheTargetsTest : public ::testing::TestWithParam<CacheCase> {
  protected:
    TempDir dir;
};

TEST_P(CacheTargetsTest, KnownTargetsAndAcceptedSettings) {
    const auto& c = GetParam();
    // makeDir returns the absolute folder, while relativeHome names the settings files relative to
    // the fixture.
    const auto home = dir.makeDir(c.home);
    const auto relativeHome = std::string(c.home);
    // Placeholders are expanded before writing, so the files hold absolute paths inside this run's
    // folder.
    if (c.npmrc) dir.writeFile(relativeHome + "/.npmrc", expand(c.npmrc, home, dir.path()));
    if (c.yarnrc) dir.writeFile(relativeHome + "/.yarnrc", expand(c.yarnrc, home, dir.path()));

    // UserFolders{} gives no XDG folders, so the known targets sit at the standard places; the
    // extras are appended and everything re-sorted to match the sorted result.
    Paths expected = linuxCacheTargets(home, home + "/.cache", home + "/.local/share");
    for (const auto& extra : c.extra)
        expected.push_back(expand(extra, home, dir.path()));
    std::sort(expected.begin(), expected.end());

    const auto configuration =
        configure(home, {}, ScanScope::folders, std::nullopt, std::nullopt, *linux, UserFolders{});
    EXPECT_EQ(configuration.cacheTargets(), expected);
}

// An accepted store-dir or cache-folder value is used as is, while npm's cache gets /_cacache
// appended; ~ expands to home. A value needs a name containing cache or store, in any case, and at
// least three components: /a/b/store passes, /opt/store and /tmp/x/s do not. Variables, relative
// paths, ~user, home itself, its ancestors and paths inside managed storage are refused. Keys
// match exactly but may be quoted, every matching line adds, duplicates of known targets collapse,
// and a file that is not valid UTF-8 is skipped whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, CacheTargetsTest,
    ::testing::Values(
        CacheCase{"noSettingsFiles", "home", nullptr, nullptr, {}},
        CacheCase{
            "npmCacheBelowHome", "home", "cache=~/custom-npm\n", nullptr, {"{home}/custom-npm/_cacache"}},
        CacheCase{"storeDirAnywhereDeepEnough",
                  "home",
                  "store-dir=/Volumes/Work/pnpm-store",
                  nullptr,
                  {"/Volumes/Work/pnpm-store"}},
        CacheCase{"nameWithoutCacheOrStore", "home", "store-dir=/tmp/x/s", nullptr, {}},
        CacheCase{"nameTestIgnoresCase", "home", "store-dir=/a/b/PNPM-Store", nullptr, {"/a/b/PNPM-Store"}},
        CacheCase{"tooFewComponents", "home", "store-dir=/opt/store\nstore-dir=/store", nullptr, {}},
        CacheCase{"yarnQuotedValue",
                  "home",
                  nullptr,
                  "cache-folder \"/Users/a/.yarn-cache\"",
                  {"/Users/a/.yarn-cache"}},
        CacheCase{"yarnSingleQuotedValue",
                  "home",
                  nullptr,
                  "cache-folder '/Users/a/.yarn-cache'",
                  {"/Users/a/.yarn-cache"}},
        CacheCase{"variableIsRefused", "home", "cache=/a/$USER/cache", "cache-folder $HOME/.yarn-cache", {}},
        CacheCase{"relativeOrOtherUserTildeIsRefused",
                  "home",
                  "store-dir=a/b/store\nstore-dir=~me/a/store",
                  "cache-folder ~",
                  {}},
        CacheCase{"ancestorOfHomeIsRefused", "a/store-home/me", "store-dir={root}/a/store-home", nullptr, {}},
        CacheCase{"homeItselfIsRefused", "a/b/store-home", "store-dir=~/", "cache-folder {home}/./", {}},
        CacheCase{"insideManagedStorageIsDropped",
                  "home",
                  "store-dir=~/.android/avd/pnpm-store",
                  "cache-folder ~/.docker/desktop/vms/cache",
                  {}},
        CacheCase{"duplicatesListedOnce",
                  "home",
                  "cache=~/.npm\ncache=/a/b/c\ncache=/a/b/c/",
                  "cache-folder /a/b/c/_cacache",
                  {"/a/b/c/_cacache"}},
        CacheCase{"everyMatchingLineAdds",
                  "home",
                  "store-dir=/a/b/store1\nstore-dir=/a/b/store2\n",
                  nullptr,
                  {"/a/b/store1", "/a/b/store2"}},
        // Separators: the key ends at the first "=", space or tab; the value is what follows that one
        // character.
        CacheCase{
            "separators",
            "home",
            "store-dir=/s/a/store\nstore-dir /s/b/store\nstore-dir= /s/c/store\n  \t=store-dir\t/s/d/store\n"
            "store-dir = /s/e/store\nstore-dir\nstore-dir=\nstore-dir\t \n",
            nullptr,
            {"/s/a/store", "/s/b/store", "/s/c/store", "/s/d/store"}},
        CacheCase{"keyMatchIsExact",
                  "home",
                  "Cache=/x/y/cache\n'cache'=/k/a/cache\n\"store-dir\"=/k/b/store\ncache-dir=/k/c/cache\n",
                  "cache-folder=/k/d/cache\ncachefolder=/k/e/cache",
                  {"/k/a/cache/_cacache", "/k/b/store", "/k/d/cache"}},
        // White space is trimmed before quotes, so a quoted value keeps its inner spaces and is refused.
        CacheCase{"valueTrimming",
                  "home",
                  "store-dir=/t/a/store \t\xC2\xA0\nstore-dir=\"/t/b/store\" \nstore-dir=\" /t/c/store\"\n"
                  "store-dir='\"/t/d/store\"'\n",
                  nullptr,
                  {"/t/a/store", "/t/b/store", "/t/d/store"}},
        CacheCase{
            "everyLineBreak",
            "home",
            "store-dir=/l/a/store\r\nstore-dir=/l/b/store\rstore-dir=/l/c/store\vstore-dir=/l/d/store\f"
            "store-dir=/l/e/store\xC2\x85store-dir=/l/f/store\xE2\x80\xA8store-dir=/l/g/store\xE2\x80\xA9"
            "store-dir=/l/h/store",
            nullptr,
            {"/l/a/store", "/l/b/store", "/l/c/store", "/l/d/store", "/l/e/store", "/l/f/store", "/l/g/store",
             "/l/h/store"}},
        CacheCase{"dotComponentsResolved", "home", "store-dir=/d/a/../b/store", nullptr, {"/d/b/store"}},
        CacheCase{"notUtf8FileIsIgnored",
                  "home",
                  "store-dir=/u/a/store\n\xFF\n",
                  "cache-folder /u/b/cache",
                  {"/u/b/cache"}}),
    [](const auto& param) { return std::string(param.param.name); });

// The configuration is made before the file exists and still sees both rewrites, so settings files
// are read at each cacheTargets() call.
TEST(CacheTargets, SettingsFileSizeLimit) {
    TempDir dir;
    const auto home = dir.makeDir("home");
    const std::string line = "store-dir=/z/a/store\n";
    // Pads the store-dir line with # to exactly size bytes.
    const auto padded = [&](std::size_t size) { return line + std::string(size - line.size(), '#'); };
    const auto configuration =
        configure(home, {}, ScanScope::folders, std::nullopt, std::nullopt, *linux, UserFolders{});
    const auto listed = [&] {
        const auto targets = configuration.cacheTargets();
        return std::find(targets.begin(), targets.end(), "/z/a/store") != targets.end();
    };

    // Exactly 65536 bytes is still read; at 65537 the whole file is skipped, including its first
    // line.
    dir.writeFile("home/.npmrc", padded(65536));
    EXPECT_TRUE(listed());
    dir.writeFile("home/.npmrc", padded(65537));
    EXPECT_FALSE(listed());
}

// A .npmrc that is a symlink is not followed, even to a readable file with a valid line.
TEST(CacheTargets, SymlinkedSettingsFileIsNotRead) {
    TempDir dir;
    const auto home = dir.makeDir("home");
    dir.writeFile("elsewhere/npmrc", "store-dir=/z/a/store\n");
    dir.symlink(dir / "elsewhere/npmrc", "home/.npmrc");
    const auto configuration =
        configure(home, {}, ScanScope::folders, std::nullopt, std::nullopt, *linux, UserFolders{});
    // Only the known targets remain, so nothing from the linked file was taken.
    EXPECT_EQ(configuration.cacheTargets(),
              linuxCacheTargets(home, home + "/.cache", home + "/.local/share"));
}

// A value holding a control character is refused, while valid lines around it still count.
TEST(CacheTargets, ValuesHoldingControlCharactersAreRefused) {
    using namespace std::string_literals;
    TempDir dir;
    const auto home = dir.makeDir("home");
    // One line each; a NUL would otherwise name the known ~/.pnpm-store a second time.
    dir.writeFile("home/.npmrc", "store-dir=~/.pnpm-store\0x\n"s
                                 "store-dir=/c/a/st\x01ore\n"
                                 "store-dir=/c/b/store\x7F\n"
                                 "store-dir=/c/c/\xC2\x9Fstore\n"
                                 "store-dir=/c/d/my\tstore\n"
                                 "cache=/c/e/cache\0\n"s
                                 "store-dir=/c/f/store\xC2\xA0x\n"
                                 "store-dir=/c/g/store\n");
    // The yarnrc value holds a control byte too, so nothing from that file is added.
    dir.writeFile("home/.yarnrc", "cache-folder /c/h/\x1B[0mcache\n");
    const auto configuration =
        configure(home, {}, ScanScope::folders, std::nullopt, std::nullopt, *linux, UserFolders{});
    Paths expected = linuxCacheTargets(home, home + "/.cache", home + "/.local/share");
    // The /c/f value is accepted with its bytes unchanged, unlike the other non-ASCII line above.
    expected.push_back("/c/f/store\xC2\xA0x");
    expected.push_back("/c/g/store");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(configuration.cacheTargets(), expected);
}

} // namespace
} // namespace sorvane
