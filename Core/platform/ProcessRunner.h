#pragma once

#include "Core/base/Date.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sorvane::ProcessRunner {

using Environment = std::map<std::string, std::string>;

// The clock, pause and signal delivery one run uses. Tests speed time up or
// swallow a signal; production uses the system's. Left empty, as the system's
// is, `sleep` gives way to waiting on the child's exit and output for at most
// the poll interval; a test clock set here is instead slept on between passes,
// so it steers every pause. `signal` is handed the child's process group as a
// negative number, as kill(2) takes it.
struct Hooks {
    std::function<Date()> now;
    std::function<void(std::chrono::nanoseconds)> sleep;
    std::function<int(pid_t, int)> signal;

    static Hooks system();
};

struct Request {
    std::string executable{};             // absolute; started directly, never through a shell
    std::vector<std::string> arguments{}; // after argv[0], which is the executable
    Environment environment{};            // the child's whole environment
    Date deadline{};
    // Asked once per polling pass; true ends the run early. May be empty.
    std::function<bool()> shouldStop{};
    // Bound on standard output kept plus standard-error bytes seen.
    std::size_t outputLimit = 1'048'576;
    bool keepStandardError = false;
    std::chrono::nanoseconds pollInterval = std::chrono::milliseconds(10);
    std::chrono::nanoseconds terminationGrace = std::chrono::milliseconds(200);
    // How long a killed child may take to go; one stuck in the kernel is then
    // left to a reaper thread so that no caller hangs on it.
    std::chrono::nanoseconds killWait = std::chrono::milliseconds(500);
    // Nothing: one last draining pass once the child has gone. A duration: keep
    // draining until both streams end or that time is up.
    std::optional<std::chrono::nanoseconds> drainAfterExit{};
};

enum class CutShort { no, deadline, stopped, overflow };

struct Outcome {
    bool started = false;
    int startError = 0; // errno of the failed start
    std::string standardOutput;
    std::string standardError; // only with keepStandardError
    std::int64_t errorBytes = 0;
    bool overflowed = false;
    CutShort cutShort = CutShort::no;
    // False when the child would not go even after SIGKILL and was left behind.
    bool reaped = false;
    // Exit code, or the signal number of a child ended by a signal; -1 unknown.
    int exitStatus = -1;
    bool streamsEnded = false; // both streams reached their end
};

// Starts the executable in a process group of its own with standard input from
// /dev/null, standard output and standard error on their own pipes and no other
// descriptor of ours, drains both without blocking, and ends the group at the
// deadline, on a stop or on overflow: SIGTERM, then SIGKILL after the grace time.
// Whatever the child left running in its group is killed before the run returns.
// Never throws for the child's faults.
Outcome run(const Request& request, const Hooks& hooks = Hooks::system());

// The calling process's own environment.
Environment currentEnvironment();

} // namespace sorvane::ProcessRunner
