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

} // namespace sorvane::DataFolder
