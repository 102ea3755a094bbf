#pragma once

#include "Core/base/Date.h"
#include "Core/base/JsonFwd.h"
#include "Core/model/ScanScope.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// The settings as "preferences.json" holds them. Reading is strict: a missing
// "roots" or "kept", a value of the wrong JSON type or an unknown scope makes the
// whole file unusable; other keys are ignored. A "lastAttempt" outside the dates
// the clock can hold counts as absent.
struct SavedPreferences {
    std::vector<std::string> roots; // absolute folder paths, in the stored order
    std::set<std::string> kept;     // item paths
    std::optional<ScanScope> scope;
    std::optional<bool> automaticRefresh;
    std::optional<bool> lowSpaceWarnings;
    std::optional<Date> lastAttempt;

    friend bool operator==(const SavedPreferences&, const SavedPreferences&) = default;

    // Throws JsonError for a text that is not valid UTF-8.
    Json toJson() const;
    // Throws JsonError. Roots that are not absolute paths are dropped: they name
    // no folder a scan could start from.
    static SavedPreferences fromJson(const Json& json);
};

// "preferences.json" in Sorvane's data folder. A file that exists but cannot be
// used is treated as absent, yet never overwritten: the first write of the run
// moves it aside to "preferences.json.unreadable", or to the first free name of
// "preferences.json.unreadable.1", ".2", … when earlier copies are kept.
class PreferencesFile {
  public:
    static constexpr std::string_view fileName = "preferences.json";
    static constexpr std::string_view unreadableName = "preferences.json.unreadable";
    // Kept copies, the first included; with all names taken, writes fail and say so.
    static constexpr int maximumKeptCopies = 100;
    // Far beyond any real settings file; a FIFO or a huge file cannot hold up start-up.
    static constexpr std::int64_t readLimit = 20'000'000;

    // `folder` absent: there is nowhere to keep settings; reads give nothing and
    // writes fail.
    explicit PreferencesFile(std::optional<std::string> folder);

    const std::optional<std::string>& folder() const { return folder_; }
    // The file's path, or nothing without a folder.
    std::optional<std::string> path() const;

    // The stored settings, or nothing when the file is missing or refused: not a
    // regular file (a symbolic link to one is followed), larger than readLimit,
    // unreadable or undecodable. Never blocks on special files.
    std::optional<SavedPreferences> read();

    // Whether the last read refused a file that the next write will move aside.
    bool keepsRefusedFile() const { return refused_; }
    // "<path>: <reason>" when the last read was refused because this user may
    // not read the file at all (one left by root under sudo -E); empty otherwise.
    const std::string& unreadable() const { return unreadable_; }

    // Creates the folder (new folders 0700), moves a refused file aside (a
    // regular one set to 0600 where it can be), then atomically replaces the file (0600). Throws
    // std::system_error, JsonError, or std::runtime_error when every kept copy's name is taken; a failed move
    // leaves both files as they were and writes nothing.
    void write(const SavedPreferences& preferences);

  private:
    void moveAside(const std::string& target) const;

    std::optional<std::string> folder_;
    bool refused_ = false;
    std::string unreadable_;
};

} // namespace sorvane
