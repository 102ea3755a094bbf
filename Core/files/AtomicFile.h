#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sorvane::AtomicFile {

// Creates the folder and every missing parent, each new one with exactly 0700.
// Folders that already exist keep their permissions.
// Throws std::system_error (also when an existing component is not a folder).
void createDirectories(std::string_view folder);

// Replaces the file at `path` with `bytes` so that a reader sees either the old
// or the new content, never a mix: a temporary file created 0600 in the same
// folder is written in full, flushed, renamed over the target, and the folder
// flushed. The folder must exist. Content longer than `readLimit` bytes is
// refused before anything is touched, so a file the bounded reader would refuse
// never replaces one it accepts.
// Throws std::system_error naming `path`; on failure the previous file is left
// as it was.
void write(std::string_view path, std::string_view bytes, std::int64_t readLimit);

// Seam for tests, which inject faults of the calls themselves through sys::table():
// the step before the rename sees the complete, flushed temporary file and may
// throw to play a crash at that point. nullptr restores production.
void setBeforeRenameForTesting(std::function<void(const std::string& temporaryPath)> step);

} // namespace sorvane::AtomicFile
