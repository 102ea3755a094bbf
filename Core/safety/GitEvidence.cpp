// The Git step of a safety inspection, in order: its evidence texts and small
// readers of git's NUL-separated output; Collection, which runs git in the item's
// folder and records repository state, status, tracked files, ignored files (with
// the primary-checkout comparison), local-only commits, stashes and linked
// worktrees; then the argument builders and path rules (also called by the tests)
// and collectGit.

#include "Core/safety/GitEvidence.h"

#include "Core/paths/PathText.h"

#include "Core/base/TextFields.h"
#include "Core/base/UnicodeText.h"
#include "Core/files/FileInspection.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>

namespace sorvane::GitEvidence {

namespace {

// Evidence texts put with an unknown outcome or as the closing clause of the ignored-files check,
// each saying why that check could not conclude.
constexpr const char* noRepositoryText = "No accessible local Git repository; clean state not inferred.";
constexpr const char* invalidFilterText = "Unrecognized external filter name; status not executed.";
constexpr const char* statusUnavailableText =
    "Git status/config inventory denied, timed out or exceeded limit.";
constexpr const char* ignoredUnavailableText =
    "Ignored/config inventory unavailable or incomplete; retained.";
constexpr const char* overComparisonLimitText =
    "Ignored contents exceed the 64-file comparison limit; retained.";
constexpr const char* noComparisonText =
    "No verified in-scope primary-checkout comparison; ignored contents remain unknown.";
constexpr const char* commitCountUnavailableText = "Local-only commit count unavailable.";
constexpr const char* forgeText =
    "Forge merge state not queried; Git ancestry and cached refs are not server proof.";
constexpr const char* uniqueDataText =
    "Clean local Git metadata cannot prove absence of unique ignored, non-Git or remote-only work.";

// A driver name over this length counts as invalid, and then status is not run at all.
constexpr std::size_t maximumDriverNameLength = 80;
// Keys that make a "filter.<name>.<key>" configuration entry name a driver; entries with any other
// key are skipped by filterDrivers.
constexpr std::array<std::string_view, 4> driverKeys{"clean", "smudge", "process", "required"};

// Empty pieces are dropped, so "a\0\0b\0" yields "a" and "b" and a trailing NUL adds nothing.
// Record separators made of two NULs therefore vanish here; compareWithPrimary cuts its first
// record out before splitting.
std::vector<std::string_view> nulEntries(std::string_view text) {
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) entries.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

// "lfs" and "my.drv-1" pass; "", "-x" and any name with a space or a non-ASCII byte fail.
bool validDriverName(std::string_view name) {
    const auto alphanumeric = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    if (name.empty() || name.size() > maximumDriverNameLength || !alphanumeric(name.front())) return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return alphanumeric(c) || c == '.' || c == '_' || c == '-'; });
}

// The whole characters of a file name that are letters, digits, ".", "_" or "-",
// at most `limit` of them, in canonical composed form so that equivalent
// spellings sort and collapse together.
std::string reducedName(std::string_view name, std::size_t limit) {
    std::string kept;
    std::size_t count = 0;
    UnicodeText::forEachCharacter(name, [&](std::string_view character) {
        // Returning false ends the walk once `limit` characters are kept; skipped characters do
        // not count toward it.
        if (count >= limit) return false;
        UChar32 first;
        std::int32_t offset = 0;
        // Only the first code point of each character is decoded and classified. A malformed
        // sequence gives a negative value, which fails the letter-or-number test.
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(character.data()), offset,
                static_cast<std::int32_t>(character.size()), first);
        const bool punctuation = character == "." || character == "_" || character == "-";
        // The general-category masks accept any Unicode letter or number, so "é" or "٣" are kept
        // as well as ASCII ones.
        const bool letterOrNumber = first >= 0 && (U_GET_GC_MASK(first) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
        if (punctuation || letterOrNumber) {
            kept.append(character);
            ++count;
        }
        return true;
    });

    // Composition runs after filtering, so names that differ only in decomposed form end up as the
    // same string.
    return UnicodeText::composed(kept);
}

// Returns a copy of `arguments` with each trailing value appended in order, so one base list can
// prefix many git commands.
template <typename... Tail>
std::vector<std::string> with(std::vector<std::string> arguments, Tail&&... tail) {
    (arguments.emplace_back(std::forward<Tail>(tail)), ...);
    return arguments;
}

// Everything one collection needs, so the steps below read like the rules they follow.
class Collection {
  public:
    // Every member except the clock is a reference, so the item, configuration, runner,
    // cancellation, environment and put must outlive run().
    Collection(const StorageItem& item, const ScanConfiguration& configuration, Date deadline,
               StorageSafetyCommandRunning& runner, const ScanCancellation& cancellation,
               const CommandEnvironment& environment, const Put& put, std::function<Date()> now)
        : item_(item), configuration_(configuration), deadline_(deadline), runner_(runner),
          cancellation_(cancellation), environment_(environment), put_(put), now_(std::move(now)) {}

    // Runs git in a fixed order. When no repository top level is found, only repositoryState is
    // put; otherwise every check below is put exactly once.
    void run() {
        const std::string& itemPath = item_.url;
        const auto base = gitBaseArguments(itemPath);

        const auto topLevel = git(with(base, "rev-parse", "--show-toplevel"));
        // An answer that is not an absolute path after trimming is treated the same as a failed
        // run.
        if (!topLevel.succeeded || !UnicodeText::trimmed(topLevel.output).starts_with("/")) {
            put_(SafetyCheck::repositoryState, SafetyCheckOutcome::unknown, noRepositoryText,
                 topLevel.observedAt);
            return;
        }

        // Lists configuration key names only, NUL-separated and following includes, so
        // filterDrivers can find every filter driver that status might invoke.
        const auto config = git(with(base, "config", "--null", "--name-only", "--list", "--includes"));
        const auto drivers = filterDrivers(config.output);
        recordStatus(base, itemPath, config, drivers);

        const auto tracked = git(with(base, "ls-files", "-z", "--", itemPath));
        if (tracked.succeeded) {
            // passed only when ls-files printed no path below the item.
            put_(SafetyCheck::trackedFilesAbsent,
                 tracked.output.empty() ? SafetyCheckOutcome::passed : SafetyCheckOutcome::failed,
                 "Git-tracked paths inside candidate: " + std::to_string(nulEntries(tracked.output).size()) +
                     ".",
                 tracked.observedAt);
        } else {
            put_(SafetyCheck::trackedFilesAbsent, SafetyCheckOutcome::unknown,
                 "Git-tracked paths inside candidate: unknown.", tracked.observedAt);
        }

        const auto worktrees = git(with(base, "worktree", "list", "--porcelain", "-z"));
        // --full-name prints paths relative to the repository top level, which compareWithPrimary
        // joins to the candidate's top level.
        const auto ignored = git(with(base, "ls-files", "--full-name", "--others", "--ignored",
                                      "--exclude-standard", "-z", "--", itemPath));
        recordIgnored(topLevel, worktrees, ignored);

        // Counts commits reachable from HEAD but from no remote-tracking ref.
        const auto unpublished = git(with(base, "rev-list", "--count", "HEAD", "--not", "--remotes"));
        const auto count = unpublished.succeeded
                               ? TextFields::decimalInteger(UnicodeText::trimmed(unpublished.output))
                               : std::nullopt;
        if (count) {
            // A zero count is still unknown rather than passed, because the remote refs are only
            // the cached ones.
            put_(SafetyCheck::unpublishedCommits,
                 *count > 0 ? SafetyCheckOutcome::failed : SafetyCheckOutcome::unknown,
                 "Local-only commits against cached remote refs: " + std::to_string(*count) +
                     ". No fetch/forge/network; remote freshness unverified.",
                 unpublished.observedAt);
        } else {
            put_(SafetyCheck::unpublishedCommits, SafetyCheckOutcome::unknown, commitCountUnavailableText,
                 unpublished.observedAt);
        }

        const auto stashes = git(with(base, "stash", "list", "--format=%H"));
        // The format prints one hash per stash, one per line.
        const auto stashCount = UnicodeText::nonEmptyLines(stashes.output).size();
        put_(SafetyCheck::sharedStashes,
             !stashes.succeeded ? SafetyCheckOutcome::unknown
                                : (stashCount > 0 ? SafetyCheckOutcome::failed : SafetyCheckOutcome::passed),
             "Shared stash entries: " +
                 (stashes.succeeded ? std::to_string(stashCount) : std::string("unknown")) +
                 ". Removing a worktree retains main-repository refs; removing the primary repository may "
                 "lose "
                 "them.",
             stashes.observedAt);

        std::size_t registered = 0;
        // The porcelain list has one "worktree " entry per working tree, the main one included.
        // One entry means no linked worktrees (passed), two or more mean dependents (failed), and
        // a failed run stays unknown.
        for (const auto entry : nulEntries(worktrees.output))
            if (entry.starts_with("worktree ")) ++registered;
        auto worktreeOutcome = SafetyCheckOutcome::unknown;
        if (worktrees.succeeded && registered >= 2) worktreeOutcome = SafetyCheckOutcome::failed;
        if (worktrees.succeeded && registered == 1) worktreeOutcome = SafetyCheckOutcome::passed;
        put_(SafetyCheck::dependentWorktrees, worktreeOutcome,
             "Registered linked worktrees: " +
                 (worktrees.succeeded ? std::to_string(registered) : std::string("unknown")) +
                 ". Tool-specific registries and external pointers remain unverified.",
             worktrees.observedAt);

        // Both checks are always unknown and dated by the clock, since no git command answers
        // them.
        put_(SafetyCheck::forgeMergeState, SafetyCheckOutcome::unknown, forgeText, now_());
        put_(SafetyCheck::uniqueDataAbsent, SafetyCheckOutcome::unknown, uniqueDataText, now_());
    }

  private:
    // The earlier of now + `limit` and the inspection deadline.
    Date limitedDeadline(std::chrono::seconds limit) const {
        // With the deadline 10 s away and a 30 s limit, the command gets 10 s; with the deadline
        // 60 s away, it gets 30 s.
        const Date limited = now_() + limit;
        return limited < deadline_ ? limited : deadline_;
    }

    StorageSafetyCommandResult git(const std::vector<std::string>& arguments) {
        // Every git run shares the same environment and cancellation, and each gets its own capped
        // deadline.
        return runner_.run(std::string(gitExecutable), arguments, environment_,
                           limitedDeadline(commandTimeLimit), cancellation_);
    }

    void recordStatus(const std::vector<std::string>& base, const std::string& itemPath,
                      const StorageSafetyCommandResult& config, const FilterDrivers& drivers) {
        // A failed configuration listing leaves the drivers unknown, so status is skipped exactly
        // as for an invalid name.
        if (!config.succeeded || drivers.invalidName) {
            // An invalid name never reaches the command line, so status cannot run safely.
            put_(SafetyCheck::repositoryState, SafetyCheckOutcome::unknown,
                 drivers.invalidName ? invalidFilterText : statusUnavailableText, now_());
            return;
        }
        std::vector<std::string> arguments = base;
        // Each driver gets -c overrides that blank its clean, smudge and process commands and set
        // required to false, placed before the status subcommand.
        for (const auto& name : drivers.names) {
            const auto overrides = filterOverrideArguments(name);
            arguments.insert(arguments.end(), overrides.begin(), overrides.end());
        }
        const auto status =
            git(with(std::move(arguments), "status", "--porcelain=v1", "-z", "--untracked-files=all",
                     "--no-renames", "--ignore-submodules=all", "--", itemPath));
        if (!status.succeeded) {
            put_(SafetyCheck::repositoryState, SafetyCheckOutcome::unknown, statusUnavailableText,
                 status.observedAt);
            return;
        }
        std::size_t untracked = 0;
        std::size_t changed = 0;
        for (const auto entry : nulEntries(status.output))
            ++(entry.starts_with("?? ") ? untracked : changed);
        auto outcome = SafetyCheckOutcome::passed;
        if (!drivers.names.empty()) outcome = SafetyCheckOutcome::unknown;
        // Precedence: any entry fails; otherwise suppressed drivers make the outcome unknown;
        // otherwise it passes.
        if (untracked + changed > 0) outcome = SafetyCheckOutcome::failed;
        put_(SafetyCheck::repositoryState, outcome,
             "Tracked changes: " + std::to_string(changed) +
                 "; untracked paths: " + std::to_string(untracked) +
                 ". External filter drivers suppressed: " + std::to_string(drivers.names.size()) +
                 "; normalization is unverified when suppressed. Local metadata is not unique-data/server "
                 "proof.",
             status.observedAt);
    }

    void recordIgnored(const StorageSafetyCommandResult& topLevel,
                       const StorageSafetyCommandResult& worktrees,
                       const StorageSafetyCommandResult& ignored) {
        std::vector<std::string> paths;
        for (const auto entry : nulEntries(ignored.output))
            paths.emplace_back(entry);

        // The check is dated by its earliest input; compareWithPrimary may lower it further with
        // its own runs.
        Date observedAt = std::min({topLevel.observedAt, worktrees.observedAt, ignored.observedAt});
        // The comparison runs before the failure check, so even an unavailable result is dated by
        // any extra runs it made.
        const auto comparison = compareWithPrimary(topLevel, worktrees, paths, observedAt);

        if (!ignored.succeeded) {
            put_(SafetyCheck::ignoredUniqueData, SafetyCheckOutcome::unknown, ignoredUnavailableText,
                 observedAt);
            return;
        }
        auto outcome = SafetyCheckOutcome::unknown;
        std::string closing;
        if (comparison) {
            // Only a comparison finding at least one different or missing file fails. Otherwise
            // the outcome stays unknown and is never passed.
            if (comparison->differentOrMissing >= 1) outcome = SafetyCheckOutcome::failed;
            closing = comparison->summary();
        } else {
            // Without a comparison, the closing text says whether the file limit or an unmet
            // precondition stopped it.
            closing = paths.size() > static_cast<std::size_t>(comparisonMaximumFiles)
                          ? overComparisonLimitText
                          : noComparisonText;
        }
        put_(SafetyCheck::ignoredUniqueData, outcome,
             "Ignored paths: " + std::to_string(paths.size()) + "; .env names: " + envNames(paths) + ". " +
                 closing,
             observedAt);
    }

    // The comparison of a linked worktree's ignored files with its primary
    // checkout, when every precondition holds; runs 7 to 9 move `observedAt`.
    std::optional<IgnoredWorktreeComparison::Result>
    compareWithPrimary(const StorageSafetyCommandResult& topLevel,
                       const StorageSafetyCommandResult& worktrees, const std::vector<std::string>& paths,
                       Date& observedAt) {
        const std::string& itemPath = item_.url;
        const auto& profile = configuration_.profile;
        // Nothing to compare when the worktree list failed or there are no ignored paths, and too
        // many to compare above the file limit.
        if (!worktrees.succeeded || paths.empty() ||
            paths.size() > static_cast<std::size_t>(comparisonMaximumFiles))
            return std::nullopt;

        const std::string_view list = worktrees.output;
        // With -z each record ends in an extra NUL, so a complete list ends in "\0\0". The first
        // record, the main working tree, runs up to the first double NUL.
        if (!list.ends_with(std::string_view("\0\0", 2))) return std::nullopt;
        const auto firstRecord = nulEntries(list.substr(0, list.find(std::string_view("\0\0", 2))));
        // A bare main repository has no checkout whose files could be compared.
        if (std::find(firstRecord.begin(), firstRecord.end(), "bare") != firstRecord.end())
            return std::nullopt;
        if (firstRecord.empty() || !firstRecord.front().starts_with("worktree /")) return std::nullopt;

        const auto candidateTopLevel = gitPath(topLevel.output, itemPath, profile);
        if (!candidateTopLevel) return std::nullopt;
        // substr(9) removes the 9 characters of "worktree ", leaving the main working tree's path.
        const auto primaryCheckout = gitPath(firstRecord.front().substr(9), *candidateTopLevel, profile);
        // A candidate that is itself the primary checkout has no separate checkout to compare
        // against.
        if (!primaryCheckout || *primaryCheckout == *candidateTopLevel) return std::nullopt;
        if (!matches(itemPath, *candidateTopLevel, profile)) return std::nullopt;

        const auto roots = permittedRoots(configuration_);
        // Both folders must lie within the permitted roots and pass safeLocalDirectory before
        // their files are read.
        const auto usable = [&](const std::string& folder) {
            return inScope(folder, roots) && FileInspection::safeLocalDirectory(folder, profile);
        };
        if (!usable(*candidateTopLevel) || !usable(*primaryCheckout)) return std::nullopt;

        // Each ignored path, joined to the candidate top level and canonicalized, must be the item
        // or lie below it. A single path resolving elsewhere ends the comparison.
        for (const auto& path : paths) {
            const auto joined = PathText::appending(*candidateTopLevel, path);
            if (!joined.starts_with("/")) return std::nullopt;
            const auto canonical = FileInspection::canonicalURL(joined, profile);
            if (canonical != itemPath && !FileInspection::startsWithFolder(canonical, itemPath))
                return std::nullopt;
        }

        // Three more git runs establish that the candidate and the primary are one repository;
        // they lower observedAt whether or not they succeed.
        auto primaryBase = gitBaseArguments(*primaryCheckout);
        const auto primaryTopLevel = git(with(primaryBase, "rev-parse", "--show-toplevel"));
        const auto primaryCommonDirectory =
            git(with(std::move(primaryBase), "rev-parse", "--git-common-dir"));
        const auto commonDirectory = git(with(gitBaseArguments(itemPath), "rev-parse", "--git-common-dir"));
        observedAt = std::min({observedAt, primaryTopLevel.observedAt, primaryCommonDirectory.observedAt,
                               commonDirectory.observedAt});
        if (!primaryTopLevel.succeeded || !primaryCommonDirectory.succeeded || !commonDirectory.succeeded)
            return std::nullopt;

        // The primary must report itself as its own top level, and both checkouts must resolve to
        // the same common git directory.
        if (gitPath(primaryTopLevel.output, *primaryCheckout, profile) != primaryCheckout)
            return std::nullopt;
        const auto candidateCommon = gitPath(commonDirectory.output, itemPath, profile);
        if (!candidateCommon) return std::nullopt;
        if (gitPath(primaryCommonDirectory.output, *primaryCheckout, profile) != candidateCommon)
            return std::nullopt;
        // The shared git directory must pass the same scope and local-folder test as the two
        // checkouts.
        if (!usable(*candidateCommon)) return std::nullopt;

        // The comparison gets its own time limit, still capped by the inspection deadline, and the
        // same file and byte limits as the preconditions.
        return IgnoredWorktreeComparison::compare(*candidateTopLevel, *primaryCheckout, paths, roots,
                                                  limitedDeadline(comparisonTimeLimit), cancellation_,
                                                  comparisonMaximumFiles, comparisonMaximumBytes,
                                                  comparisonMaximumFileBytes, now_, profile);
    }

    const StorageItem& item_;
    const ScanConfiguration& configuration_;
    Date deadline_;
    StorageSafetyCommandRunning& runner_;
    const ScanCancellation& cancellation_;
    const CommandEnvironment& environment_;
    const Put& put_;
    std::function<Date()> now_;
};

} // namespace

// -C makes git run in `path`. The -c overrides switch off fsmonitor, hooks, the untracked cache,
// external diff, submodule recursion and signature display for that one command.
std::vector<std::string> gitBaseArguments(std::string_view path) {
    return {
        "--no-optional-locks",
        "--no-pager",
        "-c",
        "core.fsmonitor=false",
        "-c",
        "core.hooksPath=/dev/null",
        "-c",
        "core.untrackedCache=false",
        "-c",
        "diff.external=",
        "-c",
        "submodule.recurse=false",
        "-c",
        "log.showSignature=false",
        "-C",
        std::string(path),
    };
}

std::vector<std::string> filterOverrideArguments(std::string_view name) {
    // "lfs" yields -c filter.lfs.clean= -c filter.lfs.smudge= -c filter.lfs.process= -c
    // filter.lfs.required=false.
    const std::string prefix = "filter." + std::string(name);
    return {"-c", prefix + ".clean=",   "-c", prefix + ".smudge=",
            "-c", prefix + ".process=", "-c", prefix + ".required=false"};
}

FilterDrivers filterDrivers(std::string_view configurationNames) {
    std::set<std::string> names;
    bool invalid = false;
    for (const auto entry : nulEntries(configurationNames)) {
        // "filter.a.b.clean" gives the name "a.b". "filter..clean" gives an empty name and marks
        // the set invalid. "filter.clean" has one dot and is skipped.
        const auto firstDot = entry.find('.');
        const auto lastDot = entry.rfind('.');
        // Three components at least: "filter", a name (possibly empty or dotted), a key.
        if (firstDot == std::string_view::npos || firstDot == lastDot) continue;
        // Section and key are compared case-insensitively; the name keeps its case.
        if (TextFields::asciiLowercased(entry.substr(0, firstDot)) != "filter") continue;
        const auto key = TextFields::asciiLowercased(entry.substr(lastDot + 1));
        if (std::find(driverKeys.begin(), driverKeys.end(), key) == driverKeys.end()) continue;
        const auto name = entry.substr(firstDot + 1, lastDot - firstDot - 1);
        if (validDriverName(name)) {
            // The set removes duplicates and returns the names sorted.
            names.emplace(name);
        } else {
            invalid = true;
        }
    }
    return {{names.begin(), names.end()}, invalid};
}

std::string envNames(const std::vector<std::string>& ignoredPaths) {
    std::set<std::string> names;
    for (const auto& path : ignoredPaths) {
        const auto name = PathText::lastComponent(PathText::withoutTrailingSlashes(path));
        // ".env.local" and ".envrc" are kept; ".env.example" and names not starting ".env" are
        // skipped.
        if (!name.starts_with(".env") || name.ends_with(".example")) continue;
        // Reduction runs before insertion into the set, so spellings that reduce alike appear
        // once.
        names.insert(reducedName(name, envNameCharacterLimit));
    }
    std::string joined;
    std::size_t count = 0;
    for (const auto& name : names) {
        // At most envNameListLimit names are listed, taken in sorted order.
        if (count++ == envNameListLimit) break;
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return joined.empty() ? "none observed" : joined;
}

std::optional<std::string> gitPath(std::string_view text, std::string_view base, const PathProfile& profile) {
    // One trailing newline is stripped. Any further newline, carriage return or NUL, or an empty
    // answer, gives nothing.
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.empty() || text.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
        return std::nullopt;
    if (text.starts_with("/")) return FileInspection::canonicalURL(text, profile);
    // A relative answer such as ".git" is joined to `base` before canonicalizing.
    return FileInspection::canonicalURL(PathText::appending(base, text), profile);
}

std::vector<std::string> permittedRoots(const ScanConfiguration& configuration) {
    std::vector<std::string> roots;
    // The default scope permits the home folder and its discovery roots; any other scope permits
    // its chosen roots.
    if (configuration.scope == ScanScope::mac) {
        roots.push_back(configuration.home);
        const auto discovery = configuration.discoveryRoots();
        roots.insert(roots.end(), discovery.begin(), discovery.end());
    } else {
        for (const auto& root : configuration.roots)
            if (root != "/") roots.push_back(root);
    }
    return roots;
}

// An empty list permits nothing.
bool inScope(std::string_view folder, const std::vector<std::string>& permittedRoots) {
    return std::any_of(permittedRoots.begin(), permittedRoots.end(),
                       [folder](const std::string& root) { return FileInspection::contains(root, folder); });
}

bool matches(std::string_view path, std::string_view root, const PathProfile& profile) {
    // Relative paths never match.
    if (!path.starts_with("/")) return false;
    const auto canonical = FileInspection::canonicalURL(path, profile);
    return canonical == root || FileInspection::startsWithFolder(canonical, root);
}

void collectGit(const StorageItem& item, const ScanConfiguration& configuration, Date deadline,
                StorageSafetyCommandRunning& runner, const ScanCancellation& cancellation,
                const CommandEnvironment& environment, const Put& put, const std::function<Date()>& now) {
    // Without a supplied clock, the system clock dates results.
    std::function<Date()> clock = now ? now : [] { return std::chrono::system_clock::now(); };
    Collection(item, configuration, deadline, runner, cancellation, environment, put, std::move(clock)).run();
}

} // namespace sorvane::GitEvidence
