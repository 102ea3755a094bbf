/*
 * Runs an external command only when its exact path is on an allowlist, hands it to ProcessRunner
 * with a fixed output cap, poll interval and termination grace, and returns its standard output,
 * whether it succeeded and the time it ended. The default constructor uses allowedExecutables and
 * the system hooks, while forTesting supplies another list and hooks. auditEnvironment builds the
 * fixed environment the audit passes in.
 */
#include "Core/safety/SystemStorageSafetyCommandRunner.h"

#include "Core/base/JsonCoding.h"

#include <algorithm>

namespace sorvane {

SystemStorageSafetyCommandRunner::SystemStorageSafetyCommandRunner()
    : SystemStorageSafetyCommandRunner({allowedExecutables.begin(), allowedExecutables.end()},
                                       ProcessRunner::Hooks::system()) {}

SystemStorageSafetyCommandRunner::SystemStorageSafetyCommandRunner(std::vector<std::string> allowed,
                                                                   ProcessRunner::Hooks hooks)
    : allowed_(std::move(allowed)), hooks_(std::move(hooks)) {}

SystemStorageSafetyCommandRunner
SystemStorageSafetyCommandRunner::forTesting(std::vector<std::string> allowed, ProcessRunner::Hooks hooks) {
    return SystemStorageSafetyCommandRunner(std::move(allowed), std::move(hooks));
}

StorageSafetyCommandResult SystemStorageSafetyCommandRunner::run(const std::string& executable,
                                                                 const std::vector<std::string>& arguments,
                                                                 const CommandEnvironment& environment,
                                                                 Date deadline,
                                                                 const ScanCancellation& cancellation) {
    const bool allowed = std::find(allowed_.begin(), allowed_.end(), executable) != allowed_.end();
    // A deadline equal to the current time already counts as passed. Any refusal returns empty
    // output, failure and the current time, and nothing is started.
    if (!allowed || cancellation.isCancelled() || !(hooks_.now() < deadline))
        return {"", false, hooks_.now()};

    ProcessRunner::Request request;
    request.executable = executable;
    request.arguments = arguments;
    request.environment = environment;
    request.deadline = deadline;
    // Captures the caller's cancellation by reference, so a stop requested while the command runs
    // is seen.
    request.shouldStop = [&cancellation] { return cancellation.isCancelled(); };
    request.outputLimit = commandOutputLimit;
    request.pollInterval = commandPollInterval;
    request.terminationGrace = auditTerminationGrace;
    auto outcome = ProcessRunner::run(request, hooks_);
    if (!outcome.started) return {"", false, hooks_.now()};

    // Output that is not valid UTF-8 is dropped whole and counts as failure.
    if (!JsonCoding::isValidUTF8(outcome.standardOutput)) return {"", false, hooks_.now()};
    // A child that would not go even after SIGKILL was cut short, so it never counts.
    const bool succeeded = outcome.cutShort == ProcessRunner::CutShort::no && outcome.reaped &&
                           !outcome.overflowed && outcome.errorBytes == 0 && outcome.exitStatus == 0;
    // Output is returned even on failure; a command exiting 0 but writing one byte to standard
    // error comes back with its output and succeeded false.
    return {std::move(outcome.standardOutput), succeeded, hooks_.now()};
}

CommandEnvironment auditEnvironment(const std::string& home) {
    // Git reads no system or global configuration, never prompts, takes no optional locks, reads
    // pathspecs literally and pages through cat.
    return {
        {"PATH", "/usr/bin:/bin:/usr/sbin"},
        {"HOME", home},
        {"LC_ALL", "C.UTF-8"},
        {"GIT_OPTIONAL_LOCKS", "0"},
        {"GIT_TERMINAL_PROMPT", "0"},
        {"GIT_CONFIG_NOSYSTEM", "1"},
        {"GIT_CONFIG_GLOBAL", "/dev/null"},
        {"GIT_LITERAL_PATHSPECS", "1"},
        {"GIT_PAGER", "cat"},
        {"GIT_ALLOW_PROTOCOL", ""},
        {"GIT_NO_LAZY_FETCH", "1"},
    };
}

} // namespace sorvane
