// Running the safety commands, in order: the audit runner over the process
// runner (refusals, success, arguments, environment, the output bound, the
// grace, the stop, processes left behind, a failed start); then the process
// runner itself (descriptors, signals, the reaper, requests it cannot pass on).

#include "Core/platform/ProcessRunner.h"
#include "Core/safety/SystemStorageSafetyCommandRunner.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A minimal environment for test scripts, with just enough PATH to find the shell tools they use.
const CommandEnvironment plainEnvironment{{"PATH", "/usr/bin:/bin"}};

// Writes the body after a #!/bin/sh line and makes the file executable, so it can be run directly
// as an allowed executable.
std::string script(const test::TempDir& dir, std::string_view name, std::string_view body) {
    const auto path = dir.writeFile(name, "#!/bin/sh\n" + std::string(body) + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// The file counts as existing when stat succeeds on it.
bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// Deadlines are wall-clock Dates, measured from now.
Date soon(std::chrono::milliseconds after) {
    return std::chrono::system_clock::now() + after;
}

// Signals the runner sent, each with the steady-clock time it was sent. signals() takes the lock
// and copies out just the signal numbers.
struct SignalLog {
    std::mutex mutex;
    std::vector<std::pair<int, Clock::time_point>> sent;

    std::vector<int> signals() {
        std::lock_guard lock(mutex);
        std::vector<int> result;
        for (const auto& entry : sent)
            result.push_back(entry.first);
        return result;
    }
};

// Real clock and delivery, with every signal noted; optionally SIGKILL is noted
// but never delivered, as if the child were stuck in the kernel.
// The wall clock, standing still until `ready` exists (half a minute at most):
// a child that a busy machine starts slowly has set itself up before its
// deadline passes.
ProcessRunner::Hooks heldUntil(const std::string& ready, ProcessRunner::Hooks hooks) {
    // The held clock returns the fixed start until the ready file appears or 30 seconds pass, then
    // the real time. A deadline of soon(300ms) is therefore seen only once the child is set up,
    // and usually at once, since real time has moved on by then.
    const Date start = std::chrono::system_clock::now();
    const auto patience = Clock::now() + 30s;
    hooks.now = [ready, start, patience] {
        return ::access(ready.c_str(), F_OK) == 0 || Clock::now() > patience
                   ? std::chrono::system_clock::now()
                   : start;
    };
    return hooks;
}

// Starts from the system hooks and replaces only the signal hook. It logs each signal and then
// delivers it with kill.
ProcessRunner::Hooks recording(SignalLog& log, bool swallowKill = false) {
    auto hooks = ProcessRunner::Hooks::system();
    hooks.signal = [&log, swallowKill](pid_t pid, int signal) {
        {
            std::lock_guard lock(log.mutex);
            log.sent.emplace_back(signal, Clock::now());
        }
        // A swallowed SIGKILL reports success without being sent, so the runner believes the kill
        // went through.
        if (swallowKill && signal == SIGKILL) return 0;
        return ::kill(pid, signal);
    };
    return hooks;
}

class CommandRunnerTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    ScanCancellation token;
};

// Refusals happen before anything starts: the marker file the script would write never appears,
// output is empty and the run fails. Afterwards the same script runs once it is allowed and in
// time, so the script itself works.
TEST_F(CommandRunnerTest, RefusesWithoutStartingAnything) {
    const auto marker = dir / "started";
    const auto toucher = script(dir, "toucher", "echo yes > '" + marker + "'");
    const Date fixedNow = std::chrono::system_clock::now();
    auto fixedClock = ProcessRunner::Hooks::system();
    fixedClock.now = [fixedNow] { return fixedNow; };
    ScanCancellation stopped;
    stopped.cancel();

    struct Case {
        const char* name;
        SystemStorageSafetyCommandRunner runner;
        std::string executable;
        const ScanCancellation* cancellation;
        Date deadline;
    };
    // Production allows only exact paths, so a trailing space or a bare name is refused. A
    // deadline equal to now is already too late, just like one that has passed.
    Case cases[] = {
        {"not allowed in production", SystemStorageSafetyCommandRunner(), toucher, &token, soon(5s)},
        {"allowed path with a trailing space", SystemStorageSafetyCommandRunner(), "/bin/ps ", &token,
         soon(5s)},
        {"allowed name without its folder", SystemStorageSafetyCommandRunner(), "ps", &token, soon(5s)},
        {"stopped token", SystemStorageSafetyCommandRunner::forTesting({toucher}), toucher, &stopped,
         soon(5s)},
        {"deadline equal to now", SystemStorageSafetyCommandRunner::forTesting({toucher}, fixedClock),
         toucher, &token, fixedNow},
        {"deadline passed", SystemStorageSafetyCommandRunner::forTesting({toucher}, fixedClock), toucher,
         &token, fixedNow - 1s},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = std::chrono::system_clock::now();
        const auto result = c.runner.run(c.executable, {}, plainEnvironment, c.deadline, *c.cancellation);
        EXPECT_EQ(result.output, "");
        EXPECT_FALSE(result.succeeded);
        // The fixed clock reports fixedNow, which is earlier than before, so the lower bound is
        // the smaller of the two.
        EXPECT_GE(result.observedAt, std::min(before, fixedNow));
        EXPECT_FALSE(exists(marker));
    }
    // The same script does run once it is allowed and in time.
    auto runner = SystemStorageSafetyCommandRunner::forTesting({toucher});
    EXPECT_TRUE(runner.run(toucher, {}, plainEnvironment, soon(5s), token).succeeded);
    EXPECT_TRUE(exists(marker));
}

// The production list holds exactly these three paths, in this order. A real ps run under the
// audit environment prints this process's own id.
TEST_F(CommandRunnerTest, ProductionAllowsOnlyTheThreeTools) {
    EXPECT_EQ(std::vector<std::string_view>(SystemStorageSafetyCommandRunner::allowedExecutables.begin(),
                                            SystemStorageSafetyCommandRunner::allowedExecutables.end()),
              (std::vector<std::string_view>{"/bin/ps", "/usr/bin/lsof", "/usr/bin/git"}));
    SystemStorageSafetyCommandRunner runner;
    const auto result = runner.run("/bin/ps", {"-o", "pid=", "-p", std::to_string(::getpid())},
                                   auditEnvironment("/nonexistent"), soon(5s), token);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(std::stoi(result.output), ::getpid());
}

// Success needs exit status 0 and nothing at all on standard error. Standard output is still
// returned when a run fails, as the partial and killed cases show.
TEST_F(CommandRunnerTest, SuccessNeedsExitZeroAndASilentStandardError) {
    struct Case {
        const char* body;
        std::string output;
        bool succeeded;
    };
    // The first script also writes text to /dev/null, and that text never reaches the output. The
    // last three byte cases all exit 0 with nothing on standard error: a complete sequence comes
    // back as it is, while the stray and cut-off bytes empty the output and fail the run.
    const Case cases[] = {
        {"printf 'one\\ntwo\\n'; printf 'two words' >/dev/null", "one\ntwo\n", true},
        {"echo listed; echo 'warning: something' >&2; exit 0", "listed\n", false},
        {"echo partial; exit 3", "partial\n", false},
        {"echo before; kill -9 $$", "before\n", false},
        {"printf 'caf\\303\\251\\n'", "caf\xC3\xA9\n", true},
        {"printf 'ok\\377\\376'", "", false},
        {"printf 'half \\303'", "", false},
        {"exit 0", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto child = script(dir, "child", c.body);
        auto runner = SystemStorageSafetyCommandRunner::forTesting({child});
        const auto before = std::chrono::system_clock::now();
        const auto result = runner.run(child, {}, plainEnvironment, soon(5s), token);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.succeeded, c.succeeded);
        EXPECT_GE(result.observedAt, before);
        EXPECT_LE(result.observedAt, std::chrono::system_clock::now());
    }
}

// Each argument reaches the child as one entry, exactly as given. $HOME, * and ; are not expanded,
// and the empty argument is kept rather than dropped.
TEST_F(CommandRunnerTest, ArgumentsArriveAsSeparateEntriesWithoutAShell) {
    const auto child = script(dir, "child", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    auto runner = SystemStorageSafetyCommandRunner::forTesting({child});
    const auto result =
        runner.run(child, {"two words", "$HOME", "*", "a;b", ""}, plainEnvironment, soon(5s), token);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.output, "[two words][$HOME][*][a;b][]");
}

// A variable set only in this process must not reach the child: the child sees exactly the audit
// environment. The home path, space included, is passed through unchanged.
TEST_F(CommandRunnerTest, ChildSeesExactlyTheGivenEnvironment) {
    ::setenv("SORVANE_ONLY_IN_PARENT", "1", 1);
    auto runner = SystemStorageSafetyCommandRunner::forTesting({"/usr/bin/env"});
    // env -0 ends each entry with a NUL, so values containing spaces or newlines still split
    // correctly.
    const auto result =
        runner.run("/usr/bin/env", {"-0"}, auditEnvironment("/home/some one"), soon(5s), token);
    ::unsetenv("SORVANE_ONLY_IN_PARENT");
    ASSERT_TRUE(result.succeeded);

    CommandEnvironment seen;
    std::istringstream entries(result.output);
    for (std::string entry; std::getline(entries, entry, '\0');) {
        // Splitting at the first '=' keeps any later '=' inside the value.
        const auto equals = entry.find('=');
        seen.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    }
    const CommandEnvironment expected{
        {"PATH", "/usr/bin:/bin:/usr/sbin"}, {"HOME", "/home/some one"},     {"LC_ALL", "C.UTF-8"},
        {"GIT_OPTIONAL_LOCKS", "0"},         {"GIT_TERMINAL_PROMPT", "0"},   {"GIT_CONFIG_NOSYSTEM", "1"},
        {"GIT_CONFIG_GLOBAL", "/dev/null"},  {"GIT_LITERAL_PATHSPECS", "1"}, {"GIT_PAGER", "cat"},
        {"GIT_ALLOW_PROTOCOL", ""},          {"GIT_NO_LAZY_FETCH", "1"},
    };
    EXPECT_EQ(seen, expected);
}

// The bound is 1048576 bytes. Exactly that much passes, while one byte more fails. Standard error
// is not added to the returned output.
TEST_F(CommandRunnerTest, OutputBoundCountsBothStreams) {
    struct Case {
        const char* name;
        std::string body;
        bool succeeded;
        std::size_t outputSize;
    };
    const Case cases[] = {
        {"exactly the bound", "head -c 1048576 /dev/zero | tr '\\0' a", true, 1'048'576},
        {"one byte over", "head -c 1048577 /dev/zero | tr '\\0' a", false, 0},
        {"standard error fills the rest", "head -c 1048575 /dev/zero | tr '\\0' a; printf e >&2", false,
         1'048'575},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto child = script(dir, "child", c.body);
        auto runner = SystemStorageSafetyCommandRunner::forTesting({child});
        const auto result = runner.run(child, {}, plainEnvironment, soon(10s), token);
        EXPECT_EQ(result.succeeded, c.succeeded);
        if (c.outputSize)
            EXPECT_EQ(result.output.size(), c.outputSize);
        else
            EXPECT_LT(result.output.size(), 1'048'577u); // the chunk that overflowed is dropped
        // Only 'a' bytes ever appear, so standard error never leaks into the output.
        EXPECT_EQ(result.output.find_first_not_of('a'), std::string::npos);
    }
}

// Going over the bound sends SIGTERM straight away rather than waiting for the deadline. The child
// ends on it, so no SIGKILL follows.
TEST_F(CommandRunnerTest, OverflowStopsTheChildAtOnce) {
    // The child keeps running after the overflow, so only the runner's reaction can end the run
    // early.
    const auto child = script(dir, "child", "head -c 1048577 /dev/zero | tr '\\0' a; exec sleep 30");
    SignalLog log;
    auto runner = SystemStorageSafetyCommandRunner::forTesting({child}, recording(log));
    const auto start = Clock::now();
    const auto result = runner.run(child, {}, plainEnvironment, soon(20s), token);
    EXPECT_LT(Clock::now() - start, 10s); // not the deadline's 20
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(log.signals(), std::vector<int>{SIGTERM});
}

// The child ignores SIGTERM, so after the deadline the runner waits a grace period and then sends
// SIGKILL. The grace is measured between the two logged times and must be at least 200 ms and
// under 3 s.
TEST_F(CommandRunnerTest, ChildIgnoringTerminationIsKilledAfterTheGrace) {
    const auto ready = dir / "ready";
    const auto child =
        script(dir, "child", "trap '' TERM; echo waiting; touch '" + ready + "'; exec sleep 30");
    SignalLog log;
    auto runner = SystemStorageSafetyCommandRunner::forTesting({child}, heldUntil(ready, recording(log)));
    const auto start = Clock::now();
    const auto result = runner.run(child, {}, plainEnvironment, soon(300ms), token);
    EXPECT_LT(Clock::now() - start, 15s); // not the child's 30
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.output, "waiting\n"); // partial output is still returned
    ASSERT_EQ(log.signals(), (std::vector<int>{SIGTERM, SIGKILL}));
    const auto grace = log.sent[1].second - log.sent[0].second;
    EXPECT_GE(grace, 200ms);
    EXPECT_LT(grace, 3s);
}

// Cancelling the token from another thread ends the run after the 100 ms sleep but long before the
// 20 s deadline.
TEST_F(CommandRunnerTest, StopFromAnotherThreadEndsTheRunPromptly) {
    const auto child = script(dir, "child", "exec sleep 30");
    auto runner = SystemStorageSafetyCommandRunner::forTesting({child});
    // Read before the stopper starts its wait: a busy machine may run it first.
    const auto start = Clock::now();
    std::thread stopper([this] {
        std::this_thread::sleep_for(100ms);
        token.cancel();
    });
    const auto result = runner.run(child, {}, plainEnvironment, soon(20s), token);
    const auto elapsed = Clock::now() - start;
    stopper.join();
    EXPECT_GE(elapsed, 100ms);
    EXPECT_LT(elapsed, 10s); // not the deadline's 20
    EXPECT_FALSE(result.succeeded);
}

// Background helpers started by the child must be gone once the run returns, whether it ended by
// the deadline or by the child exiting first. The environment mark lets
// processesLeftWithEnvironment find any helper that is left.
TEST_F(CommandRunnerTest, NothingTheChildStartedOutlivesTheRun) {
    // A mark in the environment finds the helpers wherever they were reparented to.
    const std::string mark = "SORVANE_RUN_MARK=" + dir.path();
    auto environment = plainEnvironment;
    environment.emplace("SORVANE_RUN_MARK", dir.path());
    struct Case {
        const char* name;
        const char* body;
        std::chrono::milliseconds deadline;
        bool succeeded;
    };
    const Case cases[] = {
        {"a helper holds the child past its deadline", "sleep 30 & wait", 300ms, false},
        {"helpers that ignore the termination request", "trap '' TERM; sleep 30 & wait", 300ms, false},
        {"the child exits and leaves its helper running", "sleep 30 & echo done", 20s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto child = script(dir, "child", c.body);
        auto runner = SystemStorageSafetyCommandRunner::forTesting({child});
        const auto start = Clock::now();
        const auto result = runner.run(child, {}, environment, soon(c.deadline), token);
        EXPECT_LT(Clock::now() - start, 10s); // neither the helper's 30 nor the deadline
        EXPECT_EQ(result.succeeded, c.succeeded);
        EXPECT_EQ(test::processesLeftWithEnvironment(mark), std::vector<pid_t>{});
    }
}

// A file without execute permission and a path that does not exist are both allowed, yet each
// gives an empty, unsuccessful result rather than an exception.
TEST_F(CommandRunnerTest, FailedStartIsAnUnsuccessfulResult) {
    const auto notExecutable = dir.writeFile("plain", "#!/bin/sh\necho hi\n");
    const auto missing = dir / "missing";
    auto runner = SystemStorageSafetyCommandRunner::forTesting({notExecutable, missing});
    for (const auto& path : {notExecutable, missing}) {
        const auto result = runner.run(path, {}, plainEnvironment, soon(5s), token);
        EXPECT_EQ(result.output, "");
        EXPECT_FALSE(result.succeeded);
    }
}

// Each round times the runner and then a bare fork, exec and wait of /bin/true. Only the fastest
// of nine runs on each side is compared.
TEST_F(CommandRunnerTest, ChildThatExitsAtOnceIsNotWaitedOnForAPollInterval) {
    // Against a bare spawn and wait of the same child, interleaved, fastest of
    // several runs each: a fixed 10 ms pass would show in every run, while a
    // busy machine (sanitizers, other tests starting servers) slows both alike.
    auto runner = SystemStorageSafetyCommandRunner::forTesting({"/bin/true"});
    const auto bare = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/true", "true", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    };
    auto fastestRun = Clock::duration::max();
    auto fastestBare = Clock::duration::max();
    for (int i = 0; i < 9; ++i) {
        auto start = Clock::now();
        EXPECT_TRUE(runner.run("/bin/true", {}, plainEnvironment, soon(5s), token).succeeded);
        fastestRun = std::min(fastestRun, Clock::now() - start);
        start = Clock::now();
        bare();
        fastestBare = std::min(fastestBare, Clock::now() - start);
    }
    // Within 8 ms of the bare run, so the runner does not pause for a poll interval after the
    // child exits.
    EXPECT_LT(fastestRun - fastestBare, 8ms);
}

// The process layer itself: descriptors, and a child that will not die.

TEST(ProcessRunnerTest, ChildGetsNullInputTwoPipesAndNoOtherDescriptor) {
    // A descriptor of ours without close-on-exec, as another library might leave one.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    ASSERT_EQ(::dup2(leaky, 200), 200);
    // Our own standard input is a pipe here, so /dev/null in the child is no accident.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    // Standard input is saved and then replaced by the pipe's read end, so the child's /dev/null
    // input must come from the runner.
    const int savedInput = ::dup(STDIN_FILENO);
    ::dup2(input[0], STDIN_FILENO);

    ProcessRunner::Request request;
    request.executable = "/bin/ls";
    request.arguments = {"-l", "/proc/self/fd/"};
    request.environment = {{"LC_ALL", "C"}};
    request.deadline = soon(5s);
    const auto outcome = ProcessRunner::run(request);
    ::dup2(savedInput, STDIN_FILENO);
    for (const int fd : {savedInput, input[0], input[1], 200, leaky})
        ::close(fd);

    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitStatus, 0);
    std::map<int, std::string> descriptors;
    std::istringstream lines(outcome.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        const auto arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        // The descriptor number is the word just before " -> ", and the link target follows the
        // arrow.
        const auto space = line.rfind(' ', arrow - 1);
        descriptors[std::stoi(line.substr(space + 1, arrow - space - 1))] = line.substr(arrow + 4);
    }
    EXPECT_EQ(descriptors[0], "/dev/null");
    EXPECT_EQ(descriptors[1].rfind("pipe:", 0), 0u);
    EXPECT_EQ(descriptors[2].rfind("pipe:", 0), 0u);
    EXPECT_NE(descriptors[1], descriptors[2]);
    // ls's own listing of the folder is the only other one.
    descriptors.erase(0);
    descriptors.erase(1);
    descriptors.erase(2);
    ASSERT_EQ(descriptors.size(), 1u);
    EXPECT_EQ(descriptors.begin()->first, 3);
}

// SIGTERM is ignored here while the child starts, and restored right after. The child still ends
// on SIGTERM, which the outcome shows as an exitStatus equal to SIGTERM, so the runner does not
// pass the ignored setting on.
TEST(ProcessRunnerTest, SignalsIgnoredByUsAreNotIgnoredByTheChild) {
    test::TempDir dir;
    const auto child = script(dir, "child", "exec sleep 30");
    const auto previous = std::signal(SIGTERM, SIG_IGN);
    SignalLog log;
    ProcessRunner::Request request;
    request.executable = child;
    request.environment = plainEnvironment;
    request.deadline = soon(100ms);
    const auto outcome = ProcessRunner::run(request, recording(log));
    std::signal(SIGTERM, previous);
    EXPECT_EQ(outcome.cutShort, ProcessRunner::CutShort::deadline);
    EXPECT_TRUE(outcome.reaped);
    EXPECT_EQ(outcome.exitStatus, SIGTERM);
    EXPECT_EQ(log.signals(), std::vector<int>{SIGTERM});
}

TEST(ProcessRunnerTest, ChildThatOutlivesSigkillIsLeftToTheReaper) {
    test::TempDir dir;
    const auto pidFile = dir / "pid";
    const auto ready = dir / "ready";
    const auto child = script(
        dir, "child", "echo $$ > '" + pidFile + "'; trap '' TERM; touch '" + ready + "'; exec sleep 30");
    SignalLog log;
    ProcessRunner::Request request;
    request.executable = child;
    request.environment = plainEnvironment;
    request.deadline = soon(300ms);
    const auto start = Clock::now();
    // SIGKILL is swallowed, so the child survives both signals. After the grace and a bounded wait
    // the runner gives up and reports the child as not reaped.
    const auto outcome = ProcessRunner::run(request, heldUntil(ready, recording(log, true)));
    const auto elapsed = Clock::now() - start;

    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.cutShort, ProcessRunner::CutShort::deadline);
    EXPECT_FALSE(outcome.reaped);
    EXPECT_EQ(log.signals(), (std::vector<int>{SIGTERM, SIGKILL}));
    // Deadline, grace and the bounded wait after the kill, not the child's 30 seconds.
    EXPECT_LT(elapsed, 15s);

    std::ifstream in(pidFile);
    pid_t pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0);
    // Signal 0 only checks that the process exists, so success here means it really outlived the
    // run.
    ASSERT_EQ(::kill(pid, 0), 0) << "the child should still be there";
    // Once the kernel lets it go, the reaper collects it: no zombie stays.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    const auto limit = Clock::now() + 30s;
    // A zombie still answers kill with signal 0. Only ESRCH after the real SIGKILL shows something
    // collected the child.
    while (::kill(pid, 0) == 0 && Clock::now() < limit)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// A request that could not reach the child exactly is refused with EINVAL and never started. This
// covers a relative executable, a NUL that would cut a string short, and an environment name that
// is empty or contains '='.
TEST(ProcessRunnerTest, RequestThatCannotReachTheChildExactlyIsNotStarted) {
    const std::string withNul("a\0b", 3);
    struct Case {
        const char* name;
        ProcessRunner::Request request;
    };
    Case cases[] = {
        {"relative executable", {.executable = "bin/echo"}},
        {"NUL in an argument", {.executable = "/bin/echo", .arguments = {withNul}}},
        {"NUL in a value", {.executable = "/bin/echo", .environment = {{"A", withNul}}}},
        {"= in a name", {.executable = "/bin/echo", .environment = {{"A=B", "c"}}}},
        {"empty name", {.executable = "/bin/echo", .environment = {{"", "c"}}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a future deadline, so only its one flaw can cause the refusal.
        c.request.deadline = soon(5s);
        const auto outcome = ProcessRunner::run(c.request);
        EXPECT_FALSE(outcome.started);
        EXPECT_EQ(outcome.startError, EINVAL);
    }
}

} // namespace
} // namespace sorvane
