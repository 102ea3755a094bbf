// Cleanup plans, in order: the plan's JSON and the strict planned-item decoding;
// then the planner over a fake simulator tool: planned and refused items,
// paths JSON cannot hold, incomplete measurements, simulator devices, a small
// plan's JSON and the empty selection.

#include "Core/base/JsonCoding.h"
#include "Core/base/ScanCancellation.h"
#include "Core/files/FileInspection.h"
#include "Core/model/StorageError.h"
#include "Core/plan/CleanupPlanner.h"
#include "support/SysCallOverride.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace sorvane {
namespace {

// The plan's JSON is only its items, as an array: each object's keys come out in alphabetical
// order whatever order the item declares them in, with two-space indentation. The plan's
// identifier and its kept notes never appear in it.
TEST(CleanupPlan, JsonIsTheItemsPrettyPrintedWithSortedKeys) {
    // A plan built by hand as identifier, items and kept notes. The second item's -1 estimate and
    // its title, with quotes and a non-ASCII dot, show which values go through unchanged.
    const CleanupPlan plan{
        Uuid::random(),
        {{"/home/u/.npm/_cacache", "npm cache", PlannedOperation::moveFolderToTrash, 4096},
         {"/home/u/Library/Developer/CoreSimulator/Devices/0D2B2C4E-8B4A-4E4B-9C1D-3E8F2A6B7C10",
          "iPhone 15 \"Pro\" · iOS 17", PlannedOperation::eraseSimulator, -1}},
        {"Kept: This item changed after the scan. Scan again before cleaning it."}};
    // In the expected text the quotes in the title are escaped as \" while the dot stays as it is.
    // The estimate of -1 is written as a plain negative number.
    EXPECT_EQ(plan.json(), R"([
  {
    "estimatedBytes": 4096,
    "operation": "moveFolderToTrash",
    "path": "/home/u/.npm/_cacache",
    "title": "npm cache"
  },
  {
    "estimatedBytes": -1,
    "operation": "eraseSimulator",
    "path": "/home/u/Library/Developer/CoreSimulator/Devices/0D2B2C4E-8B4A-4E4B-9C1D-3E8F2A6B7C10",
    "title": "iPhone 15 \"Pro\" · iOS 17"
  }
])");

    // Parsing the JSON back and decoding each entry must give items equal to the originals, so
    // json() and PlannedItem::fromJson agree field by field.
    const auto parsed = JsonCoding::parse(plan.json());
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(PlannedItem::fromJson(parsed[0]), plan.items[0]);
    EXPECT_EQ(PlannedItem::fromJson(parsed[1]), plan.items[1]);
}

// Both cases give the empty array. The second plan's only item has a path that JSON cannot carry,
// so json() returns "[]" instead of throwing or writing a partial entry.
TEST(CleanupPlan, EmptyAndUnwritablePlans) {
    EXPECT_EQ(CleanupPlan{}.json(), "[]");
    // Only a hand-built plan can hold such an item: the planner refuses it.
    const CleanupPlan unwritable{
        Uuid::random(), {{"/home/u/a\xff", "a", PlannedOperation::moveFolderToTrash, 1}}, {}};
    EXPECT_EQ(unwritable.json(), "[]");
}

// Decoding accepts an unknown extra key but nothing else loose: every other change to a valid
// object throws JsonError.
TEST(PlannedItem, DecodingIsStrict) {
    const PlannedItem item{"/p", "P", PlannedOperation::eraseSimulator, 7};
    // The extra "extra":true key is ignored and the rest decodes to the same item.
    EXPECT_EQ(
        PlannedItem::fromJson(JsonCoding::parse(
            R"({"path":"/p","title":"P","operation":"eraseSimulator","estimatedBytes":7,"extra":true})")),
        item);
    // Each rejected text differs from the accepted form in one way. The rejections are an
    // operation name in another case, an unknown operation, a missing operation, a fractional or
    // quoted estimate, a missing title, and an array instead of an object.
    for (const char* text : {
             R"({"path":"/p","title":"P","operation":"EraseSimulator","estimatedBytes":7})",
             R"({"path":"/p","title":"P","operation":"delete","estimatedBytes":7})",
             R"({"path":"/p","title":"P","estimatedBytes":7})",
             R"({"path":"/p","title":"P","operation":"eraseSimulator","estimatedBytes":7.5})",
             R"({"path":"/p","title":"P","operation":"eraseSimulator","estimatedBytes":"7"})",
             R"({"path":"/p","operation":"eraseSimulator","estimatedBytes":7})",
             R"(["/p"])",
         })
        EXPECT_THROW(PlannedItem::fromJson(JsonCoding::parse(text)), JsonError) << text;
}

// The identifier is upper case while the fixture stores the device folder in lower case, so
// matching the two must ignore case.
const std::string kDevice = "0D2B2C4E-8B4A-4E4B-9C1D-3E8F2A6B7C10";
// Reasons the planner puts after "title: " in a kept note. The tests compare them exactly, so any
// change in wording must be made here too.
const std::string kUnsafe = "This path is no longer a recognized cleanup target. Scan again.";
const std::string kChanged = "This item changed after the scan. Scan again before cleaning it.";
const std::string kIncomplete = "This item could not be fully inspected. It has been kept.";
const std::string kUnacknowledged = "Simulator data loss has not been acknowledged.";
const std::string kUnavailable = "The simulator inventory is unavailable. Nothing was deleted.";
const std::string kRunning = "This simulator is running or its state is unknown. It has been kept.";

// Stands in for the simulator tool. Each case replaces answer, which may also throw, and calls
// counts how many times the planner asked for the inventory.
class FakeSimulators final : public SimulatorManaging {
  public:
    // By default the inventory is empty, so a simulator item would find no matching device.
    std::function<std::vector<SimulatorDevice>()> answer = [] { return std::vector<SimulatorDevice>{}; };
    int calls = 0;

    std::vector<SimulatorDevice> inventory() override {
        ++calls;
        return answer();
    }
};

// Shifts only ASCII A to Z, so "0D2B" becomes "0d2b" and every other byte is left alone.
std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A home folder with an npm cache, a project's dependencies and one simulator device.
class CleanupPlannerTest : public ::testing::Test {
  public:
    // Members are initialised in declaration order: home is made inside dir, and the configuration
    // is built from home, so this order must stay.
    test::TempDir dir;
    std::string home = dir.makeDir("home");
    // The scan is rooted at home with home as its only folder. The user folders name a path this
    // fixture never creates.
    ScanConfiguration configuration = ScanConfiguration::make(
        home, {home}, ScanScope::folders, std::nullopt, std::nullopt, 500000, 300, 500000000,
        PathProfile::host(), UserFolders{"/nonexistent-user-home", std::nullopt});
    FakeSimulators simulators;

    // Writes an npm cache entry, a project with package.json and node_modules, and one simulator
    // device folder named by the lower-cased identifier. The refusal test calls it again before
    // each case, so files a previous case removed are written back.
    void SetUp() override {
        dir.writeFile("home/.npm/_cacache/index-v5/ab/cd", "entry");
        dir.writeFile("home/app/package.json", "{}");
        dir.writeFile("home/app/node_modules/left-pad/index.js", "module.exports = 1;");
        dir.writeFile("home/Library/Developer/CoreSimulator/Devices/" + lowercased(kDevice) + "/device.plist",
                      "p");
    }

    std::string cache() const { return home + "/.npm/_cacache"; }
    std::string device() const {
        return home + "/Library/Developer/CoreSimulator/Devices/" + lowercased(kDevice);
    }

    // The item as a scan would have stored it, with the scan's size replaced so
    // that the plan's estimate can be told from a fresh measurement.
    static StorageItem scanned(const std::string& path, StorageKind kind, std::string title,
                               std::optional<std::string> deviceID = std::nullopt) {
        // Measures the path as it is now, with a fresh token that is never cancelled and a limit
        // of Date::max().
        ScanCancellation token;
        Measurement measurement = FileInspection::measure(path, token, Date::max());
        // Only the size is overwritten. The rest of the measurement stays fresh, so an unchanged
        // item still matches. An estimate of 123456789 in a plan therefore proves the planner used
        // the scanned size rather than measuring again.
        measurement.bytes = 123456789;
        return StorageItem::make({.url = path,
                                  .kind = kind,
                                  .title = std::move(title),
                                  .explanation = "explanation",
                                  .rebuild = "rebuild",
                                  .measurement = measurement,
                                  .deviceID = std::move(deviceID)});
    }

    // Acknowledgement defaults to true, so simulator items pass the data-loss check unless a case
    // turns it off.
    CleanupPlan plan(const std::vector<StorageItem>& items, bool acknowledge = true) {
        return CleanupPlanner::make(items, configuration, simulators, acknowledge);
    }
};

// An unchanged cache and an unchanged dependencies folder are both planned as moves to the Trash.
// They keep the scanned estimate, and no notes are written.
TEST_F(CleanupPlannerTest, PlansUnchangedItemsWithTheScannedSize) {
    const auto result =
        plan({scanned(cache(), StorageKind::caches, "npm cache"),
              scanned(home + "/app/node_modules", StorageKind::dependencies, "app dependencies")});
    EXPECT_EQ(result.kept, std::vector<std::string>{});
    EXPECT_EQ(result.items, (std::vector<PlannedItem>{
                                {cache(), "npm cache", PlannedOperation::moveFolderToTrash, 123456789},
                                {home + "/app/node_modules", "app dependencies",
                                 PlannedOperation::moveFolderToTrash, 123456789}}));
    // Without a simulator item the inventory is never read.
    EXPECT_EQ(simulators.calls, 0);
}

// Each refusal yields exactly one kept note of the form "title: reason", and planning goes on: the
// simulator item after it is still planned.
TEST_F(CleanupPlannerTest, ARefusedItemBecomesANoteAndTheNextIsStillPlanned) {
    // Each case builds the item it will refuse against the fixture, changing files after the scan
    // where the case needs it.
    const struct {
        const char* name;
        std::function<StorageItem(CleanupPlannerTest&)> item;
        std::string note;
    } cases[] = {
        {"a file added after the scan",
         [](CleanupPlannerTest& t) {
             auto item = scanned(t.cache(), StorageKind::caches, "npm cache");
             // A new file under the cache changes the item after its measurement was taken, which
             // gives the changed note rather than the unsafe one.
             t.dir.writeFile("home/.npm/_cacache/index-v5/ab/new", "n");
             return item;
         },
         "npm cache: " + kChanged},
        {"a file touched after the scan",
         [](CleanupPlannerTest& t) {
             auto item = scanned(t.cache(), StorageKind::caches, "npm cache");
             const std::string file = t.cache() + "/index-v5/ab/cd";
             // UTIME_OMIT leaves the access time alone. Only the modification time moves, to
             // 1000000000 seconds and 5 nanoseconds, and that alone is enough to count as a
             // change.
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
             EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
             return item;
         },
         "npm cache: " + kChanged},
        {"no longer a cache target",
         [](CleanupPlannerTest& t) {
             // A folder beside _cacache under .npm is not a recognised cache target, so the note
             // is the unsafe one, not the changed one.
             return scanned(t.dir.makeDir("home/.npm/other"), StorageKind::caches, "other cache");
         },
         "other cache: " + kUnsafe},
        {"dependencies whose project is gone",
         [](CleanupPlannerTest& t) {
             auto item = scanned(t.home + "/app/node_modules", StorageKind::dependencies, "deps");
             // Without package.json the node_modules folder no longer belongs to a project, so it
             // stops being a target.
             std::remove((t.home + "/app/package.json").c_str());
             return item;
         },
         "deps: " + kUnsafe},
        {"a folder that is gone",
         [](CleanupPlannerTest& t) {
             auto item = scanned(t.cache(), StorageKind::caches, "npm cache");
             // A folder that no longer exists is reported as no longer a target, not as changed.
             std::filesystem::remove_all(t.cache());
             return item;
         },
         "npm cache: " + kUnsafe},
        {"a review item",
         [](CleanupPlannerTest& t) { return scanned(t.cache(), StorageKind::review, "big"); },
         "big: " + kUnsafe},
        {"a protected item",
         [](CleanupPlannerTest& t) {
             auto item = scanned(t.cache(), StorageKind::caches, "saved");
             // Any protection text at all refuses the item.
             item.protection = "Saved result · scan to verify";
             return item;
         },
         "saved: " + kUnsafe},
        {"a blocked item",
         [](CleanupPlannerTest& t) {
             auto item = scanned(t.cache(), StorageKind::caches, "blocked");
             // A blocked safety verdict refuses the item, even though it carries no reasons.
             item.safety = SafetyAssessment{CleanupVerdict::blocked, {}, {}};
             return item;
         },
         "blocked: " + kUnsafe},
        {"a title that cannot be written as JSON",
         [](CleanupPlannerTest& t) { return scanned(t.cache(), StorageKind::caches, "npm \xff cache"); },
         "npm \xff cache: " + kUnsafe},
    };
    // The device is reported shut down, so the trailing simulator item is planned in every case
    // and shows that planning continued.
    simulators.answer = [] { return std::vector<SimulatorDevice>{{kDevice, "iPhone", "Shutdown", true}}; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the fixture files before each case, since the previous case may have removed
        // or changed some.
        SetUp();
        const auto refused = c.item(*this);
        // The refused item comes first, so a refusal that stopped the loop would leave the
        // simulator item unplanned and fail the size check.
        const auto result = plan({refused, scanned(device(), StorageKind::simulators, "iPhone 15", kDevice)});
        EXPECT_EQ(result.kept, std::vector<std::string>{c.note});
        ASSERT_EQ(result.items.size(), 1u);
        EXPECT_EQ(result.items[0].path, device());
    }
}

// The dependencies folder is a valid target, but its path holds a byte JSON cannot carry. It is
// kept with the unsafe note, while the cache is still planned and written into the JSON.
TEST_F(CleanupPlannerTest, APathThatCannotBeWrittenAsJsonIsRefused) {
    // Recognised as dependencies, but no plan JSON could hold its path.
    dir.writeFile("home/caf\xe9/package.json", "{}");
    const auto odd = dir.makeDir("home/caf\xe9/node_modules");
    const auto result = plan({scanned(odd, StorageKind::dependencies, "caf dependencies"),
                              scanned(cache(), StorageKind::caches, "npm cache")});
    EXPECT_EQ(result.kept, std::vector<std::string>{"caf dependencies: " + kUnsafe});
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_NE(result.json(), "[]");
    EXPECT_NE(result.json().find(cache()), std::string::npos);
}

// The item is scanned before the override is installed, so only the planner's fresh measurement
// meets the failing open. An incomplete measurement gives the incomplete note, not the changed
// one.
TEST_F(CleanupPlannerTest, AnIncompleteFreshMeasurementIsRefusedBeforeTheFingerprint) {
    dir.makeDir("home/.npm/_cacache/locked");
    const auto item = scanned(cache(), StorageKind::caches, "npm cache");
    test::SysCallOverride calls;
    // Only a call naming the relative entry "locked" fails, with EACCES. Every other openat goes
    // to the real call, so the rest of the folder is still read.
    calls.table().openat = [](int folder, const char* path, int flags, mode_t mode) {
        if (std::strcmp(path, "locked") == 0) {
            errno = EACCES;
            return -1;
        }
        return sys::realTable().openat(folder, path, flags, mode);
    };
    // The override stays active until the end of the test, so it covers this planning call.
    EXPECT_EQ(plan({item}).kept, std::vector<std::string>{"npm cache: " + kIncomplete});
}

TEST_F(CleanupPlannerTest, SimulatorDevices) {
    // Every inventory also lists another, booted device first, so only the entry matching the
    // item's identifier can decide the result.
    const auto inventoryWith = [](std::string udid, std::string state) {
        return [=] {
            return std::vector<SimulatorDevice>{
                {"11111111-2222-3333-4444-555555555555", "Other", "Booted", true},
                {udid, "iPhone", state, true}};
        };
    };
    // Each case has a note, or nothing when the item should be planned, and the number of
    // inventory reads it should cost.
    const struct {
        const char* name;
        bool acknowledge;
        std::function<std::vector<SimulatorDevice>()> inventory;
        std::optional<std::string> note; // nothing: planned
        int inventoryCalls;
    } cases[] = {
        {"shut down, identifier in another case", true, inventoryWith(lowercased(kDevice), "Shutdown"),
         std::nullopt, 1},
        {"not acknowledged", false, inventoryWith(kDevice, "Shutdown"), kUnacknowledged, 0},
        {"booted", true, inventoryWith(kDevice, "Booted"), kRunning, 1},
        {"state in lower case", true, inventoryWith(kDevice, "shutdown"), kRunning, 1},
        {"absent from the inventory", true, [] { return std::vector<SimulatorDevice>{}; }, kUnavailable, 1},
        {"tool failed", true,
         []() -> std::vector<SimulatorDevice> { throw StorageError::command("The Xcode command failed."); },
         std::string("The Xcode command failed."), 1},
        {"tool could not start", true,
         []() -> std::vector<SimulatorDevice> {
             throw std::runtime_error("xcrun: No such file or directory");
         },
         std::string("xcrun: No such file or directory"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is reset so each case's count of inventory reads stands alone.
        simulators.calls = 0;
        simulators.answer = c.inventory;
        const auto item = scanned(device(), StorageKind::simulators, "iPhone 15", kDevice);
        const auto result = plan({item}, c.acknowledge);
        EXPECT_EQ(simulators.calls, c.inventoryCalls);
        if (c.note) {
            EXPECT_EQ(result.kept, std::vector<std::string>{"iPhone 15: " + *c.note});
            EXPECT_TRUE(result.items.empty());
        } else {
            EXPECT_TRUE(result.kept.empty());
            EXPECT_EQ(result.items,
                      (std::vector<PlannedItem>{
                          {device(), "iPhone 15", PlannedOperation::eraseSimulator, 123456789}}));
        }
    }
}

// The first inventory read throws and the second succeeds. Passing the same item twice gives one
// note and one planned item, so a failure is never reused for later simulator items.
TEST_F(CleanupPlannerTest, EachSimulatorItemReadsTheInventoryAgain) {
    int call = 0;
    simulators.answer = [&]() -> std::vector<SimulatorDevice> {
        if (++call == 1) throw StorageError::command("The Xcode command failed.");
        return {{kDevice, "iPhone", "Shutdown", true}};
    };
    const auto item = scanned(device(), StorageKind::simulators, "iPhone 15", kDevice);
    const auto result = plan({item, item});
    EXPECT_EQ(simulators.calls, 2);
    EXPECT_EQ(result.kept, std::vector<std::string>{"iPhone 15: The Xcode command failed."});
    EXPECT_EQ(result.items.size(), 1u);
}

// The refused folder is left out of the JSON while the other two keep their input order. The
// simulator title's quotes are escaped as \".
TEST_F(CleanupPlannerTest, JsonOfASmallPlan) {
    simulators.answer = [] { return std::vector<SimulatorDevice>{{kDevice, "iPhone", "Shutdown", true}}; };
    const auto result = plan({scanned(cache(), StorageKind::caches, "npm cache"),
                              scanned(dir.makeDir("home/.npm/other"), StorageKind::caches, "other"),
                              scanned(device(), StorageKind::simulators, "iPhone 15 \"mini\"", kDevice)});
    EXPECT_EQ(result.kept, std::vector<std::string>{"other: " + kUnsafe});
    EXPECT_EQ(result.json(), "[\n"
                             "  {\n"
                             "    \"estimatedBytes\": 123456789,\n"
                             "    \"operation\": \"moveFolderToTrash\",\n"
                             "    \"path\": \"" +
                                 cache() +
                                 "\",\n"
                                 "    \"title\": \"npm cache\"\n"
                                 "  },\n"
                                 "  {\n"
                                 "    \"estimatedBytes\": 123456789,\n"
                                 "    \"operation\": \"eraseSimulator\",\n"
                                 "    \"path\": \"" +
                                 device() +
                                 "\",\n"
                                 "    \"title\": \"iPhone 15 \\\"mini\\\"\"\n"
                                 "  }\n"
                                 "]");
}

// Even with nothing selected, each planning call gets a fresh identifier, and its JSON is the
// empty array.
TEST_F(CleanupPlannerTest, AnEmptySelectionGivesAnEmptyPlanWithItsOwnIdentifier) {
    const auto first = plan({});
    const auto second = plan({});
    EXPECT_TRUE(first.items.empty());
    EXPECT_TRUE(first.kept.empty());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.json(), "[]");
}

} // namespace
} // namespace sorvane
