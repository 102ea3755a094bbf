/*
 * Lists simulator devices by running the developer tool's device list and flattening its JSON.
 * inventory() asks run() for "simctl list devices --json". run() builds the environment with
 * toolEnvironment on each call and hands the command to CommandRunner::run. That runs it through
 * ProcessRunner under a deadline and an output limit, and turns a failed start, timeout, overflow
 * or nonzero exit into an exception.
 */
#include "Core/simulators/SystemSimulators.h"

#include "Core/base/UnicodeText.h"

#include "Core/base/JsonCoding.h"
#include "Core/model/StorageError.h"
#include "Core/simulators/SimulatorInventory.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace sorvane {

namespace {

// Thrown when the deadline cut the tool short.
constexpr const char* timedOutMessage =
    "The Xcode command timed out. Nothing else was scheduled; try scanning again.";
// Shared by overflowing output and by failure text that is not valid UTF-8; neither is quoted.
constexpr const char* failedMessage = "The Xcode command failed.";

// Any kind of file counts; stat follows links, so a dangling link counts as absent.
bool fileExists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

namespace CommandRunner {
namespace {

// Standard output of a tool that exited with status 0. The tool gets no terminal
// input, and its standard error stays out of what is returned; both streams
// together are bounded like the safety commands.
std::string run(const std::string& executable, const std::vector<std::string>& arguments,
                std::chrono::nanoseconds timeout, ProcessRunner::Environment environment,
                const ProcessRunner::Hooks& hooks) {
    ProcessRunner::Request request;
    request.executable = executable;
    request.arguments = arguments;
    request.environment = std::move(environment);
    // The deadline is taken on the hooks' clock, so a test's clock decides when the 15 seconds run
    // out.
    request.deadline = hooks.now() + std::chrono::duration_cast<Date::duration>(timeout);
    request.outputLimit = SystemSimulators::outputLimit;
    // Standard error is collected only to quote it when the exit status is not 0.
    request.keepStandardError = true;
    request.terminationGrace = SystemSimulators::toolTerminationGrace;
    request.drainAfterExit = SystemSimulators::readerJoinTimeout;
    auto outcome = ProcessRunner::run(request, hooks);

    if (!outcome.started) {
        // The note names what is missing; "No such file or directory" alone does not say what.
        if (outcome.startError == ENOENT) throw StorageError::command(executable + " not found");
        throw std::system_error(outcome.startError, std::generic_category());
    }
    // Timeout is checked before overflow, and both before the exit status, so a cut-short run
    // never returns its partial output.
    if (outcome.cutShort == ProcessRunner::CutShort::deadline) throw StorageError::command(timedOutMessage);
    if (outcome.overflowed) throw StorageError::command(failedMessage);
    // Output still open after the join time counts as not read at all.
    if (!outcome.streamsEnded) {
        // With exit status 0 this returns an empty string instead of a partial read.
        outcome.standardOutput.clear();
        outcome.standardError.clear();
    }
    if (outcome.exitStatus == 0) return std::move(outcome.standardOutput);

    // Output precedes error text; the text is trimmed and cut to its first 400 characters.
    const std::string text = outcome.standardOutput + outcome.standardError;
    if (!JsonCoding::isValidUTF8(text)) throw StorageError::command(failedMessage);
    throw StorageError::command(std::string(
        UnicodeText::prefixCharacters(UnicodeText::trimmed(text), SystemSimulators::errorExcerptLimit)));
}

} // namespace
} // namespace CommandRunner

SystemSimulators::SystemSimulators()
    : SystemSimulators(std::string(toolExecutable), std::nullopt, std::string(defaultDeveloperFolder),
                       ProcessRunner::Hooks::system()) {}

SystemSimulators::SystemSimulators(std::string executable,
                                   std::optional<ProcessRunner::Environment> environment,
                                   std::string developerFolder, ProcessRunner::Hooks hooks)
    : executable_(std::move(executable)), environment_(std::move(environment)),
      developerFolder_(std::move(developerFolder)), hooks_(std::move(hooks)) {}

SystemSimulators SystemSimulators::forTesting(std::string executable, ProcessRunner::Environment environment,
                                              std::string developerFolder, ProcessRunner::Hooks hooks) {
    return SystemSimulators(std::move(executable), std::move(environment), std::move(developerFolder),
                            std::move(hooks));
}

ProcessRunner::Environment SystemSimulators::toolEnvironment(ProcessRunner::Environment base,
                                                             const std::string& developerFolder) {
    base.erase("SIMULATOR_DEVICE_SET_PATH");
    // A DEVELOPER_DIR the caller set wins. The default folder is added only when it holds
    // usr/bin/simctl, for example /Applications/Xcode.app/Contents/Developer/usr/bin/simctl.
    if (!base.contains("DEVELOPER_DIR") && fileExists(developerFolder + "/usr/bin/simctl"))
        base.emplace("DEVELOPER_DIR", developerFolder);
    return base;
}

std::string SystemSimulators::run(const std::vector<std::string>& arguments) const {
    // The executable is xcrun, so "simctl" leads the arguments:
    // {"simctl","list","devices","--json"}.
    std::vector<std::string> command{"simctl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto environment =
        toolEnvironment(environment_ ? *environment_ : ProcessRunner::currentEnvironment(), developerFolder_);
    return CommandRunner::run(executable_, command, simulatorCommandTimeout, std::move(environment), hooks_);
}

std::vector<SimulatorDevice> SystemSimulators::inventory() {
    const auto inventory =
        SimulatorInventory::fromJson(JsonCoding::parse(run({"list", "devices", "--json"})));
    std::vector<SimulatorDevice> devices;
    // std::map visits runtimes in sorted identifier order, and each runtime's devices stay in
    // array order.
    for (const auto& [runtime, list] : inventory.devices)
        devices.insert(devices.end(), list.begin(), list.end());
    return devices;
}

} // namespace sorvane
