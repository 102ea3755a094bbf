/*
 * Parses a ps-style process list (a pid, then the arguments) and lsof field output (NUL-ended
 * fields p, f and n, one set per line) into lines and processes, and can print both back in the
 * same form. For a folder path, matches counts the command lines that have an absolute argument
 * inside it and the open files inside it. The two Readable methods tell whether the path failing
 * to appear in a listing means anything. That requires the listing to have parsed, not to show
 * denied access, and the tools to print the path unchanged.
 */
#include "Core/safety/ProcessSnapshot.h"

#include "Core/base/TextFields.h"
#include "Core/base/UnicodeText.h"
#include "Core/paths/CanonicalPaths.h"
#include "Core/paths/PathText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <locale.h>
#include <wctype.h>

namespace sorvane {

namespace {

// lsof appends this to the name of an unlinked file; parse strips it and records deleted, and
// printedOpenFiles adds it back.
constexpr std::string_view deletedSuffix = " (deleted)";
// How lsof (under C.UTF-8) names a process or file it was not allowed to read:
// "/proc/1/cwd (readlink: Permission denied)", "/proc/1/fd (opendir: Permission denied)".
constexpr std::string_view deniedSuffix = ": Permission denied)";

// Line breaks are taken off both ends: the newline lsof writes after a set's last NUL lands at the
// front of the next piece, so "\np42" becomes "p42".
std::string_view trimmingNewlines(std::string_view text) {
    while (!text.empty()) {
        const auto length = UnicodeText::lineBreakLength(text, 0);
        if (length == 0) break;
        text.remove_prefix(length);
    }
    while (const auto length = UnicodeText::trailingLineBreakLength(text))
        text.remove_suffix(length);
    return text;
}

// The code point at `at` and the offset after it; bytes that are not UTF-8 come
// back one at a time as a negative value.
UChar32 nextCodePoint(std::string_view text, std::size_t& at) {
    // The length is capped at INT32_MAX because U8_NEXT works with 32-bit offsets.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    auto offset = static_cast<std::int32_t>(at);
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    at = static_cast<std::size_t>(offset);
    return c;
}

// Negative values stand for bytes that are not UTF-8 and are never white space.
bool isWhiteSpace(UChar32 c) {
    return c >= 0 && u_isUWhiteSpace(c);
}

bool containsWhiteSpace(std::string_view text) {
    for (std::size_t at = 0; at < text.size();)
        if (isWhiteSpace(nextCodePoint(text, at))) return true;
    return false;
}

// Maximal runs of characters that are not white space.
std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    bool inToken = false;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t here = at;
        if (isWhiteSpace(nextCodePoint(line, at))) {
            if (inToken) result.push_back(line.substr(start, here - start));
            inToken = false;
        } else if (!inToken) {
            start = here;
            inToken = true;
        }
    }
    if (inToken) result.push_back(line.substr(start));
    return result;
}

// Strips every leading and trailing quote without pairing them: "'a\"" gives a, and "\"\"" gives
// an empty word.
std::string_view withoutQuotes(std::string_view text) {
    const auto quote = [](char c) { return c == '"' || c == '\''; };
    while (!text.empty() && quote(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && quote(text.back()))
        text.remove_suffix(1);
    return text;
}

bool namesBuildTool(std::string_view argument) {
    // Read as a file path: "/usr/bin/make/" names make.
    const auto name = PathText::lastComponent(PathText::withoutTrailingSlashes(argument));
    const auto& tools = ProcessSnapshot::buildToolNames;
    return std::find(tools.begin(), tools.end(), name) != tools.end();
}

// ps and lsof print a character that is not printable in their locale as '?',
// '.' or an escape, so a path holding one never appears in their output as it is
// and its absence there proves nothing. Printable means what the tools ask:
// iswprint under C.UTF-8; lsof also doubles every backslash. Without that locale
// the tools fall back to ASCII, and so does this test.
bool printedFaithfully(std::string_view path, bool backslashEscaped) {
    // Created once; if C.UTF-8 is unavailable, newlocale yields a null locale and the ASCII range
    // 0x20 to 0x7E is used.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    for (std::size_t at = 0; at < path.size();) {
        const UChar32 c = nextCodePoint(path, at);
        if (c < 0) return false;
        if (backslashEscaped && c == '\\') return false;
        if (utf8 == locale_t{} ? (c < 0x20 || c > 0x7E) : !iswprint_l(static_cast<wint_t>(c), utf8))
            return false;
    }
    return true;
}

// A line needs a decimal pid and at least one more token. "12 make -C /src" gives pid 12, words
// {"make","-C","/src"}, the canonical path of "/src", and buildTool set. Any other line keeps all
// its tokens as words with no pid and counts as unparsed.
ProcessSnapshot::Line parseLine(std::string_view text, const PathProfile& profile) {
    ProcessSnapshot::Line line;
    const auto words = tokens(text);
    if (words.size() >= 2) line.pid = TextFields::decimalInteger(words.front());
    if (!line.pid) {
        line.words.assign(words.begin(), words.end());
        return line;
    }
    for (std::size_t index = 1; index < words.size(); ++index) {
        const auto argument = withoutQuotes(words[index]);
        auto value = argument;
        // For "--out=/tmp/x", "/tmp/x" is taken as the path while the word stays whole;
        // single-dash options are not split.
        if (argument.starts_with("--")) {
            if (const auto equals = argument.find('='); equals != std::string_view::npos)
                value = argument.substr(equals + 1);
        }
        if (value.starts_with('/')) line.paths.push_back(FileInspection::canonicalURL(value, profile));
        line.buildTool = line.buildTool || namesBuildTool(argument);
        line.words.emplace_back(argument);
    }
    return line;
}

} // namespace

ProcessSnapshot ProcessSnapshot::parse(std::string_view processList, std::string_view openFileList,
                                       const PathProfile& profile) {
    ProcessSnapshot snapshot;
    for (const auto text : UnicodeText::nonEmptyLines(processList))
        snapshot.lines.push_back(parseLine(text, profile));

    // Fields end with NUL and each process or file set with a newline.
    std::string_view descriptor;
    for (std::size_t start = 0; start < openFileList.size();) {
        auto end = openFileList.find('\0', start);
        if (end == std::string_view::npos) end = openFileList.size();
        const auto piece = trimmingNewlines(openFileList.substr(start, end - start));
        start = end + 1;
        if (piece.empty()) continue;
        // The first character is the field type and the rest is its value.
        const auto rest = piece.substr(1);
        switch (piece.front()) {
        case 'p':
            // A pid that does not parse adds no process, so the f and n fields that follow attach
            // to the previous process.
            if (const auto pid = TextFields::decimalInteger(rest)) {
                snapshot.processes.push_back({pid, {}});
                descriptor = {};
            }
            break;
        case 'f':
            descriptor = rest;
            break;
        case 'n': {
            // A name before any p field gets a process without a pid; processCount skips it, but
            // nameCount counts its files.
            if (snapshot.processes.empty()) snapshot.processes.emplace_back();
            OpenFile file{std::string(descriptor), {}, false, {}};
            auto name = rest;
            // The denied test runs before " (deleted)" is stripped, and any one such name marks
            // the whole snapshot.
            if (name.ends_with(deniedSuffix)) snapshot.denied = true;
            if (name.ends_with(deletedSuffix)) {
                name.remove_suffix(deletedSuffix.size());
                file.deleted = true;
            }
            file.name = std::string(name);
            // Only absolute names get a canonical path; others keep an empty path and never match.
            if (name.starts_with('/')) file.path = FileInspection::canonicalURL(name, profile);
            snapshot.processes.back().files.push_back(std::move(file));
            break;
        }
        default:
            break;
        }
    }
    return snapshot;
}

// Tokens come out joined by single spaces, so the original spacing and the stripped quotes are not
// restored.
std::string ProcessSnapshot::printedProcessList() const {
    std::string text;
    for (const auto& line : lines) {
        if (line.pid) text += std::to_string(*line.pid);
        for (const auto& word : line.words) {
            // Every word gets a leading space except the first word of a line without a pid.
            if (&word != &line.words.front() || line.pid) text += ' ';
            // An argument that was only quotes keeps its place.
            text += word.empty() ? "\"\"" : word;
        }
        text += '\n';
    }
    return text;
}

std::string ProcessSnapshot::printedOpenFiles() const {
    std::string text;
    for (const auto& process : processes) {
        if (process.pid) text.append("p").append(std::to_string(*process.pid)).append(1, '\0').append("\n");
        std::string_view descriptor;
        for (const auto& file : process.files) {
            // lsof gives every file its descriptor; an unchanged empty one has no field to print.
            if (!file.descriptor.empty() || file.descriptor != descriptor)
                text.append("f").append(file.descriptor).append(1, '\0');
            descriptor = file.descriptor;
            text.append("n").append(file.name);
            if (file.deleted) text.append(deletedSuffix);
            text.append(1, '\0').append("\n");
        }
    }
    return text;
}

std::int64_t ProcessSnapshot::parsedLines() const {
    return std::count_if(lines.begin(), lines.end(), [](const Line& line) { return line.pid.has_value(); });
}

std::int64_t ProcessSnapshot::unparsedLines() const {
    return static_cast<std::int64_t>(lines.size()) - parsedLines();
}

std::int64_t ProcessSnapshot::processCount() const {
    return std::count_if(processes.begin(), processes.end(),
                         [](const Process& process) { return process.pid.has_value(); });
}

std::int64_t ProcessSnapshot::nameCount() const {
    std::int64_t names = 0;
    for (const auto& process : processes)
        names += static_cast<std::int64_t>(process.files.size());
    return names;
}

// Each command line counts at most once however many of its paths fall inside `path`; every open
// file inside it counts, and one with descriptor "cwd" also counts as a working directory.
ProcessSnapshot::Matches ProcessSnapshot::matches(std::string_view path) const {
    Matches found;
    for (const auto& line : lines) {
        const bool matches = std::any_of(line.paths.begin(), line.paths.end(), [&](const std::string& value) {
            return FileInspection::contains(path, value);
        });
        if (!matches) continue;
        ++found.commandPaths;
        if (line.buildTool) ++found.buildCommands;
    }
    for (const auto& process : processes)
        for (const auto& file : process.files) {
            if (file.path.empty() || !FileInspection::contains(path, file.path)) continue;
            ++found.openFiles;
            if (file.descriptor == "cwd") ++found.workingDirectories;
        }
    return found;
}

// White space in the path makes it unreadable, because tokens() would split such an argument and
// no single path could match.
bool ProcessSnapshot::processListReadable(std::string_view path) const {
    return parsedLines() >= 1 && unparsedLines() == 0 && !containsWhiteSpace(path) &&
           printedFaithfully(path, false);
}

// Backslashes are refused because lsof doubles them, so a path holding one never appears
// unchanged.
bool ProcessSnapshot::openFileListReadable(std::string_view path) const {
    return processCount() >= 1 && nameCount() >= 1 && !denied && printedFaithfully(path, true);
}

} // namespace sorvane
