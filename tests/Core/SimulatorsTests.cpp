/*
 * Tests SystemSimulators by writing a shell script named xcrun into a temporary folder, building
 * the runner with forTesting from that script, an environment and a developer folder, then calling
 * inventory() and checking either the decoded devices or the error it throws. The fixture helpers
 * build such tools, and commandFailure pulls out the message of a command failure. fastClock swaps
 * the runner's clock, sleep and signal hooks so that time limits pass quickly and every signal
 * sent is recorded. toolEnvironment is checked on its own as a function of a base environment and
 * a folder.
 */
#include "Core/base/JsonCoding.h"
#include "Core/model/StorageError.h"
#include "Core/simulators/SystemSimulators.h"
#include "support/TempDir.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Only PATH is set, so the scripts can find sh tools such as cat, head and tr.
const ProcessRunner::Environment plainEnvironment{{"PATH", "/usr/bin:/bin"}};

// Mode 0755 lets the runner execute the script; AToolThatCannotStart writes a file without this
// step to get a start error.
std::string script(const test::TempDir& dir, std::string_view name, std::string_view body) {
    const auto path = dir.writeFile(name, "#!/bin/sh\n" + std::string(body) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Single quotes keep a temporary path as one shell word inside the script bodies.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

class SimulatorsTest : public ::testing::Test {
  protected:
    test::TempDir dir;

    // A tool that prints `json` on standard output (and whatever `extra` does).
    SystemSimulators toolPrinting(const std::string& json, const std::string& extra = "") {
        const auto file = dir.writeFile("inventory.json", json);
        // `extra` runs before the cat, so anything it writes to standard error comes before the
        // JSON.
        const auto tool = script(dir, "xcrun", extra + "\ncat " + quoted(file));
        // The no-xcode folder is never created, so it has no usr/bin/simctl and, by the rules in
        // ToolEnvironmentRules, no DEVELOPER_DIR is added.
        return SystemSimulators::forTesting(tool, plainEnvironment, dir / "no-xcode");
    }

    SystemSimulators tool(const std::string& body) {
        return SystemSimulators::forTesting(script(dir, "xcrun", body), plainEnvironment, dir / "no-xcode");
    }
};

// Expects inventory() to throw a StorageError of the command case and returns its message. Any
// other exception, or none at all, records a test failure and returns an empty string.
std::string commandFailure(SystemSimulators simulators) {
    try {
        simulators.inventory();
    } catch (const StorageError& error) {
        EXPECT_EQ(error.errorCase(), StorageError::Case::command);
        return error.what();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not a command failure: " << error.what();
    }
    ADD_FAILURE() << "no failure";
    return {};
}

// DEVELOPER_DIR is added only when the base lacks it (an empty value still counts as set) and the
// folder holds usr/bin/simctl; SIMULATOR_DEVICE_SET_PATH is always dropped.
TEST_F(SimulatorsTest, ToolEnvironmentRules) {
    const auto xcode = dir.makeDir("Xcode/Developer");
    // The simctl file is empty because only its presence is looked at.
    dir.writeFile("Xcode/Developer/usr/bin/simctl", "");
    const auto bare = dir.makeDir("Bare/Developer");

    struct Case {
        const char* name;
        ProcessRunner::Environment base;
        std::string developerFolder;
        ProcessRunner::Environment expected;
    };
    const Case cases[] = {
        {"default folder with its simctl",
         {{"HOME", "/h"}},
         xcode,
         {{"HOME", "/h"}, {"DEVELOPER_DIR", xcode}}},
        {"developer folder already chosen",
         {{"DEVELOPER_DIR", "/elsewhere"}},
         xcode,
         {{"DEVELOPER_DIR", "/elsewhere"}}},
        {"empty choice is still a choice", {{"DEVELOPER_DIR", ""}}, xcode, {{"DEVELOPER_DIR", ""}}},
        {"folder without simctl", {{"HOME", "/h"}}, bare, {{"HOME", "/h"}}},
        {"device set never passed", {{"SIMULATOR_DEVICE_SET_PATH", "/sets"}, {"A", "1"}}, bare, {{"A", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemSimulators::toolEnvironment(c.base, c.developerFolder), c.expected);
    }
}

TEST_F(SimulatorsTest, InvocationArgumentsEnvironmentAndInput) {
    const auto xcode = dir.makeDir("Xcode/Developer");
    dir.writeFile("Xcode/Developer/usr/bin/simctl", "");
    const auto json = dir.writeFile("inventory.json", R"({"devices":{}})");
    // The script writes its arguments in brackets, its own environment from /proc/$$/environ (NULs
    // turned into newlines) and the target of its standard input, then prints an empty device map.
    const auto tool =
        script(dir, "xcrun",
               "printf '[%s]' \"$@\" > " + quoted(dir / "arguments") + "\n" +
                   "tr '\\0' '\\n' < /proc/$$/environ > " + quoted(dir / "environment") + "\n" +
                   "readlink /proc/$$/fd/0 > " + quoted(dir / "input") + "\n" + "cat " + quoted(json));
    auto simulators = SystemSimulators::forTesting(
        tool, {{"PATH", "/usr/bin:/bin"}, {"SIMULATOR_DEVICE_SET_PATH", "/sets"}, {"KEEP", "yes"}}, xcode);

    EXPECT_TRUE(simulators.inventory().empty());
    EXPECT_EQ(readFile(dir / "arguments"), "[simctl][list][devices][--json]");
    // A multiset because the order of environ entries is not fixed, while a duplicated entry would
    // still show up.
    std::multiset<std::string> seen;
    std::istringstream lines(readFile(dir / "environment"));
    for (std::string line; std::getline(lines, line);)
        seen.insert(line);
    // KEEP passes through, the device set path is removed, and DEVELOPER_DIR is added because this
    // xcode folder has simctl.
    EXPECT_EQ(seen, (std::multiset<std::string>{"PATH=/usr/bin:/bin", "KEEP=yes", "DEVELOPER_DIR=" + xcode}));
    // Standard input is /dev/null, so a tool that reads input gets end of file instead of
    // blocking.
    EXPECT_EQ(readFile(dir / "input"), "/dev/null\n");
}

TEST_F(SimulatorsTest, DevicesOfEveryRuntimeInOneList) {
    const auto json = R"({
      "devices": {
        "com.apple.CoreSimulator.SimRuntime.iOS-17-0": [
          {"udid": "A1", "name": "iPhone 15", "state": "Shutdown", "isAvailable": true,
           "dataPath": "/x", "deviceTypeIdentifier": "t", "logPath": "/y"},
          {"udid": "A2", "name": "iPhone 15 Pro", "state": "Booted", "isAvailable": true},
          {"udid": "A3", "name": "iPad", "state": "Shutdown", "availabilityError": "gone", "isAvailable": false}
        ],
        "com.apple.CoreSimulator.SimRuntime.watchOS-10-0": [
          {"udid": "W1", "name": "Watch", "state": "Shutdown"},
          {"udid": "W2", "name": "Watch Ultra", "state": "Shutdown", "isAvailable": true}
        ]
      },
      "extra": 1
    })";
    // The devices of every runtime come back as one flat list in the order they appear; unknown
    // keys such as "extra", dataPath or logPath are ignored.
    const auto devices = toolPrinting(json).inventory();
    std::vector<std::string> udids;
    for (const auto& device : devices)
        udids.push_back(device.udid);
    EXPECT_EQ(udids, (std::vector<std::string>{"A1", "A2", "A3", "W1", "W2"}));
    // A device compares by udid, name, state and isAvailable, so the extra keys of A1 leave no
    // trace.
    EXPECT_EQ(devices[0], (SimulatorDevice{"A1", "iPhone 15", "Shutdown", true}));
    EXPECT_EQ(devices[2].isAvailable, false);
    // W1 has no isAvailable key, which decodes as nullopt rather than false.
    EXPECT_EQ(devices[3].isAvailable, std::nullopt);
}

TEST_F(SimulatorsTest, EmptyDeviceMapIsAnEmptyList) {
    EXPECT_TRUE(toolPrinting(R"({"devices":{}})").inventory().empty());
}

// Standard error is printed on a successful run and must not be mixed into the JSON.
TEST_F(SimulatorsTest, StandardErrorStaysOutOfTheDecodedList) {
    const auto devices = toolPrinting(R"({"devices":{"r":[{"udid":"U","name":"N","state":"Shutdown"}]}})",
                                      "echo 'xcrun: warning: something about the developer folder' >&2")
                             .inventory();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].udid, "U");
}

TEST_F(SimulatorsTest, OutputThatIsNotADeviceListFailsWithTheDecoderError) {
    // In turn: no devices key, cut-off JSON, a device without state, a numeric state, devices as
    // an array, empty output and an invalid UTF-8 byte. The tool exits 0 each time, so the error
    // is the decoder's JsonError and not a command failure.
    const std::string cases[] = {
        "{}",
        R"({"devices":{"r":[{"udid":"U","name":"N","state":"Shutdown"},)",
        R"({"devices":{"r":[{"udid":"U","name":"N","state":"Shutdown"},{"udid":"V","name":"M"}]}})",
        R"({"devices":{"r":[{"udid":"U","name":"N","state":1}]}})",
        R"({"devices":[]})",
        "",
        "\xFF",
    };
    for (const auto& json : cases) {
        SCOPED_TRACE(json);
        EXPECT_THROW(toolPrinting(json).inventory(), JsonError);
    }
}

TEST_F(SimulatorsTest, FailedToolGivesItsOwnTrimmedWordsAsTheMessage) {
    // e followed by a combining acute accent.
    const std::string decomposed = "e\xCC\x81"; // one character, three bytes
    struct Case {
        const char* name;
        std::string body;
        std::string message;
    };
    // The message joins standard output and standard error, trims it, and keeps at most 400
    // user-perceived characters. In the decomposed case, 399 x plus é makes 400, so "yyy" is
    // dropped while the accent stays attached. Output that is not UTF-8 gives the generic message,
    // and a tool killed by a signal still reports what it printed.
    const Case cases[] = {
        {"one line on standard error", "echo 'xcrun: error: unable to find utility \"simctl\"' >&2; exit 1",
         "xcrun: error: unable to find utility \"simctl\""},
        {"white space around", "printf '\\n\\t  some words \\n\\n'; exit 1", "some words"},
        {"both streams", "printf 'out '; printf 'err' >&2; exit 72", "out err"},
        {"nothing printed", "exit 1", ""},
        {"longer than 400 characters", "head -c 500 /dev/zero | tr '\\0' x; exit 1", std::string(400, 'x')},
        {"characters, not bytes",
         "head -c 399 /dev/zero | tr '\\0' x; printf '" + decomposed + "yyy'; exit 1",
         std::string(399, 'x') + decomposed},
        {"not UTF-8", "printf 'bad \\377'; exit 1", "The Xcode command failed."},
        {"ended by a signal", "echo gone; kill -9 $$", "gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandFailure(tool(c.body)), c.message);
    }
}

TEST_F(SimulatorsTest, OutputIsBounded) {
    const auto start = Clock::now();
    // 1048577 bytes is one byte over 1 MiB. The sleep keeps the pipe open, so only a bound on
    // output size can end the read early.
    EXPECT_EQ(commandFailure(tool("head -c 1048577 /dev/zero | tr '\\0' x; exec sleep 30")),
              "The Xcode command failed.");
    // Reading on would last until the 15-second limit.
    EXPECT_LT(Clock::now() - start, 10s);
}

// Time runs a hundred times faster than the wall clock, so the 15-second limit
// and the 2-second grace pass in a fraction of a second. Given a `ready` file, it
// stands still until the tool has made it (or for half a minute at most), so a
// tool that a busy machine starts slowly is set up before its limit passes.
ProcessRunner::Hooks fastClock(std::vector<int>& signals, std::mutex& mutex, const std::string& ready = {}) {
    // Shared so the now and sleep copies kept by the runner both see one virtual offset.
    auto offset = std::make_shared<std::atomic<std::int64_t>>(0);
    const auto origin = std::chrono::system_clock::now();
    const auto patience = Clock::now() + 30s;
    auto hooks = ProcessRunner::Hooks::system();
    // Virtual time starts at the real time of the call and moves only through sleep.
    hooks.now = [offset, origin] { return origin + std::chrono::nanoseconds(offset->load()); };
    hooks.sleep = [offset, ready, patience](std::chrono::nanoseconds duration) {
        // Until the ready file exists, sleeps pass real time but no virtual time; after it exists,
        // or after 30 real seconds, each sleep adds its full length. A 2-second sleep takes 20 ms
        // of real time.
        if (ready.empty() || ::access(ready.c_str(), F_OK) == 0 || Clock::now() > patience)
            offset->fetch_add(duration.count());
        std::this_thread::sleep_for(duration / 100);
    };
    // The vector and mutex are captured by reference, so they must outlive the runner's use of the
    // hooks; the test reads the vector under the same lock.
    hooks.signal = [&signals, &mutex](pid_t pid, int signal) {
        std::lock_guard lock(mutex);
        signals.push_back(signal);
        return ::kill(pid, signal);
    };
    return hooks;
}

TEST_F(SimulatorsTest, ToolThatRunsTooLongTimesOut) {
    struct Case {
        const char* body;
        std::vector<int> signals;
    };
    // A plain sleep dies from SIGTERM. With TERM trapped as ignored, the exec'd sleep ignores it
    // too, so SIGKILL follows after the grace.
    const Case cases[] = {
        {"exec sleep 30", {SIGTERM}},
        {"trap '' TERM; touch ready; exec sleep 30", {SIGTERM, SIGKILL}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::vector<int> signals;
        std::mutex mutex;
        // Only the trapping case waits for the ready file, so its limit cannot pass before the
        // trap is set.
        const std::string ready = std::string(c.body).find("ready") != std::string::npos ? dir / "ready" : "";
        auto simulators = SystemSimulators::forTesting(
            script(dir, "xcrun", "cd " + quoted(dir.path()) + "\n" + c.body), plainEnvironment,
            dir / "no-xcode", fastClock(signals, mutex, ready));
        const auto start = Clock::now();
        EXPECT_EQ(commandFailure(simulators),
                  "The Xcode command timed out. Nothing else was scheduled; try scanning again.");
        // Without the limit the tool would sleep its 30 seconds.
        EXPECT_LT(Clock::now() - start, 15s);
        std::lock_guard lock(mutex);
        EXPECT_EQ(signals, c.signals);
    }
}

TEST_F(SimulatorsTest, OutputHeldOpenAfterTheToolExitsIsNotWaitedForLong) {
    // A leftover child keeps the pipe open; the list counts as unread after the join time.
    const auto file = dir.writeFile("inventory.json", R"({"devices":{}})");
    std::vector<int> signals;
    std::mutex mutex;
    // The background sleep inherits the output pipe and holds it open after the script exits.
    auto simulators =
        SystemSimulators::forTesting(script(dir, "xcrun", "sleep 30 &\ncat " + quoted(file)),
                                     plainEnvironment, dir / "no-xcode", fastClock(signals, mutex));
    const auto start = Clock::now();
    // Once the wait for the output ends, the list is treated as unread, and decoding nothing fails
    // with JsonError.
    EXPECT_THROW(simulators.inventory(), JsonError);
    // Waiting for the pipe to close would take the leftover's 30 seconds.
    EXPECT_LT(Clock::now() - start, 10s);
    // The tool itself exited, so the time limit never sent a signal.
    EXPECT_TRUE(signals.empty());
}

TEST_F(SimulatorsTest, MissingToolFailsNamingIt) {
    auto simulators = SystemSimulators::forTesting(dir / "missing", plainEnvironment, dir / "no-xcode");
    try {
        simulators.inventory();
        ADD_FAILURE() << "no failure";
    } catch (const StorageError& error) {
        EXPECT_EQ(error.errorCase(), StorageError::Case::command);
        // A path that does not exist fails with a command StorageError naming the path.
        EXPECT_EQ(std::string(error.what()), dir / "missing" + " not found");
    }
}

TEST_F(SimulatorsTest, AToolThatCannotStartFailsWithTheStartError) {
    // The file exists but is not executable, so the start fails with a system_error rather than a
    // StorageError.
    const auto tool = dir.writeFile("not-executable", "#!/bin/sh\n");
    auto simulators = SystemSimulators::forTesting(tool, plainEnvironment, dir / "no-xcode");
    try {
        simulators.inventory();
        ADD_FAILURE() << "no failure";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::permission_denied);
    }
}

TEST_F(SimulatorsTest, WithoutXcrunTheInventoryIsUnavailable) {
    struct stat status;
    // The default runner uses /usr/bin/xcrun, so this test only means something where that file is
    // absent.
    if (::stat("/usr/bin/xcrun", &status) == 0) GTEST_SKIP() << "this machine has xcrun";
    SystemSimulators simulators;
    try {
        simulators.inventory();
        ADD_FAILURE() << "no failure";
    } catch (const StorageError& error) {
        EXPECT_STREQ(error.what(), "/usr/bin/xcrun not found");
    }
}

} // namespace
} // namespace sorvane
