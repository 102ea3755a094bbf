#pragma once

#include "Core/paths/PathProfile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// What one process list ("ps -axo pid=,command=") and one open-file list
// ("lsof -F0pcfn") showed, read once so that each audited folder only compares
// paths. A pure parser: it runs nothing, and partial output reads like any other.
// Printed back, a snapshot gives the meaningful content of what it was read from,
// and reading that print gives the same snapshot.
struct ProcessSnapshot {
    static constexpr std::array<std::string_view, 7> buildToolNames{"xcodebuild", "gradle", "swift", "tsc",
                                                                    "next",       "ninja",  "make"};

    // One non-empty line of the process list.
    struct Line {
        // Absent when the line is not a process id followed by arguments.
        std::optional<std::int64_t> pid{};
        // With an id, the arguments, each without its leading and trailing quotes;
        // without one, the line's tokens as printed.
        std::vector<std::string> words{};
        // Canonical forms of the absolute argument values ("--name=value" has the value), in order.
        std::vector<std::string> paths{};
        bool buildTool = false; // some argument names one of buildToolNames

        friend bool operator==(const Line&, const Line&) = default;
    };

    // One "n" field of the open-file list.
    struct OpenFile {
        std::string descriptor{}; // of the last "f" field since the process began
        std::string name{};       // without a trailing " (deleted)"
        bool deleted = false;
        std::string path{}; // canonical form of an absolute name, else empty

        friend bool operator==(const OpenFile&, const OpenFile&) = default;
    };

    // The files after one "p" field; only the first group may lack a process,
    // holding names that came before any.
    struct Process {
        std::optional<std::int64_t> pid{};
        std::vector<OpenFile> files{};

        friend bool operator==(const Process&, const Process&) = default;
    };

    struct Matches {
        std::int64_t commandPaths = 0;       // process lines with an argument at or below the folder
        std::int64_t buildCommands = 0;      // of those, lines naming a build tool
        std::int64_t openFiles = 0;          // open names at or below the folder
        std::int64_t workingDirectories = 0; // of those, working directories

        friend bool operator==(const Matches&, const Matches&) = default;
    };

    std::vector<Line> lines;
    std::vector<Process> processes;
    bool denied = false; // lsof names a process or file it was not allowed to read

    static ProcessSnapshot parse(std::string_view processList, std::string_view openFileList,
                                 const PathProfile& profile = PathProfile::host());

    // The lines as "pid word word…", one per line; the open files as the "p", "f"
    // and "n" fields lsof prints with -F0.
    std::string printedProcessList() const;
    std::string printedOpenFiles() const;

    std::int64_t parsedLines() const;
    std::int64_t unparsedLines() const;
    std::int64_t processCount() const;
    std::int64_t nameCount() const;

    // Uses of the canonical folder `path` and what lies below it.
    Matches matches(std::string_view path) const;
    // Every line read as a process and ps prints `path` unchanged, so its absence means something.
    bool processListReadable(std::string_view path) const;
    // Some process and some name were listed, none was denied, and lsof prints `path` unchanged.
    bool openFileListReadable(std::string_view path) const;

    friend bool operator==(const ProcessSnapshot&, const ProcessSnapshot&) = default;
};

} // namespace sorvane
