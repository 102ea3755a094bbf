#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::DataFolder {

// Where Sorvane keeps its own files: "$XDG_DATA_HOME/Sorvane" when that variable
// holds an absolute path, else "<home>/.local/share/Sorvane". Nothing without an
// absolute home. Neither path is canonicalised.
std::optional<std::string> location(std::optional<std::string_view> xdgDataHome, std::string_view home);

// The location for this process: $XDG_DATA_HOME, then $HOME, then the password database.
std::optional<std::string> current();

// A location with every symbolic link in its existing part resolved (a linked
// ~/.local/share is common), so that all three files are written where the
// bounded readers, which refuse links, find them again. Nothing, with the
// problem in words, for no location or one that cannot be resolved.
struct Resolved {
    std::optional<std::string> folder;
    std::string problem; // "<path>: <system message>", when there is no folder
};
Resolved resolved(const std::optional<std::string>& location);

} // namespace sorvane::DataFolder
