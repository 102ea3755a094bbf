/*
 * Runs the simulator tool as "simctl" with arguments, through the configured executable, and
 * returns its standard output or throws a StorageError. Each run builds its environment from
 * either a fixed map or the current process environment. It also removes SIMULATOR_DEVICE_SET_PATH
 * and may set DEVELOPER_DIR. ProcessRunner enforces the timeout and output limits, using the
 * hooks' clock. A nonzero exit turns the tool's own output into a trimmed, length-limited error
 * message. inventory parses the JSON device list and flattens it across runtimes.
 */
#include "Core/SystemSimulators.h"

#include "Core/JsonCoding.h"
#include "Core/SimulatorInventory.h"
#include "Core/StorageError.h"

#include <sys/stat.h>
#include <system_error>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace sorvane {

namespace {

constexpr const char* timedOutMessage = "The Xcode command timed out. Nothing else was scheduled; try scanning again.";
constexpr const char* failedMessage = "The Xcode command failed.";

// Tab through carriage return and U+0085 are tested directly; anything else counts only if ICU
// classes it as a space, line or paragraph separator.
bool isWhitespaceOrNewline(UChar32 c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// `text` is valid UTF-8.
std::string trimmed(const std::string& text) {
    // Steps forward one code point at a time from the start and backward from the end, stopping
    // each side at the first non-space; "  disk full\n" gives "disk full", and all-space text
    // gives "".
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (!isWhitespaceOrNewline(c)) break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        // The lower bound is `start`, so the backward scan never crosses what the forward scan
        // kept.
        U8_PREV(bytes, start, previous, c);
        if (!isWhitespaceOrNewline(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// The first `limit` user-perceived characters of valid UTF-8 `text`.
std::string prefixCharacters(const std::string& text, std::size_t limit) {
    UErrorCode status = U_ZERO_ERROR;
    // One status threads through every ICU call, and each call does nothing once it holds a
    // failure, so any earlier failure leads to the code-point fallback.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    UBreakIterator* characters = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status)) ubrk_setUText(characters, utext, &status);
    std::size_t end = 0;
    if (U_SUCCESS(status)) {
        // Each boundary ends one grapheme, and `end` is its byte offset. With limit 1 on "e" plus
        // a combining acute then "x", the result is the first three bytes: the accented e.
        for (std::size_t count = 0; count < limit; ++count) {
            const std::int32_t boundary = ubrk_next(characters);
            if (boundary == UBRK_DONE) break;
            end = static_cast<std::size_t>(boundary);
        }
    } else {
        // Without ICU's break rules, count code points.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto length = static_cast<std::int32_t>(text.size());
        std::int32_t offset = 0;
        // Here a combining mark counts as a character of its own, so the same text can be cut
        // shorter than with ICU.
        for (std::size_t count = 0; count < limit && offset < length; ++count) U8_FWD_1(bytes, offset, length);
        end = static_cast<std::size_t>(offset);
    }
    if (characters) ubrk_close(characters);
    if (utext) utext_close(utext);
    return text.substr(0, end);
}

// stat follows symbolic links, so a link to a missing file counts as absent.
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
    // The deadline comes from the hooks' clock, not the system clock, so injected hooks decide
    // when the run times out.
    request.deadline = hooks.now() + std::chrono::duration_cast<Date::duration>(timeout);
    request.outputLimit = SystemSimulators::outputLimit;
    request.keepStandardError = true;
    request.terminationGrace = SystemSimulators::toolTerminationGrace;
    request.drainAfterExit = SystemSimulators::readerJoinTimeout;
    auto outcome = ProcessRunner::run(request, hooks);

    // A tool that could not start surfaces as a system_error carrying the start error code, not as
    // a StorageError.
    if (!outcome.started) throw std::system_error(outcome.startError, std::generic_category());
    // A timeout is reported before overflow and before the exit status, whatever the tool printed.
    if (outcome.cutShort == ProcessRunner::CutShort::deadline) throw StorageError::command(timedOutMessage);
    if (outcome.overflowed) throw StorageError::command(failedMessage);
    // Output still open after the join time counts as not read at all.
    if (!outcome.streamsEnded) {
        outcome.standardOutput.clear();
        outcome.standardError.clear();
    }
    if (outcome.exitStatus == 0) return std::move(outcome.standardOutput);

    // Standard output comes first, then standard error. Invalid UTF-8 gets the generic message,
    // since trimming and cutting assume valid UTF-8.
    const std::string text = outcome.standardOutput + outcome.standardError;
    if (!JsonCoding::isValidUTF8(text)) throw StorageError::command(failedMessage);
    throw StorageError::command(prefixCharacters(trimmed(text), SystemSimulators::errorExcerptLimit));
}

} // namespace
} // namespace CommandRunner

// No fixed environment: each run reads the process environment afresh.
SystemSimulators::SystemSimulators()
    : SystemSimulators(std::string(toolExecutable), std::nullopt, std::string(defaultDeveloperFolder),
                       ProcessRunner::Hooks::system()) {}

SystemSimulators::SystemSimulators(std::string executable, std::optional<ProcessRunner::Environment> environment,
                                   std::string developerFolder, ProcessRunner::Hooks hooks)
    : executable_(std::move(executable)), environment_(std::move(environment)),
      developerFolder_(std::move(developerFolder)), hooks_(std::move(hooks)) {}

SystemSimulators SystemSimulators::forTesting(std::string executable, ProcessRunner::Environment environment,
                                              std::string developerFolder, ProcessRunner::Hooks hooks) {
    return SystemSimulators(std::move(executable), std::move(environment), std::move(developerFolder),
                            std::move(hooks));
}

// An existing DEVELOPER_DIR is kept. The given folder is added only when it holds usr/bin/simctl.
ProcessRunner::Environment SystemSimulators::toolEnvironment(ProcessRunner::Environment base,
                                                             const std::string& developerFolder) {
    base.erase("SIMULATOR_DEVICE_SET_PATH");
    if (!base.contains("DEVELOPER_DIR") && fileExists(developerFolder + "/usr/bin/simctl"))
        base.emplace("DEVELOPER_DIR", developerFolder);
    return base;
}

// The executable receives "simctl" as its first argument, so {"list","devices","--json"} runs
// "simctl list devices --json".
std::string SystemSimulators::run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"simctl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto environment =
        toolEnvironment(environment_ ? *environment_ : ProcessRunner::currentEnvironment(), developerFolder_);
    return CommandRunner::run(executable_, command, simulatorCommandTimeout, std::move(environment), hooks_);
}

// Devices are appended runtime by runtime in the map's iteration order. Errors from running or
// parsing propagate unchanged.
std::vector<SimulatorDevice> SystemSimulators::inventory() {
    const auto inventory = SimulatorInventory::fromJson(JsonCoding::parse(run({"list", "devices", "--json"})));
    std::vector<SimulatorDevice> devices;
    for (const auto& [runtime, list] : inventory.devices) devices.insert(devices.end(), list.begin(), list.end());
    return devices;
}

} // namespace sorvane
