// The scan's known locations and shared operations, in order: known locations;
// scope "folders" and the managed storage roots; reuse of cached measurements;
// simulator devices; notes, budget and the closing sort; progress; stop and
// pause; the local operations add and note.

#include "Core/base/ScanCancellation.h"
#include "Core/model/StorageSafetyAuditing.h"
#include "Core/platform/ProcessRights.h"
#include "Core/scan/DevicePropertyList.h"
#include "Core/scan/ScanRun.h"
#include "Core/scan/Scanner.h"
#include "support/ScanFixture.h"
#include "support/SysCallOverride.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <gtest/gtest.h>
#include <limits>
#include <linux/capability.h>
#include <map>
#include <plist/plist.h>
#include <set>
#include <thread>

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using Scanner::ScanDiscovered;
using Scanner::ScanEnvironment;
using Scanner::ScanProgress;
using test::fixedRunID;
using test::TempDir;
using Paths = std::vector<std::string>;
using Devices = std::optional<std::vector<SimulatorDevice>>;
using Changed = std::optional<std::unordered_set<std::string>>;

// The fixture's scans read with the user's own rights (ScanFixture).
const std::string coverageSentence =
    "Coverage: accessible local userland on this computer's file systems. Protected OS directories, the "
    "trash, symlinks, network and FUSE file systems and volumes under /media, /mnt and /run/media are "
    "excluded. Known developer locations are inspected separately. No administrator access is used.";
// Expected texts are compared whole against the scanner's output, so any change in the scanner's
// wording has to be made here too.
const std::string budgetNote =
    "Scan budget reached. Results are partial; choose a folder for a focused scan.";
// Used as a prefix; each note built from it ends with the absolute path that was refused.
const std::string notLocalNote = "Not an accessible local directory (or cloud placeholder): ";
// Every simulator item carries this explanation; a review-like device name adds reviewSentence at
// its end.
const std::string simulatorExplanation = "Simulator apps and data cannot be downloaded again. Erasing this "
                                         "device would permanently lose its data.";
// Starts with a space because it is appended directly to simulatorExplanation.
const std::string reviewSentence =
    " The name resembles a generated review device; its data is not proven replaceable.";

// The location constants are relative to the fixture home; at() turns them into the absolute paths
// the scanner reports.
constexpr const char* avd = ".android/avd";
// Docker Desktop's disks where it keeps them on Linux.
constexpr const char* vms = ".docker/desktop/vms";
// Used both as the folder whose child folders become build items and, in several tests, as the
// parent for a cache configured by .npmrc or .yarnrc.
constexpr const char* derived = "Library/Developer/Xcode/DerivedData";
// Children of this folder that are directories named like device identifiers become simulator
// items.
constexpr const char* devicesFolder = "Library/Developer/CoreSimulator/Devices";

// 2024-03-01T12:00:00Z.
constexpr std::int32_t bootSeconds = 730987200;

// Audits every item it is handed by recording the call and answering with the same verdict, so
// tests can count audits, check their run and deadline, and find that verdict on every item.
struct RecordingAuditor final : StorageSafetyAuditing {
    // One recorded inspect call: the item's path, the run it belongs to and the deadline the scan
    // passed.
    struct Call {
        std::string url;
        Uuid runID;
        Date deadline;
    };
    // Appended in call order; a fresh fixture per test starts it empty.
    std::vector<Call> calls;

    // The configuration is ignored; only the item's url, the run and the deadline are kept.
    SafetyAssessment inspect(const StorageItem& item, const ScanConfiguration&, const Uuid& runID,
                             Date deadline) override {
        calls.push_back({item.url, runID, deadline});
        // Only the verdict is set; the other fields of the assessment keep their defaults.
        SafetyAssessment assessment;
        assessment.verdict = CleanupVerdict::never;
        return assessment;
    }
};

// Builds a device-style identifier whose last group is the number in 12 zero-padded digits, so
// deviceName(7) ends in "000000000007" and distinct numbers give distinct folders.
std::string deviceName(int number) {
    // 36 characters plus the terminating NUL: 24 fixed characters and 12 digits.
    char name[37];
    std::snprintf(name, sizeof name, "0A1B2C3D-0000-4000-8000-%012d", number);
    return name;
}

// Serialises a libplist tree to its binary form and frees both the serialised buffer and the tree,
// so the caller must not use root afterwards.
std::string binaryPlist(plist_t root) {
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    // The bytes are copied into the string before the library buffer is freed.
    std::string bytes(data, length);
    plist_to_bin_free(data);
    plist_free(root);
    return bytes;
}

// Returns a one-entry dictionary that owns value; binaryPlist later frees both.
plist_t dictionaryWith(const char* key, plist_t value) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, key, value);
    return root;
}

// A binary property list written by hand, so that it can be deeper or stranger
// than the library's own writer makes them. Object 0 is the top; each object is
// its marker (and inline data) followed by the objects it refers to.
struct BinaryObject {
    std::string head;
    std::vector<std::size_t> references;
};

// Lays out the objects back to back after the eight-byte header, then an offset table, then a
// 32-byte trailer, choosing reference and offset widths from the largest value each must hold.
std::string handWrittenBinaryPlist(const std::vector<BinaryObject>& objects) {
    // One byte up to 255, two up to 65,535, otherwise four; for example 300 objects give two-byte
    // references.
    const auto widthFor = [](std::uint64_t largest) -> std::size_t {
        return largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : 4;
    };
    std::string bytes = "bplist00";
    // Writes value big-endian in exactly width bytes, dropping any higher bits.
    const auto put = [&](std::uint64_t value, std::size_t width) {
        for (std::size_t i = width; i-- > 0;)
            bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    };
    // Reference width depends on the object count, so a list of up to 255 objects uses one byte
    // per reference.
    const std::size_t referenceSize = widthFor(objects.size());
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        // Each object's start is recorded before its bytes are written, so offsets[i] points at
        // object i's head.
        offsets.push_back(bytes.size());
        bytes += object.head;
        for (const auto reference : object.references)
            put(reference, referenceSize);
    }
    // The offset table starts right after the last object; its own position decides how wide each
    // offset must be, and every earlier offset is smaller.
    const std::uint64_t table = bytes.size();
    const std::size_t offsetSize = widthFor(table);
    for (const auto offset : offsets)
        put(offset, offsetSize);
    // The trailer: six zero bytes, the two widths, then object count, top object and table
    // position as eight-byte big-endian values.
    bytes.append(6, '\0');
    bytes.push_back(static_cast<char>(offsetSize));
    bytes.push_back(static_cast<char>(referenceSize));
    put(objects.size(), 8);
    // The top object is always object 0.
    put(0, 8);
    put(table, 8);
    return bytes;
}

// A marker byte followed by the double's eight bytes of bit pattern, most significant first, as
// the binary format stores reals.
std::string dateObject(double referenceSeconds) {
    std::string head = "\x33";
    const auto bits = std::bit_cast<std::uint64_t>(referenceSeconds);
    for (int i = 7; i >= 0; --i)
        head.push_back(static_cast<char>(bits >> (8 * i) & 0xFF));
    return head;
}

// {"lastBootedAt": date, "deep": a chain of `arrays` arrays, each holding the next}.
std::string chainedBinaryPlist(std::size_t arrays, double referenceSeconds = bootSeconds) {
    // Object 0 is a two-entry dictionary: keys 1 and 2, values 3 and either 4 or, with no arrays,
    // the date object 3 again. Object 1 is the first key, object 2 the second, object 3 the date.
    std::vector<BinaryObject> objects{{"\xD2", {1, 2, 3, arrays ? 4u : 3u}},
                                      {"\x5ClastBootedAt", {}},
                                      {"\x54"
                                       "deep",
                                       {}},
                                      {dateObject(referenceSeconds), {}}};
    // Array i becomes object 4+i and refers to the object after it; the last one is empty. With
    // arrays = 2, object 4 refers to 5 and object 5 is empty, so the dictionary sits three levels
    // above the bottom.
    for (std::size_t i = 0; i < arrays; ++i)
        objects.push_back(i + 1 < arrays ? BinaryObject{"\xA1", {objects.size() + 1}}
                                         : BinaryObject{"\xA0", {}});
    return handWrittenBinaryPlist(objects);
}

// Wraps body in the XML declaration, DOCTYPE and plist element, so tests only write the inner
// dictionary or array.
std::string xmlPlist(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           std::string(body) + "\n</plist>\n";
}

// Shared fixture: a temporary home, a recording auditor, and scan and configuration helpers that
// route the fixture's clock, cancellation and handlers into every run.
class ScannerTest : public test::ScanFixture {
  protected:
    // Constructed anew for each test, so calls only holds the audits of that test's scans.
    RecordingAuditor auditor;

    // Joins a home-relative path to the fixture home with one slash.
    std::string at(std::string_view relative) const { return home + "/" + std::string(relative); }

    // Explicit empty automatic and temporary roots keep every walk inside the fixture home.
    ScanConfiguration configuration(ScanScope scope = ScanScope::mac, const Paths& roots = {},
                                    double maxSeconds = 300) const {
        return ScanConfiguration::make(home, roots, scope, Paths{}, Paths{}, 500000, maxSeconds,
                                       std::numeric_limits<std::int64_t>::max(), PathProfile::linuxProfile(),
                                       UserFolders{"/nobody", std::nullopt});
    }

    // Runs a full scan with the fixture's cancellation, environment, progress and discovery
    // handlers and this fixture's auditor; devices, cached items and changed paths are optional so
    // each test passes only what it exercises.
    ScanResult scan(const ScanConfiguration& scanConfiguration, const Devices& devices = std::nullopt,
                    const std::vector<StorageItem>& cached = {}, const Changed& changed = std::nullopt) {
        return Scanner::scan({.configuration = scanConfiguration,
                              .devices = devices,
                              .cancellation = cancellation,
                              .cached = cached,
                              .changedPaths = changed,
                              .safetyAuditor = &auditor,
                              .progress = progressHandler(),
                              .discovered = discoveredHandler(),
                              .environment = environment});
    }

    // Creates one of each known location with sizes that fall in the order the scan visits them,
    // plus one simulator device holding a single byte.
    void makeKnownLocations() {
        dir.writeFile("home/.android/avd/Pixel.avd/userdata.img", std::string(9000, 'a'));
        dir.writeFile("home/" + std::string(vms) + "/0/Docker.raw", std::string(7000, 'd'));
        dir.writeFile("home/.npm/_cacache/index-v5/aa", std::string(5000, 'n'));
        dir.writeFile("home/" + std::string(derived) + "/App-abc/Build/out.o", std::string(3000, 'o'));
        dir.writeFile("home/" + std::string(devicesFolder) + "/" + deviceName(1) + "/data/app", "s");
    }
};

// ---- Known locations ------------------------------------------------------------------

TEST_F(ScannerTest, KnownLocationsBecomeItemsInStepOrder) {
    // Because the sizes fall in step order, the closing sort by bytes and the streamed order agree
    // here.
    makeKnownLocations();
    // A plain file inside the build folder is neither admitted nor noted; the notes below hold
    // only the coverage sentence.
    dir.writeFile("home/" + std::string(derived) + "/info.plist", "not a folder");
    const auto result = scan(configuration());

    // streamed is filled by the discovery handler, so its order is the order items were admitted,
    // not the final sort order.
    Paths order;
    for (const auto& item : streamed)
        order.push_back(item.url);
    const auto device = at(devicesFolder) + "/" + deviceName(1);
    EXPECT_EQ(order, (Paths{at(avd), at(vms), at(".npm/_cacache"), at(derived) + "/App-abc", device}));
    EXPECT_EQ(result.notes, Paths{coverageSentence});
    EXPECT_EQ(result.coverage.skippedLocations, 0);
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(result.coverage.limited);
    EXPECT_EQ(result.reusedMeasurements, 0);

    auto items = byPath(result.items);
    const auto& android = items.at(at(avd));
    EXPECT_EQ(android.kind, StorageKind::review);
    EXPECT_EQ(android.title, "Android virtual-device data");
    EXPECT_EQ(android.explanation,
              "Emulator disks and settings may contain unique installed apps and local data. "
              "This is not a cache. Custom device locations are not detected.");
    EXPECT_EQ(android.rebuild, "Review storage in the owning application; preserve any data you need");
    EXPECT_EQ(android.protection, "Review only · managed device data");
    EXPECT_EQ(android.deviceID, std::nullopt);
    EXPECT_EQ(android.workspaceGroup, std::nullopt);
    EXPECT_TRUE(android.measurement.complete);
    EXPECT_GT(android.measurement.bytes, 0);

    const auto& docker = items.at(at(vms));
    EXPECT_EQ(docker.title, "Docker Desktop VM data");
    EXPECT_EQ(
        docker.explanation,
        "Virtual-machine disks may contain unique containers, volumes and databases. This is not a cache. "
        "Custom disk locations are not detected. Logical disk size can exceed host allocation.");
    EXPECT_EQ(docker.protection, "Review only · managed device data");

    const auto& cache = items.at(at(".npm/_cacache"));
    EXPECT_EQ(cache.kind, StorageKind::caches);
    EXPECT_EQ(cache.title, "_cacache");
    EXPECT_EQ(cache.explanation,
              "Downloaded or generated tool cache. Close its tool first. Recreating it may "
              "require network access and registry credentials.");
    EXPECT_EQ(cache.rebuild, "The owning tool recreates this cache as needed");
    EXPECT_EQ(cache.protection, std::nullopt);

    const auto& build = items.at(at(derived) + "/App-abc");
    EXPECT_EQ(build.kind, StorageKind::builds);
    EXPECT_EQ(build.title, "App-abc");
    EXPECT_EQ(build.explanation,
              "Xcode build products and indexes. Close Xcode first. The next build recreates these files.");
    EXPECT_EQ(build.rebuild, "Build the project in Xcode");
    EXPECT_EQ(build.protection, std::nullopt);

    const auto& simulator = items.at(device);
    EXPECT_EQ(simulator.kind, StorageKind::simulators);
    EXPECT_EQ(simulator.rebuild, "Create a replacement in Xcode → Devices and Simulators");

    // Every item was audited once, in the scan's run, with the scan's deadline.
    ASSERT_EQ(auditor.calls.size(), 5u);
    for (const auto& call : auditor.calls) {
        EXPECT_EQ(call.runID, fixedRunID);
        // The deadline is the fixture's start time plus the 300-second default passed by
        // configuration().
        EXPECT_EQ(call.deadline, base + 300s);
    }
    for (const auto& item : result.items)
        ASSERT_TRUE(item.safety && item.safety->verdict == CleanupVerdict::never) << item.url;
    // Final items come back largest first.
    EXPECT_TRUE(std::is_sorted(result.items.begin(), result.items.end(), [](const auto& a, const auto& b) {
        return a.measurement.bytes > b.measurement.bytes;
    }));
}

// With no auditor, progress or discovery handler the scan still runs, and no item receives a
// safety assessment.
TEST_F(ScannerTest, WithoutAnAuditorItemsCarryNoAssessment) {
    makeKnownLocations();
    // Only configuration, cancellation and environment are set; the other fields keep their
    // defaults.
    const auto result = Scanner::scan(
        {.configuration = configuration(), .cancellation = cancellation, .environment = environment});
    ASSERT_EQ(result.items.size(), 5u);
    for (const auto& item : result.items)
        EXPECT_FALSE(item.safety);
}

// Four kinds of refusal meet here: a file where a folder is expected, a symbolic link, a folder
// the user cannot search, and a build folder whose name is not valid UTF-8.
TEST_F(ScannerTest, RefusedKnownLocationsRaiseTheirNotes) {
    dir.writeFile("home/.cache/pip", "a file, not a folder");
    dir.makeDir("elsewhere/uv");
    // The linked cache gets no note and no item: it is neither listed in the expected notes nor
    // counted as skipped.
    dir.symlink(dir / "elsewhere/uv", "home/.cache/uv");
    dir.makeDir("home/.cache/yarn");
    // The folder name is two bytes that are not valid UTF-8; the note shows them escaped as
    // \xFF\xFE rather than raw.
    dir.makeDir("home/" + std::string(derived) + "/\xff\xfe");
    // While calls exists, the scan's lstat goes through the function set below.
    test::SysCallOverride calls;
    // What a folder without search permission gives an ordinary user.
    calls.table().lstat = [](const char* path, struct stat* status) {
        if (std::string_view(path).ends_with("/.cache/yarn")) {
            errno = EACCES;
            return -1;
        }
        return ::lstat(path, status);
    };
    // Folders scope with no roots still inspects the known locations and adds no coverage
    // sentence.
    const auto result = scan(configuration(ScanScope::folders));
    // Known caches go shortest path first.
    EXPECT_EQ(result.notes,
              (Paths{notLocalNote + at(".cache/pip"), "Cannot inspect known location: " + at(".cache/yarn"),
                     "Cannot inspect known location: " + at(derived) + "/\\xFF\\xFE"}));
    // Three notes, three skipped locations: each refusal that raises a note is counted once.
    EXPECT_EQ(result.coverage.skippedLocations, 3);
    EXPECT_TRUE(result.items.empty());
}

TEST_F(ScannerTest, AKnownLocationPastThePathLimitIsNotedNotLeftOutSilently) {
    // A home so deep that one build folder's path has 4,095 bytes and its neighbour's 4,096.
    const std::string longHome = "long" + test::fillerFolders(3964 - (dir / "long").size());
    const std::string derivedFolder = longHome + "/" + derived;
    ASSERT_EQ((dir / derivedFolder).size(), 4000u);
    // 4,000 + 1 + 94 = 4,095 bytes, the longest path allowed; the 95-character sibling reaches
    // 4,096 and is refused.
    const auto listed = dir / derivedFolder + "/" + std::string(94, 'a');
    const auto noted = dir / derivedFolder + "/" + std::string(95, 'b');
    for (const auto& child : {listed, noted})
        dir.writeLongFile(child.substr(dir.path().size() + 1) + "/Build/out.o", std::string(3000, 'o'));
    ASSERT_EQ(listed.size(), 4095u);

    // Built directly rather than through configuration() because the home here is the long folder,
    // not the fixture home.
    const auto result =
        scan(ScanConfiguration::make(dir / longHome, {}, ScanScope::folders, Paths{}, Paths{}, 500000, 300,
                                     std::numeric_limits<std::int64_t>::max(), PathProfile::linuxProfile(),
                                     UserFolders{"/nobody", std::nullopt}));
    EXPECT_EQ(result.notes,
              Paths{"Cannot inspect " + noted + ": path is longer than the 4,095 bytes the system allows"});
    EXPECT_EQ(result.coverage.skippedLocations, 1);
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].url, listed);
    EXPECT_EQ(result.items[0].measurement.logicalBytes, 3000);
    EXPECT_TRUE(result.items[0].measurement.complete);
}

// Counts lstat calls on one build folder: admitting it and measuring it must share a single
// lookup.
TEST_F(ScannerTest, AdmissionAndMeasuringLookUpTheFolderOnce) {
    // The override functions capture nothing, so their state lives in statics reset at the start
    // of the test.
    static std::string watched;
    static int lookups;
    watched = at(derived) + "/App-abc";
    lookups = 0;
    dir.writeFile("home/" + std::string(derived) + "/App-abc/Build/out.o", std::string(3000, 'o'));
    test::SysCallOverride calls;
    calls.table().lstat = [](const char* path, struct stat* status) {
        if (path == watched) ++lookups;
        return ::lstat(path, status);
    };
    const auto result = scan(configuration(ScanScope::folders));
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_TRUE(result.items[0].measurement.complete);
    EXPECT_EQ(result.items[0].measurement.files, 1);
    // A second lstat of the same folder would raise this to 2.
    EXPECT_EQ(lookups, 1);
}

// The known folders are listed through the system-call table like the walks, so one
// listing fault is injected the same way: an interruption is retried, an error ends
// the listing and nothing of that folder is admitted.
TEST_F(ScannerTest, KnownFolderListingsRetryInterruptionsAndGiveUpOnErrors) {
    // Shared with the capture-free overrides: the folders to watch, the descriptors opened on
    // them, and the error to inject.
    static std::set<std::string> listedFolders;
    static std::set<int> listings;
    static int failure;
    listedFolders = {at(derived), at(devicesFolder)};
    dir.makeDir("home/" + std::string(derived) + "/App-abc");
    dir.makeDir("home/" + std::string(devicesFolder) + "/" + deviceName(1));
    test::SysCallOverride calls;
    calls.table().open = [](const char* path, int flags, mode_t mode) {
        const int fd = ::open(path, flags, mode);
        // Only directory opens of the two watched folders are recorded, so file reads and other
        // listings run untouched.
        if ((flags & O_DIRECTORY) != 0 && listedFolders.contains(path)) listings.insert(fd);
        return fd;
    };
    calls.table().getdents64 = [](int fd, void* buffer, size_t count) -> ssize_t {
        // erase returns 1 only on a descriptor's first read, so each watched listing fails exactly
        // once and any retry reads normally.
        if (listings.erase(fd) == 1) {
            errno = failure;
            return -1;
        }
        return sys::realTable().getdents64(fd, buffer, count);
    };
    // EINTR is retried and both children are admitted; EIO ends the listing, so neither folder
    // yields an item and neither raises a note.
    for (const int error : {EINTR, EIO}) {
        failure = error;
        // Cleared so a descriptor number left from the previous scan cannot fail a listing in this
        // one.
        listings.clear();
        const auto result = scan(configuration(ScanScope::folders));
        EXPECT_EQ(result.items.size(), error == EINTR ? 2u : 0u) << error;
        EXPECT_TRUE(result.notes.empty());
    }
}

// With nothing created under the home, known locations that do not exist are passed over without
// notes or skipped counts.
TEST_F(ScannerTest, MissingLibraryFoldersGiveNoItemsAndNoNotes) {
    const auto result = scan(configuration(ScanScope::folders));
    EXPECT_TRUE(result.items.empty());
    EXPECT_TRUE(result.notes.empty());
    EXPECT_EQ(result.coverage.skippedLocations, 0);
}

// Build-folder children are admitted as caches when a tool's settings name them, as builds
// otherwise, and a linked child is not admitted at all.
TEST_F(ScannerTest, DerivedDataTakesFoldersOnlyAndNeverCountsAnAdmittedLocationTwice) {
    dir.makeDir("home/" + std::string(derived) + "/App-abc/pnpm-store");
    dir.makeDir("home/" + std::string(derived) + "/Shared-cache");
    dir.makeDir("home/" + std::string(derived) + "/Plain");
    dir.makeDir("elsewhere/Linked");
    dir.symlink(dir / "elsewhere/Linked", "home/" + std::string(derived) + "/Linked");
    // These two settings files make the scan treat the named folders as caches before it lists the
    // build folder.
    dir.writeFile("home/.npmrc", "store-dir=" + at(derived) + "/App-abc/pnpm-store\n");
    dir.writeFile("home/.yarnrc", "cache-folder \"" + at(derived) + "/Shared-cache\"\n");

    const auto result = scan(configuration(ScanScope::folders));
    // The cache inside App-abc keeps App-abc out; Shared-cache is met again and skipped silently.
    EXPECT_EQ(result.notes, Paths{"Overlapping parent omitted from totals: " + at(derived) + "/App-abc"});
    const auto items = byPath(result.items);
    // Three items: the linked folder is left out and App-abc is replaced by its cache.
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(items.at(at(derived) + "/App-abc/pnpm-store").kind, StorageKind::caches);
    EXPECT_EQ(items.at(at(derived) + "/Shared-cache").kind, StorageKind::caches);
    EXPECT_EQ(items.at(at(derived) + "/Plain").kind, StorageKind::builds);
}

// ---- Scope "folders" and the managed storage roots ---------------------------------------

TEST_F(ScannerTest, FoldersScopeWithTheRootFolderMeasuresBothManagedRoots) {
    makeKnownLocations();
    const auto result = scan(configuration(ScanScope::folders, {"/"}));
    const auto items = byPath(result.items);
    ASSERT_TRUE(items.contains(at(avd)));
    ASSERT_TRUE(items.contains(at(vms)));
    EXPECT_EQ(items.at(at(avd)).title, "Android virtual-device data");
    EXPECT_EQ(items.at(at(vms)).title, "Docker Desktop VM data");
    // Folders scope never adds the coverage sentence.
    EXPECT_EQ(std::count(result.notes.begin(), result.notes.end(), coverageSentence), 0);
}

// A root inside the VM folder is measured at its own path but keeps the VM folder's title and
// protection; neither managed root itself is measured.
TEST_F(ScannerTest, FoldersScopeRootInsideTheVMFolderIsMeasuredAsDockerData) {
    makeKnownLocations();
    const auto inside = at(vms) + "/0";
    const auto result = scan(configuration(ScanScope::folders, {inside}));
    const auto items = byPath(result.items);
    ASSERT_TRUE(items.contains(inside));
    EXPECT_EQ(items.at(inside).title, "Docker Desktop VM data");
    EXPECT_EQ(items.at(inside).protection, "Review only · managed device data");
    EXPECT_FALSE(items.contains(at(vms)));
    EXPECT_FALSE(items.contains(at(avd)));
}

TEST_F(ScannerTest, FoldersScopeMeasuresTheShortestManagedTargetFirst) {
    makeKnownLocations();
    // The inside root is listed first, but the VM folder that holds it is measured and the inside root
    // skipped.
    const auto result = scan(configuration(ScanScope::folders, {at(vms) + "/0", home}));
    const auto items = byPath(result.items);
    EXPECT_TRUE(items.contains(at(vms)));
    EXPECT_TRUE(items.contains(at(avd)));
    EXPECT_FALSE(items.contains(at(vms) + "/0"));
    EXPECT_TRUE(result.notes.empty());
}

// ---- Reuse ------------------------------------------------------------------------------

Measurement cachedMeasurement(bool complete = true) {
    return Measurement{424242, 434343, 7, std::nullopt, std::string(64, 'c'), complete};
}

// One reuse scenario: the changed-path list handed to the scan, or none, and whether the cached
// measurement is expected to be reused.
struct ReuseCase {
    const char* name;
    std::optional<Paths> changed; // "~" stands for the home folder
    bool reused;
};

// Lets GoogleTest print a case by its name instead of its bytes.
void PrintTo(const ReuseCase& c, std::ostream* out) {
    *out << c.name;
}

class ReuseTest : public ScannerTest, public ::testing::WithParamInterface<ReuseCase> {};

// The cached item differs from a fresh one in title, protection and measurement, so the checks
// below show that only the measurement is carried over.
TEST_P(ReuseTest, ReusesOnlyUnchangedCompleteMeasurements) {
    const auto& c = GetParam();
    const auto location = at(".npm/_cacache");
    dir.writeFile("home/.npm/_cacache/index", "x");
    Changed changed;
    // With no list at all, changed stays empty, which the "absent" case expects to force a fresh
    // measurement.
    if (c.changed) {
        changed.emplace();
        // Taken by value so "~" can be replaced without touching the parameter.
        for (auto path : *c.changed) {
            if (path.starts_with("~")) path.replace(0, 1, home);
            changed->insert(path);
        }
    }
    const std::vector<StorageItem> cached{StorageItem::make({.url = location,
                                                             .kind = StorageKind::caches,
                                                             .title = "Old title",
                                                             .explanation = "old",
                                                             .rebuild = "old",
                                                             .measurement = cachedMeasurement(),
                                                             .protection = "Old protection"})};
    const auto result = scan(configuration(ScanScope::folders), std::nullopt, cached, changed);
    ASSERT_EQ(result.items.size(), 1u);
    const auto& item = result.items.front();
    // Reuse shows as equality with the cached values; a fresh measurement of the one-byte file
    // differs.
    EXPECT_EQ(item.measurement == cachedMeasurement(), c.reused);
    EXPECT_EQ(result.reusedMeasurements, c.reused ? 1 : 0);
    if (!c.reused) {
        EXPECT_EQ(item.measurement.files, 1);
    }
    // Nothing but the measurement is taken over.
    EXPECT_EQ(item.title, "_cacache");
    EXPECT_EQ(item.protection, std::nullopt);
    // A reused measurement is still audited.
    EXPECT_TRUE(item.safety);
}

// Reuse needs a change list: none at all forces measuring, an empty one allows reuse, and any
// changed path at, inside or above the location blocks it. Siblings and "_cacache2" show the match
// is by whole path components, and the non-canonical path shows changes are normalised first.
INSTANTIATE_TEST_SUITE_P(
    Changes, ReuseTest,
    ::testing::Values(ReuseCase{"absent", std::nullopt, false}, ReuseCase{"empty", Paths{}, true},
                      ReuseCase{"inside", Paths{"~/.npm/_cacache/index"}, false},
                      ReuseCase{"inside, not canonical", Paths{"~/.npm/_cacache/./index/"}, false},
                      ReuseCase{"at", Paths{"~/.npm/_cacache"}, false},
                      ReuseCase{"parent", Paths{"~/.npm"}, false}, ReuseCase{"home", Paths{"~"}, false},
                      ReuseCase{"sibling", Paths{"~/.npm/_logs", "~/.cache/pip"}, true},
                      ReuseCase{"same prefix, other folder", Paths{"~/.npm/_cacache2"}, true}),
    [](const auto& testInfo) {
        // GoogleTest names may hold only letters, digits and underscores, so "inside, not
        // canonical" becomes "inside__not_canonical".
        std::string name = testInfo.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// Even with an empty change list, which allows reuse, an incomplete measurement is taken again.
TEST_F(ScannerTest, IncompleteCachedMeasurementIsNeverReused) {
    dir.makeDir("home/.npm/_cacache");
    const std::vector<StorageItem> cached{StorageItem::make({.url = at(".npm/_cacache"),
                                                             .kind = StorageKind::caches,
                                                             .title = "t",
                                                             .explanation = "e",
                                                             .rebuild = "r",
                                                             .measurement = cachedMeasurement(false)})};
    // Changed(std::in_place) is a present but empty set: nothing changed.
    const auto result = scan(configuration(ScanScope::folders), std::nullopt, cached, Changed(std::in_place));
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_NE(result.items.front().measurement, cachedMeasurement(false));
    EXPECT_EQ(result.reusedMeasurements, 0);
}

// Two cached items share one path; the first one's measurement wins and the second, with 1 byte,
// is ignored.
TEST_F(ScannerTest, FirstCachedItemOfAPathIsTheOneReused) {
    dir.makeDir("home/.npm/_cacache");
    auto second = cachedMeasurement();
    second.bytes = 1;
    const std::vector<StorageItem> cached{StorageItem::make({.url = at(".npm/_cacache"),
                                                             .kind = StorageKind::caches,
                                                             .title = "t",
                                                             .explanation = "e",
                                                             .rebuild = "r",
                                                             .measurement = cachedMeasurement()}),
                                          StorageItem::make({.url = at(".npm/_cacache"),
                                                             .kind = StorageKind::caches,
                                                             .title = "t",
                                                             .explanation = "e",
                                                             .rebuild = "r",
                                                             .measurement = second})};
    const auto result = scan(configuration(ScanScope::folders), std::nullopt, cached, Changed(std::in_place));
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items.front().measurement, cachedMeasurement());
}

// Simulator items are measured afresh even when a complete cached measurement exists and nothing
// changed.
TEST_F(ScannerTest, SimulatorDevicesAreAlwaysMeasuredAgain) {
    const auto device = at(devicesFolder) + "/" + deviceName(1);
    dir.writeFile("home/" + std::string(devicesFolder) + "/" + deviceName(1) + "/data", "x");
    const std::vector<StorageItem> cached{StorageItem::make({.url = device,
                                                             .kind = StorageKind::simulators,
                                                             .title = "t",
                                                             .explanation = "e",
                                                             .rebuild = "r",
                                                             .measurement = cachedMeasurement()})};
    const auto result = scan(configuration(ScanScope::folders), std::nullopt, cached, Changed(std::in_place));
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_NE(result.items.front().measurement, cachedMeasurement());
    EXPECT_EQ(result.reusedMeasurements, 0);
}

// ---- Simulator devices ---------------------------------------------------------------------

TEST(ReviewDevicePattern, IsAnchoredAndCaseSensitive) {
    // Each accepted name begins with one of the patterns in the same case.
    for (const char* name : {"QDReview", "QD iPhone Review", "VORL-12 Review", "ZM Reviewer", "ZM Review QD"})
        EXPECT_TRUE(Scanner::matchesReviewDevicePattern(name)) << name;
    // Lowercase, a leading space, a prefix elsewhere in the name, a bare prefix, a line break
    // between the words and the empty string all fail.
    for (const char* name : {"qd Review", "QD review", " QD Review", "My QD Review", "Review QD", "QD",
                             "VOR Review", "QD\nReview", "ZM\xE2\x80\xA8Review", ""})
        EXPECT_FALSE(Scanner::matchesReviewDevicePattern(name)) << name;
}

// One inventory scenario: the device folder's name, the inventory handed to the scan, and the
// title, protection, explanation and device identifier expected.
struct DeviceCase {
    const char* name;
    std::string folder;
    Devices devices;
    std::string title;
    std::optional<std::string> protection;
    bool reviewSentence;
    std::string deviceID;
};

void PrintTo(const DeviceCase& c, std::ostream* out) {
    *out << c.name;
}

// The same identifier in both cases, so matching between folder name and inventory can be tested
// both ways.
const std::string upperID = "ABCDEF01-2345-4678-9ABC-DEF012345678";
const std::string lowerID = "abcdef01-2345-4678-9abc-def012345678";

// Builds an inventory entry; the last field is always true here.
SimulatorDevice device(std::string udid, std::string name, std::string state) {
    return SimulatorDevice{std::move(udid), std::move(name), std::move(state), true};
}

class DeviceTest : public ScannerTest, public ::testing::WithParamInterface<DeviceCase> {};

// A single device folder is scanned with the case's inventory, and the item must follow the
// inventory wherever one entry matches.
TEST_P(DeviceTest, TitleProtectionAndIdentifierFollowTheInventory) {
    const auto& c = GetParam();
    dir.writeFile("home/" + std::string(devicesFolder) + "/" + c.folder + "/data", "x");
    const auto result = scan(configuration(ScanScope::folders), c.devices);
    ASSERT_EQ(result.items.size(), 1u);
    const auto& item = result.items.front();
    EXPECT_EQ(item.url, at(devicesFolder) + "/" + c.folder);
    EXPECT_EQ(item.kind, StorageKind::simulators);
    EXPECT_EQ(item.title, c.title);
    EXPECT_EQ(item.protection, c.protection);
    EXPECT_EQ(item.explanation, simulatorExplanation + (c.reviewSentence ? reviewSentence : ""));
    EXPECT_EQ(item.deviceID, c.deviceID);
    EXPECT_TRUE(result.notes.empty());
}

// Without an inventory or a match, the title is "Simulator" plus the folder name's first group,
// the protection says the inventory is unavailable and the identifier is the folder name. A match
// ignores case and takes the inventory's name and identifier, a Booted or Creating state gives "In
// use or unknown state", the first matching entry wins, and only a case-exact name anchored at the
// start adds the review sentence.
INSTANTIATE_TEST_SUITE_P(
    Inventory, DeviceTest,
    ::testing::Values(
        DeviceCase{"no inventory", upperID, std::nullopt, "Simulator ABCDEF01", "Inventory unavailable",
                   false, upperID},
        DeviceCase{"no match", lowerID, std::vector{device(deviceName(9), "Other", "Shutdown")},
                   "Simulator abcdef01", "Inventory unavailable", false, lowerID},
        DeviceCase{"case-insensitive match", upperID, std::vector{device(lowerID, "iPhone 15", "Shutdown")},
                   "iPhone 15", std::nullopt, false, lowerID},
        DeviceCase{"booted", lowerID, std::vector{device(upperID, "iPhone 15", "Booted")}, "iPhone 15",
                   "In use or unknown state", false, upperID},
        DeviceCase{"first match wins", upperID,
                   std::vector{device(upperID, "First", "Creating"), device(upperID, "Second", "Shutdown")},
                   "First", "In use or unknown state", false, upperID},
        DeviceCase{"review name", upperID, std::vector{device(upperID, "QD Review iPhone", "Shutdown")},
                   "QD Review iPhone", std::nullopt, true, upperID},
        DeviceCase{"review name in lower case", upperID,
                   std::vector{device(upperID, "qd review iPhone", "Shutdown")}, "qd review iPhone",
                   std::nullopt, false, upperID},
        DeviceCase{"review prefix not at the start", upperID,
                   std::vector{device(upperID, "My QD Review", "Shutdown")}, "My QD Review", std::nullopt,
                   false, upperID}),
    [](const auto& testInfo) {
        std::string name = testInfo.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// Only folders named exactly like a device identifier become devices; a plain file with such a
// name is noted, while other entries are passed over silently.
TEST_F(ScannerTest, DeviceFolderEntriesThatAreNoDevices) {
    const std::string folder = "home/" + std::string(devicesFolder);
    dir.writeFile(folder + "/device_set.plist", xmlPlist("<dict/>"));
    dir.makeDir(folder + "/not-a-uuid");
    dir.makeDir(folder + "/" + deviceName(1) + "x");
    dir.writeFile(folder + "/" + deviceName(2), "a plain file named like a device");
    const auto result = scan(configuration(ScanScope::folders));
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(result.notes, Paths{notLocalNote + at(devicesFolder) + "/" + deviceName(2)});
}

// Each case's device.plist goes in its own device folder; the last boot must be read from the
// valid, small, shallow ones only and left empty otherwise.
TEST_F(ScannerTest, LastBootIsReadFromTheDevicePropertyList) {
    const auto bootDate = *dateFromReferenceSeconds(bootSeconds);
    const auto bootXML = "<dict><key>UDID</key><string>x</string><key>lastBootedAt</key>"
                         "<date>2024-03-01T12:00:00Z</date></dict>";
    // Builds a document of exactly size bytes: the frame with an empty pad is measured first and
    // the pad fills the rest, so sizedXML(65'536) is 65,536 bytes long.
    const auto sizedXML = [&](std::size_t size) {
        // Offset 6 is just after "<dict>", so inserted entries land first inside the top
        // dictionary.
        const auto frame = xmlPlist(std::string(bootXML).insert(6, "<key>pad</key><string></string>"));
        return xmlPlist(std::string(bootXML).insert(
            6, "<key>pad</key><string>" + std::string(size - frame.size(), 'p') + "</string>"));
    };
    // An entry holding `levels` arrays inside one another, for inside the top dictionary.
    const auto nestedArrays = [](std::size_t levels) {
        std::string text = "<key>deep</key>";
        for (std::size_t i = 0; i < levels; ++i)
            text += "<array>";
        for (std::size_t i = 0; i < levels; ++i)
            text += "</array>";
        return text;
    };
    // Like nestedArrays, but each opening tag has a NUL byte before its ">"; the length 8 keeps
    // that NUL in the string.
    const auto nullEndedArrays = [](std::size_t levels) {
        std::string text = "<key>deep</key>";
        for (std::size_t i = 0; i < levels; ++i)
            text += std::string("<array\0>", 8);
        for (std::size_t i = 0; i < levels; ++i)
            text += "</array>";
        return text;
    };
    struct Case {
        std::string plist;
        std::optional<Date> lastBoot;
    };
    // Only a date under lastBootedAt in a top dictionary counts; strings, reals, a top array,
    // garbage and truncated text give no date. The limits are checked on both sides: 65,536 bytes
    // pass and 65,537 do not, 63 nested arrays pass and 64 do not.
    std::vector<Case> cases{
        {binaryPlist(dictionaryWith("lastBootedAt", plist_new_date(bootSeconds, 0))), bootDate},
        {xmlPlist(bootXML), bootDate},
        {xmlPlist("<dict><key>name</key><string>iPhone</string></dict>"), std::nullopt},
        {xmlPlist("<dict><key>lastBootedAt</key><string>2024-03-01T12:00:00Z</string></dict>"), std::nullopt},
        {binaryPlist(dictionaryWith("lastBootedAt", plist_new_real(bootSeconds))), std::nullopt},
        {xmlPlist("<array><date>2024-03-01T12:00:00Z</date></array>"), std::nullopt},
        {"bplist00 not really", std::nullopt},
        {"<plist><dict><key>lastBootedAt</key><date>", std::nullopt},
        {std::string("\0\1\2\3", 4), std::nullopt},
        // Larger than 1,048,576 bytes, although well formed.
        {xmlPlist("<dict><key>lastBootedAt</key><date>2024-03-01T12:00:00Z</date><key>pad</key><string>" +
                  std::string(1048576, 'p') + "</string></dict>"),
         std::nullopt},
        // Real ones are a few kilobytes and flat: up to 64 KiB and 64 levels are read.
        {sizedXML(65'536), bootDate},
        {sizedXML(65'537), std::nullopt},
        {chainedBinaryPlist(0), bootDate},
        {chainedBinaryPlist(63), bootDate},
        {chainedBinaryPlist(64), std::nullopt},
        {xmlPlist(std::string(bootXML).insert(6, nestedArrays(63))), bootDate},
        {xmlPlist(std::string(bootXML).insert(6, nestedArrays(64))), std::nullopt},
        // The parser opens a level for a tag name ended by a NUL byte.
        {xmlPlist(std::string(bootXML).insert(6, nullEndedArrays(100))), std::nullopt},
        // Levels after a comment opened inside a DOCTYPE's internal subset, which the
        // parser ends at the first "]>".
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist [ <!-- ]>\n<plist version=\"1.0\">" +
             std::string(bootXML).insert(6, nestedArrays(100)) + "</plist>",
         std::nullopt},
        // Deep enough to overflow the parser's stack, were it ever parsed.
        {chainedBinaryPlist(150'000), std::nullopt},
        // Seconds past 2^31 after 2001, in either format.
        {chainedBinaryPlist(0, 4'000'000'000.0), dateFromReferenceSeconds(4'000'000'000.0)},
        {xmlPlist("<dict><key>lastBootedAt</key><date>2100-01-01T00:00:00Z</date></dict>"),
         dateFromReferenceSeconds(4'102'444'800.0 - referenceDateUnixSeconds)},
    };
    // Keyed by device folder name, which is also the item's deviceID when no inventory is given.
    std::map<std::string, std::optional<Date>> expected;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // The case index becomes the device number, so each case lands in its own folder.
        const auto name = deviceName(static_cast<int>(index));
        dir.writeFile("home/" + std::string(devicesFolder) + "/" + name + "/device.plist",
                      cases[index].plist);
        expected[name] = cases[index].lastBoot;
    }
    // No property list, and one reached through a symbolic link.
    expected[deviceName(100)] = std::nullopt;
    dir.makeDir("home/" + std::string(devicesFolder) + "/" + deviceName(100));
    expected[deviceName(101)] = std::nullopt;
    // Device 101's property list is a link to device 1's valid one, yet it is expected to yield no
    // date.
    dir.symlink(at(devicesFolder) + "/" + deviceName(1) + "/device.plist",
                "home/" + std::string(devicesFolder) + "/" + deviceName(101) + "/device.plist");

    const auto result = scan(configuration(ScanScope::folders));
    // One item per case plus the two extra devices.
    ASSERT_EQ(result.items.size(), expected.size());
    for (const auto& item : result.items) {
        ASSERT_TRUE(item.deviceID);
        EXPECT_EQ(item.lastBoot, expected.at(*item.deviceID)) << *item.deviceID;
    }
}

// Checks the depth test on raw bytes, both binary and XML, including inputs a parser would expand,
// loop on or misread.
TEST(DevicePropertyList, NestingIsMeasuredWithoutParsing) {
    // Forty arrays, each holding the next one twice: 2^40 paths, 41 levels.
    std::vector<BinaryObject> shared;
    // Array i refers twice to array i+1, so expanding every path would visit 2^40 nodes while the
    // depth stays 41.
    for (std::size_t i = 0; i < 40; ++i)
        shared.push_back({"\xA2", {i + 1, i + 1}});
    shared.push_back({"\xA0", {}});
    const auto sharedList = handWrittenBinaryPlist(shared);
    // An array holding itself, and one holding an object that does not exist.
    const auto cycle = handWrittenBinaryPlist({{"\xA1", {1}}, {"\xA1", {0}}});
    // One array referring to itself through object 0.
    auto dangling = handWrittenBinaryPlist({{"\xA1", {0}}});
    // Byte 8 is the array's marker and byte 9 its one-byte reference; 5 points past the only
    // object.
    dangling[9] = '\x05';
    // A count written as a following integer: 0xAF, then 0x10 and one byte.
    const auto longArray =
        handWrittenBinaryPlist({{"\xAF\x10\x10", std::vector<std::size_t>(16, 1)}, {"\xA0", {}}});

    struct Case {
        const char* name;
        std::string bytes;
        std::size_t limit;
        bool within;
    };
    // A limit equal to the depth passes and one less fails. Cycles, missing objects and a header
    // alone fail at any limit, and a scalar at the top fits even a limit of 0. The XML cases show
    // tags counted even in comments, CDATA, quoted attributes, nested plist elements and NUL-ended
    // names.
    const Case cases[] = {
        {"shared objects", sharedList, 41, true},
        {"shared objects, one level short", sharedList, 40, false},
        {"cycle", cycle, 64, false},
        {"reference past the objects", dangling, 64, false},
        {"long count", longArray, 2, true},
        {"long count, one level short", longArray, 1, false},
        {"trailer only", "bplist00", 64, false},
        {"scalar at the top", handWrittenBinaryPlist({{"\x09", {}}}), 0, true},
        {"XML self-closed containers", "<plist><dict><key>a</key><array/><dict /></dict></plist>", 1, true},
        // Tags in comments and CDATA count: readers differ in what they pass over unread.
        {"XML comment and CDATA", "<dict><!-- <dict> --><string><![CDATA[<array>]]></string></dict>", 3,
         true},
        {"XML comment and CDATA, one level short",
         "<dict><!-- <dict> --><string><![CDATA[<array>]]></string></dict>", 2, false},
        {"XML containers with spaces", "<dict ><array\n>\n</array ></dict>", 1, false},
        // libplist skips an internal subset to its first "]>", so the levels after it are built.
        {"XML levels after a DOCTYPE subset holding a comment",
         "<!DOCTYPE plist [ <!-- ]><plist><dict><array><array/></array></dict></plist>", 1, false},
        // Quoted text inside a tag, which libplist reads past: three levels, and two.
        {"XML closing tags in a quoted attribute",
         "<dict><key>k</key><array x=\"</array></dict>\"><array></array></array></dict>", 2, false},
        {"XML self-closed inside a quoted attribute", "<dict><array x=\"/>\"></array></dict>", 1, false},
        {"XML plist inside the plist", "<plist><plist><dict></dict></plist></plist>", 1, false},
        {"XML container tag ended by a NUL", std::string("<dict><array\0></array></dict>", 29), 1, false},
        {"XML NUL in a string", std::string("<dict><key>k</key><string>a\0b</string></dict>", 45), 64, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevicePropertyList::nestedWithin(c.bytes, c.limit), c.within) << c.name;
}

// Lists whose shared references would make the parser copy too many objects are refused before
// parsing, while a single object referred to many times is still read.
TEST(DevicePropertyList, ListsTheParserWouldCopyPastTheSizeLimitAreNotParsed) {
    // {"lastBootedAt": date, "deep": arrays each holding the next one twice}: the
    // parser copies a shared object for every reference, so `levels` arrays become
    // 2^levels nodes. One scalar referred to many times is what real writers make.
    const auto sharedArrays = [](std::size_t levels, std::size_t references) {
        std::vector<BinaryObject> objects{{"\xD2", {1, 2, 3, 4}},
                                          {"\x5ClastBootedAt", {}},
                                          {"\x54"
                                           "deep",
                                           {}},
                                          {dateObject(bootSeconds), {}}};
        for (std::size_t i = 0; i < levels; ++i)
            objects.push_back({std::string("\xAF\x11") + static_cast<char>(references >> 8) +
                                   static_cast<char>(references & 0xFF),
                               std::vector<std::size_t>(references, objects.size() + 1)});
        objects.push_back({"\x09", {}});
        return handWrittenBinaryPlist(objects);
    };
    const auto bootDate = dateFromReferenceSeconds(bootSeconds);
    // One level of 30,000 references to one scalar is read normally.
    EXPECT_EQ(DevicePropertyList::lastBootedAt(sharedArrays(1, 30'000)), bootDate);
    // 300 × 300 = 90,000 copies: refused.
    EXPECT_EQ(DevicePropertyList::lastBootedAt(sharedArrays(2, 300)), std::nullopt);
    // 2^17 = 131,072 copies from only 17 small arrays: refused.
    EXPECT_EQ(DevicePropertyList::lastBootedAt(sharedArrays(17, 2)), std::nullopt);
}

// ---- Notes, budget and the closing sort ---------------------------------------------------

// The coverage note's last sentence: root reads every folder, and so does a copy
// holding a right that passes over file permissions; no other right does.
TEST(ProcessRights, AdministratorIsRootOrAReaderPastPermissions) {
    // The two rights that pass file permissions for reading; every other bit is tested against
    // them below.
    constexpr std::uint64_t passing = (1ull << CAP_DAC_OVERRIDE) | (1ull << CAP_DAC_READ_SEARCH);
    const struct {
        const char* name;
        uid_t user;
        std::uint64_t rights;
        bool administrator;
    } cases[] = {
        {"a user", 1000, 0, false},
        {"root", 0, 0, true},
        {"root with its usual rights", 0, ~0ull, true},
        {"CAP_DAC_READ_SEARCH", 1000, 1ull << CAP_DAC_READ_SEARCH, true},
        {"CAP_DAC_OVERRIDE", 1000, 1ull << CAP_DAC_OVERRIDE, true},
        {"CAP_SYS_ADMIN", 1000, 1ull << CAP_SYS_ADMIN, false},
        {"every other right", 1000, ~passing, false},
    };
    // administrator is given the user id and the right bits directly, so no process rights are
    // needed to test it.
    for (const auto& c : cases)
        EXPECT_EQ(ProcessRights::administrator(c.user, c.rights), c.administrator) << c.name;
}

// 60 plain files named like devices each raise a note; only the first 50 are kept, all 60 count as
// skipped, and in the default scope the coverage sentence follows as the 51st.
TEST_F(ScannerTest, KeepsFiftyNotesAndTheCoverageSentenceAsTheFiftyFirst) {
    for (int number = 0; number < 60; ++number)
        dir.writeFile("home/" + std::string(devicesFolder) + "/" + deviceName(number), "x");
    const auto result = scan(configuration());
    EXPECT_EQ(result.coverage.skippedLocations, 60);
    ASSERT_EQ(result.notes.size(), 51u);
    for (std::size_t index = 0; index < 50; ++index)
        EXPECT_TRUE(result.notes[index].starts_with(notLocalNote)) << result.notes[index];
    EXPECT_EQ(result.notes.back(), coverageSentence);

    // In folders scope the same refusals leave exactly 50 notes, since no coverage sentence is
    // added.
    const auto folders = scan(configuration(ScanScope::folders));
    EXPECT_EQ(folders.notes.size(), 50u);
    EXPECT_EQ(folders.coverage.skippedLocations, 60);
}

// With 50 notes already held, the budget note still counts as a skipped location but is not kept.
TEST_F(ScannerTest, BudgetNoteIsCountedButNotKeptWhenFiftyAreHeld) {
    for (int number = 0; number < 60; ++number)
        dir.writeFile("home/" + std::string(devicesFolder) + "/" + deviceName(number), "x");
    const auto scanConfiguration = configuration();
    // Stays null until the run below exists; the clock checks it so any earlier call reads the
    // start time.
    Scanner::ScanRun* running = nullptr;
    // The time budget runs out once 55 locations were skipped.
    ScanEnvironment spending{
        [&] { return running && running->state().coverage.skippedLocations >= 55 ? base + 1h : base; },
        [] { return fixedRunID; }, environment.administrator};
    const ScanProgress noProgress;
    const ScanDiscovered noItems;
    // Built directly instead of through scan() so the clock can look at the run's state.
    Scanner::ScanRun run({.configuration = scanConfiguration,
                          .cancellation = cancellation,
                          .progress = noProgress,
                          .discovered = noItems,
                          .environment = spending});
    running = &run;
    const auto result = run.run();
    EXPECT_TRUE(result.coverage.limited);
    // 55 refused devices, one more skipped before the clock was next read, and one for the budget
    // note give 56.
    EXPECT_EQ(result.coverage.skippedLocations, 56);
    ASSERT_EQ(result.notes.size(), 51u);
    EXPECT_EQ(std::count(result.notes.begin(), result.notes.end(), budgetNote), 0);
    EXPECT_EQ(result.notes.back(), coverageSentence);
}

// Each discovered item advances the clock 11 seconds, past the 10-second budget, so only the first
// known location is admitted.
TEST_F(ScannerTest, SpentTimeBudgetKeepsWhatWasFoundAndEndsWithTheBudgetNote) {
    makeKnownLocations();
    onDiscovered = [this](const StorageItem&) { clock += 11s; };
    const auto result = scan(configuration(ScanScope::mac, {}, 10));
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items.front().url, at(avd));
    EXPECT_TRUE(result.coverage.limited);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.notes, (Paths{budgetNote, coverageSentence}));
    // The budget note itself is the one skipped location.
    EXPECT_EQ(result.coverage.skippedLocations, 1);
    ASSERT_EQ(auditor.calls.size(), 1u);
    // The audit deadline is the start time plus the 10-second budget.
    EXPECT_EQ(auditor.calls.front().deadline, base + 10s);
}

// With a budget of 0 seconds the first check already finds it spent; folders scope adds no
// coverage sentence, so the budget note stands alone.
TEST_F(ScannerTest, ZeroTimeBudgetAdmitsNothing) {
    makeKnownLocations();
    const auto result = scan(configuration(ScanScope::folders, {}, 0));
    EXPECT_TRUE(result.items.empty());
    EXPECT_TRUE(result.coverage.limited);
    EXPECT_EQ(result.notes, Paths{budgetNote});
}

// Four empty caches and one 200,000-byte cache: after the big one, the equal zero-byte items must
// keep the order they were streamed in, so the closing sort is stable.
TEST_F(ScannerTest, EqualSizesKeepTheirAdmissionOrder) {
    for (const char* cache : {".npm/_cacache", ".cache/pip", ".cache/uv", ".gradle/caches"})
        dir.makeDir(std::string("home/") + cache);
    dir.writeFile("home/.cache/yarn/big", std::string(200000, 'y'));
    const auto result = scan(configuration(ScanScope::folders));
    ASSERT_EQ(result.items.size(), 5u);
    EXPECT_EQ(result.items.front().url, at(".cache/yarn"));
    Paths streamedEmpty;
    for (const auto& item : streamed)
        if (item.measurement.bytes == 0) streamedEmpty.push_back(item.url);
    Paths resultTail;
    for (auto item = result.items.begin() + 1; item != result.items.end(); ++item)
        resultTail.push_back(item->url);
    EXPECT_EQ(streamedEmpty.size(), 4u);
    EXPECT_EQ(resultTail, streamedEmpty);
    // Shortest path first among the known caches.
    EXPECT_EQ(streamedEmpty.front(), at(".cache/uv"));
}

// ---- Progress ------------------------------------------------------------------------------

TEST_F(ScannerTest, ProgressWithinTheIntervalIsDropped) {
    makeKnownLocations();
    scan(configuration());
    EXPECT_EQ(streamed.size(), 5u);
    EXPECT_EQ(progress, Paths{"Measuring Android virtual-device data…"});

    progress.clear();
    streamed.clear();
    onDiscovered = [this](const StorageItem&) { clock += 250ms; };
    scan(configuration());
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(),
                            [](const std::string& message) { return message.starts_with("Measuring "); }),
              5);
}

// Messages pass only when more than 200 ms after the last one passed: 201 passes, 400 is only 199
// after it, and 402 is 201 after it.
TEST_F(ScannerTest, ThrottlePassesOnlyMessagesMoreThanTheIntervalApart) {
    const auto scanConfiguration = configuration();
    const auto handler = progressHandler();
    const ScanDiscovered noItems;
    Scanner::ScanRun run({.configuration = scanConfiguration,
                          .cancellation = cancellation,
                          .progress = handler,
                          .discovered = noItems,
                          .environment = environment});
    const std::vector<std::pair<std::chrono::milliseconds, bool>> steps{
        {0ms, true}, {100ms, false}, {200ms, false}, {201ms, true}, {400ms, false}, {402ms, true}};
    Paths expected;
    for (const auto& [offset, passes] : steps) {
        clock = base + offset;
        const auto message = "at " + std::to_string(offset.count());
        // report is called directly with the clock set beforehand, so each step's time is exact.
        run.report(message);
        if (passes) expected.push_back(message);
    }
    EXPECT_EQ(progress, expected);
}

// ---- Stop and pause ---------------------------------------------------------------------

TEST_F(ScannerTest, StopKeepsTheItemsFoundSoFar) {
    makeKnownLocations();
    onDiscovered = [this](const StorageItem&) { cancellation.cancel(); };
    const auto result = scan(configuration());
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items.front().url, at(avd));
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.coverage.limited);
    EXPECT_EQ(result.notes, Paths{coverageSentence});
}

// The clock advances one second per item so the Docker message is not dropped by the 200 ms
// progress throttle; cancelling on that message leaves its item partial.
TEST_F(ScannerTest, StopDuringMeasuringAddsThePartialItem) {
    makeKnownLocations();
    onDiscovered = [this](const StorageItem&) { clock += 1s; };
    // The root is the home, so both managed roots are measured and the Docker message is reported
    // before its measurement finishes.
    onProgress = [this](const std::string& message) {
        if (message == "Measuring Docker Desktop VM data…") cancellation.cancel();
    };
    const auto result = scan(configuration(ScanScope::folders, {home}));
    const auto items = byPath(result.items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items.at(at(avd)).measurement.complete);
    EXPECT_FALSE(items.at(at(vms)).measurement.complete);
    EXPECT_EQ(result.notes, Paths{"Partial measurement: " + at(vms) + ". Plan disabled for this item."});
    EXPECT_TRUE(result.cancelled);
}

// The first discovery pauses the scan; a second thread checks 100 ms later that no more items were
// found, then resumes, and the scan finishes with all five items.
TEST_F(ScannerTest, PauseHoldsTheScanUntilResumed) {
    makeKnownLocations();
    // Atomic because the resumer thread reads found while the scan thread increments it.
    std::atomic<int> found{0};
    std::atomic<int> foundWhilePaused{-1};
    std::thread resumer;
    onDiscovered = [&](const StorageItem&) {
        if (++found == 1) {
            cancellation.setPaused(true);
            resumer = std::thread([&] {
                std::this_thread::sleep_for(100ms);
                foundWhilePaused = found.load();
                cancellation.setPaused(false);
            });
        }
    };
    const auto result = scan(configuration());
    // Joined after the scan returns; the scan cannot finish before the resume releases it.
    resumer.join();
    EXPECT_EQ(foundWhilePaused, 1);
    EXPECT_EQ(result.items.size(), 5u);
    EXPECT_FALSE(result.cancelled);
}

// Stopping during a pause must wake the waiting scan and end it with the one item found before the
// pause.
TEST_F(ScannerTest, StopWhilePausedEndsTheScan) {
    makeKnownLocations();
    std::thread stopper;
    onDiscovered = [&](const StorageItem&) {
        // Only the first discovery pauses and starts the stopper thread.
        if (stopper.joinable()) return;
        cancellation.setPaused(true);
        stopper = std::thread([&] {
            std::this_thread::sleep_for(20ms);
            cancellation.cancel();
        });
    };
    const auto result = scan(configuration());
    stopper.join();
    EXPECT_EQ(result.items.size(), 1u);
    EXPECT_TRUE(result.cancelled);
}

// ---- Local operations ---------------------------------------------------------------------

TEST_F(ScannerTest, AddRefusesALocationInsideAnAdmittedOne) {
    dir.makeDir("home/work/inner");
    dir.makeDir("home/other/inner");
    const auto scanConfiguration = configuration(ScanScope::folders);
    const ScanProgress noProgress;
    const auto handler = discoveredHandler();
    Scanner::ScanRun run({.configuration = scanConfiguration,
                          .cancellation = cancellation,
                          .progress = noProgress,
                          .discovered = handler,
                          .environment = environment});
    // Calls on the run directly; only the admitted items reach the discovery handler.
    run.add(at("work"), StorageKind::builds, "work", "e", "r");
    run.add(at("work/inner"), StorageKind::builds, "inner", "e", "r");
    run.add(at("work"), StorageKind::builds, "again", "e", "r");
    EXPECT_EQ(run.state().items.size(), 1u);
    EXPECT_TRUE(run.state().notes.empty());

    // The other way round the outer location is refused with its note.
    run.add(at("other/inner"), StorageKind::builds, "inner", "e", "r");
    run.add(at("other"), StorageKind::builds, "other", "e", "r");
    EXPECT_EQ(run.state().items.size(), 2u);
    EXPECT_EQ(run.state().notes, Paths{"Overlapping parent omitted from totals: " + at("other")});
    EXPECT_EQ(streamed.size(), 2u);
}

// note counts every call as a skipped location but keeps only the first 50 texts; later ones are
// dropped, so the last kept is "note 49".
TEST_F(ScannerTest, EveryNoteCountsButOnlyFiftyAreKept) {
    const auto scanConfiguration = configuration();
    const ScanProgress noProgress;
    const ScanDiscovered noItems;
    Scanner::ScanRun run({.configuration = scanConfiguration,
                          .cancellation = cancellation,
                          .progress = noProgress,
                          .discovered = noItems,
                          .environment = environment});
    for (int number = 0; number < 70; ++number)
        run.note("note " + std::to_string(number));
    EXPECT_EQ(run.state().coverage.skippedLocations, 70);
    ASSERT_EQ(run.state().notes.size(), 50u);
    EXPECT_EQ(run.state().notes.back(), "note 49");
}

} // namespace
} // namespace sorvane
