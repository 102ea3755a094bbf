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
// bounded readers, which refuse links, find them again. A folder is given only
// when it is this user's own: one that exists belongs to the effective user, a
// missing one would be made below a folder of the user's or of root (a shared
// /tmp-like folder). Anything else (another user's folder; the user's home
// under sudo -E) is never written to: files made there would lock its owner
// out. A folder of the user's own that others may enter or write is narrowed
// to 0700 here. Nothing, with the problem in words, for no location, one that
// cannot be resolved, or one that is not the user's.
struct Resolved {
    std::optional<std::string> folder;
    std::string problem; // "<path>: <system message>" or "<path> belongs to another user"
    // The resolved folder that belongs to another user: it still names this
    // data folder's instance, though nothing is kept in it.
    std::optional<std::string> othersFolder;
};
Resolved resolved(const std::optional<std::string>& location);

// Whether this process runs for another user than the one whose home or data
// folder it was given: root under sudo -E, or with a data folder of root's that
// an earlier sudo -E run left in a user's home. Nothing may then be made in
// that home, nor any program started there on the user's behalf: its files
// would lock the user's own programs out. A home that cannot be looked at is
// judged by the data folder alone.
bool inAnotherUsersHome(const Resolved& dataFolder, std::string_view home);

} // namespace sorvane::DataFolder
