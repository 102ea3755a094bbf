#pragma once

#include "Core/base/Date.h"
#include "Core/base/ScanCancellation.h"
#include "Core/paths/PathProfile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::IgnoredWorktreeComparison {

// How many of a linked worktree's ignored files have the same bytes in the
// primary checkout. Never writes, never follows a link, stays on local volumes.
struct Result {
    std::int64_t matching = 0;
    std::int64_t differentOrMissing = 0; // other bytes, or absent below the primary root
    std::int64_t unavailable = 0;        // left uncompared
    bool limitReached = false;           // cut at the file limit, or ended by stop, deadline or byte budget

    // One sentence for the evidence detail.
    std::string summary() const;

    friend bool operator==(const Result&, const Result&) = default;
};

inline constexpr std::size_t readBufferBytes = 8192;
inline constexpr std::size_t maximumPathBytes = 4096;
inline constexpr std::size_t maximumPathComponents = 64;

// `checkout` and `primary` are canonical folder paths; `paths` are relative to
// both, as the ignored-file listing prints them. Both copies of a file draw on
// one byte budget of `maximumBytes`. `now` is the clock (empty: the system's).
// Never fails.
Result compare(std::string_view checkout, std::string_view primary, const std::vector<std::string>& paths,
               const std::vector<std::string>& permittedRoots, Date deadline,
               const ScanCancellation& cancellation, std::int64_t maximumFiles, std::int64_t maximumBytes,
               std::int64_t maximumFileBytes, const std::function<Date()>& now = {},
               const PathProfile& profile = PathProfile::host());

} // namespace sorvane::IgnoredWorktreeComparison
