#pragma once

#include <functional>
#include <optional>
#include <string>

namespace sorvane {

// The folders the platform reports for the user running Sorvane, as reported
// (not yet canonical).
struct UserFolders {
    std::string home;
    // The per-user temporary folder, when the user has one of their own.
    std::optional<std::string> temporary;
    // $XDG_CACHE_HOME and $XDG_DATA_HOME, when set to a folder of their own.
    std::optional<std::string> cache{};
    std::optional<std::string> data{};

    friend bool operator==(const UserFolders&, const UserFolders&) = default;

    // Reads a variable of the process environment; nothing when unset.
    using Environment = std::function<std::optional<std::string>(const char* name)>;
    static std::optional<std::string> processVariable(const char* name);

    // $HOME, else the password entry's home; $TMPDIR and the XDG folders when
    // set. Relative or empty values are ignored: they name no folder we could compare.
    static UserFolders current(const Environment& environment = processVariable);
};

} // namespace sorvane
