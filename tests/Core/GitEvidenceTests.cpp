// The Git step, in order: its pure rules (arguments, filter drivers, .env names,
// paths and scope); commands and parsing against a scripted git; then real
// repositories and linked worktrees made with git in temporary folders.

#include "Core/safety/GitEvidence.h"
#include "Core/safety/SystemStorageSafetyCommandRunner.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::TempDir;
using Outcome = SafetyCheckOutcome;

// One report made through the collector's callback. The defaulted equality compares all four
// fields, so the tests pin the exact detail text and the time each check was observed.
struct Observation {
    SafetyCheck check;
    SafetyCheckOutcome outcome;
    std::string detail;
    Date observedAt;

    friend bool operator==(const Observation&, const Observation&) = default;
};

// Lets gtest print an Observation when a comparison fails: the check, the outcome and the quoted
// detail. The observation time is not printed, so two printouts can look the same while observedAt
// still differs.
void PrintTo(const Observation& o, std::ostream* out) {
    *out << rawValue(o.check) << " " << rawValue(o.outcome) << " \"" << o.detail << "\"";
}

// Keeps the observations in the order the callback delivered them. The tests depend on that order
// as well as on the contents.
struct Collected {
    std::vector<Observation> observations;

    // Returns the first observation for the given check. If that check was never reported, it
    // returns a shared placeholder with a different check and the detail "<not recorded>", so any
    // comparison against an expected Observation fails visibly instead of reading past the vector.
    const Observation& operator[](SafetyCheck check) const {
        for (const auto& o : observations)
            if (o.check == check) return o;
        static const Observation none{SafetyCheck::toolRegistryState, Outcome::unknown, "<not recorded>", {}};
        return none;
    }
    // Lists the checks in reporting order so a test can assert both which checks were reported and
    // their sequence, as against allChecks.
    std::vector<SafetyCheck> checks() const {
        std::vector<SafetyCheck> result;
        for (const auto& o : observations)
            result.push_back(o.check);
        return result;
    }
};

// The complete run: these eight checks, in this order. Note that dependentWorktrees comes after
// sharedStashes even though the worktree listing runs before the stash listing.
const std::vector<SafetyCheck> allChecks{SafetyCheck::repositoryState,   SafetyCheck::trackedFilesAbsent,
                                         SafetyCheck::ignoredUniqueData, SafetyCheck::unpublishedCommits,
                                         SafetyCheck::sharedStashes,     SafetyCheck::dependentWorktrees,
                                         SafetyCheck::forgeMergeState,   SafetyCheck::uniqueDataAbsent};

// Added after the comparison counts whenever a primary-checkout comparison produced counts. The
// leading space joins it to the sentence before it.
const std::string comparisonDisclaimer =
    " Matching bytes do not prove metadata equivalence, a backup or safe removal.";
// The ending of the ignored-data detail whenever no comparison with the primary checkout was
// attempted: the item is the primary itself, the primary lies outside the permitted roots, or the
// primary is gone.
const std::string noComparison =
    "No verified in-scope primary-checkout comparison; ignored contents remain unknown.";

// Builds a candidate whose url is a plain filesystem path. Every test here passes absolute paths.
StorageItem itemAt(const std::string& path) {
    StorageItem item;
    item.url = path;
    item.kind = StorageKind::workspaces;
    return item;
}

// Makes a configuration limited to the given roots, using folders scope and the Linux path
// profile. The home default only matters for scopes that add home to the permitted roots.
ScanConfiguration folders(std::vector<std::string> roots, std::string home = "/home/nobody") {
    ScanConfiguration configuration;
    configuration.home = std::move(home);
    configuration.roots = std::move(roots);
    configuration.scope = ScanScope::folders;
    configuration.profile = PathProfile::linuxProfile();
    return configuration;
}

// ---- Pure rules --------------------------------------------------------------

TEST(GitEvidenceArguments, EveryCommandStartsWithTheSameGuardedPrefix) {
    // Each "-c" setting is its own argument pair, and the folder follows "-C" as a separate
    // argument. The folder name ending in "-rf" is passed through unchanged rather than read as
    // options.
    const std::vector<std::string> expected{"--no-optional-locks",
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
                                            "/work/-rf"};
    // The folder is the only input; the guards in front of it never change.
    EXPECT_EQ(GitEvidence::gitBaseArguments("/work/-rf"), expected);
    // A dotted driver name such as lfs.v2 is inserted whole into each of the four keys. This
    // empties clean, smudge and process, and marks the filter not required.
    EXPECT_EQ(GitEvidence::filterOverrideArguments("lfs.v2"),
              (std::vector<std::string>{"-c", "filter.lfs.v2.clean=", "-c", "filter.lfs.v2.smudge=", "-c",
                                        "filter.lfs.v2.process=", "-c", "filter.lfs.v2.required=false"}));
}

// filterDrivers reads the NUL-separated name list that "git config --null --name-only --list"
// prints.
TEST(GitEvidenceFilterDrivers, FindsDriverNamesAndRejectsUnsafeOnes) {
    // Ends every name with a NUL, including the last one, as git's --null output does.
    const auto entries = [](std::vector<std::string> names) {
        std::string text;
        for (const auto& name : names)
            text += name + '\0';
        return text;
    };
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::vector<std::string> drivers;
        bool invalid;
    };
    // The driver name is whatever lies between "filter." and the final clean, smudge, process or
    // required key. For example, "filter.a.b.clean" gives "a.b". The section and key match in any
    // case, but the name keeps its case. An invalid name sets the flag while the valid names
    // beside it are still collected. The length limit is 80 characters: 80 passes and 81 is
    // rejected.
    const std::vector<Case> cases{
        {"nothing configured", {"core.bare", "user.name"}, {}, false},
        {"all four keys of one driver",
         {"filter.lfs.clean", "filter.lfs.smudge", "filter.lfs.process", "filter.lfs.required"},
         {"lfs"},
         false},
        {"dotted name", {"filter.a.b.clean"}, {"a.b"}, false},
        {"capitals around a name", {"FILTER.Lfs.CLEAN"}, {"Lfs"}, false},
        {"sorted and unique",
         {"filter.zip.clean", "filter.a-1.smudge", "filter.zip.smudge"},
         {"a-1", "zip"},
         false},
        {"too few components", {"filter.clean", "filter"}, {}, false},
        {"not a driver key", {"filter.lfs.textconv", "diff.lfs.clean"}, {}, false},
        {"empty name", {"filter..clean"}, {}, true},
        {"leading dot", {"filter..x.clean"}, {}, true},
        {"leading dash", {"filter.-x.clean", "filter.ok.clean"}, {"ok"}, true},
        {"space inside", {"filter.a b.clean"}, {}, true},
        {"80 characters", {"filter." + std::string(80, 'n') + ".clean"}, {std::string(80, 'n')}, false},
        {"81 characters", {"filter." + std::string(81, 'n') + ".clean"}, {}, true},
    };
    // SCOPED_TRACE labels any failure with the case name, so one loop can cover every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = GitEvidence::filterDrivers(entries(c.entries));
        EXPECT_EQ(found.names, c.drivers);
        EXPECT_EQ(found.invalidName, c.invalid);
    }
}

// Only basenames beginning with ".env" count, wherever they sit in the tree, and ".env.example" is
// left out. The result is sorted and joined with ", ". "x.env" does not count because its basename
// does not start with ".env".
TEST(GitEvidenceEnvNames, NamesEnvFilesWithoutExamples) {
    EXPECT_EQ(GitEvidence::envNames({".env", "web/.env.production", ".env.local", ".env.example", "README"}),
              ".env, .env.local, .env.production");
    EXPECT_EQ(GitEvidence::envNames({"build/out.o", "x.env"}), "none observed");
    EXPECT_EQ(GitEvidence::envNames({}), "none observed");
    // Only letters, digits, ".", "_" and "-" survive; names are cut to 80 characters.
    EXPECT_EQ(GitEvidence::envNames({".env (copy)", ".env.$x", "a/.env.é"}), ".env.x, .env.é, .envcopy");
    // A 104-character name, ".env" plus 100 x's, is cut to 80 characters: ".env" plus 76 x's.
    EXPECT_EQ(GitEvidence::envNames({".env" + std::string(100, 'x')}), ".env" + std::string(76, 'x'));
    // Canonically equivalent spellings collapse into one name.
    EXPECT_EQ(GitEvidence::envNames({".env.\xC3\xA9", ".env.e\xCC\x81"}), ".env.\xC3\xA9");
    // At most eight, after sorting.
    std::vector<std::string> many;
    // Adds .env.j down to .env.a in reverse order. The output is still ascending, so sorting
    // happens before the cut to eight, which drops .env.i and .env.j.
    for (char c = 'j'; c >= 'a'; --c)
        many.push_back(std::string(".env.") + c);
    EXPECT_EQ(GitEvidence::envNames(many), ".env.a, .env.b, .env.c, .env.d, .env.e, .env.f, .env.g, .env.h");
}

// gitPath accepts exactly one line with at most one trailing newline. A relative path is resolved
// against the base and normalised: "../.git" from "/repo/item" becomes "/repo/.git". Empty output,
// a bare newline, a second line, or an embedded CR, LF or NUL all give nullopt.
TEST(GitEvidencePaths, GitPathTakesOneLineBelowTheBase) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // "/a/./b/../c/" shows lexical normalisation that also drops the trailing slash, giving
    // "/a/c".
    const std::vector<Case> cases{
        {"/repo/top\n", "/repo/top"},
        {"/repo/top", "/repo/top"},
        {"../.git\n", "/repo/.git"},
        {".git", "/repo/item/.git"},
        {"/a/./b/../c/", "/a/c"},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"/repo\n\n", std::nullopt},
        {"/re\npo", std::nullopt},
        {"/re\rpo", std::nullopt},
        {std::string("/re\0po", 6), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GitEvidence::gitPath(c.text, "/repo/item", PathProfile::linuxProfile()), c.expected);
    }
}

// matches accepts only absolute paths. It normalises lexically and then compares whole components.
// So "/r/topx" is not under "/r/top", and "/r/top/../other" normalises to "/r/other", which is not
// under it either.
TEST(GitEvidencePaths, MatchesAndScopeFollowComponentBoundaries) {
    const auto& linux = PathProfile::linuxProfile();
    EXPECT_TRUE(GitEvidence::matches("/r/top", "/r/top", linux));
    EXPECT_TRUE(GitEvidence::matches("/r/top/a/../b", "/r/top", linux));
    EXPECT_FALSE(GitEvidence::matches("/r/topx", "/r/top", linux));
    EXPECT_FALSE(GitEvidence::matches("r/top", "r/top", linux));
    EXPECT_FALSE(GitEvidence::matches("/r/top/../other", "/r/top", linux));

    // A root of "/" admits any absolute path. Other roots match on component boundaries, so "/xy"
    // is not inside "/x". An empty list admits nothing.
    EXPECT_TRUE(GitEvidence::inScope("/anything", {"/x", "/"}));
    EXPECT_TRUE(GitEvidence::inScope("/x/y", {"/x"}));
    EXPECT_TRUE(GitEvidence::inScope("/x", {"/x"}));
    EXPECT_FALSE(GitEvidence::inScope("/xy", {"/x"}));
    EXPECT_FALSE(GitEvidence::inScope("/x", {}));
}

// Under folders scope the configured "/" root is dropped, leaving only the narrower roots.
TEST(GitEvidencePaths, PermittedRootsFollowTheScope) {
    auto configuration = folders({"/", "/data/a", "/data/b"}, "/home/u");
    EXPECT_EQ(GitEvidence::permittedRoots(configuration), (std::vector<std::string>{"/data/a", "/data/b"}));

    // Under mac scope the list is home, then the temporary roots, then the automatic roots, then
    // the configured roots. "/" is kept here and duplicates are not removed, so "/" appears twice.
    configuration.scope = ScanScope::mac;
    configuration.temporaryRoots = {"/tmp"};
    configuration.automaticRoots = {"/"};
    EXPECT_EQ(GitEvidence::permittedRoots(configuration),
              (std::vector<std::string>{"/home/u", "/tmp", "/", "/", "/data/a", "/data/b"}));
}

// ---- Commands and parsing, with a scripted git -------------------------------

struct Call {
    // One run as ScriptedGit received it, kept so tests can check the executable, arguments,
    // environment and per-command deadline exactly.
    std::string executable;
    std::vector<std::string> arguments;
    CommandEnvironment environment;
    Date deadline;
};

// The words of a command after its "-C" folder, "-c" settings left out, up to "--".
std::string commandKey(const std::vector<std::string>& arguments) {
    // Example: [..., "-C", "/work/repo/item", "-c", "filter.lfs.clean=", ..., "status",
    // "--porcelain=v1", ..., "--", item] gives "/work/repo/item status --porcelain=v1 ...".
    // Because of this, the status key is the same with or without filter overrides.
    std::string key;
    std::size_t index = 0;
    // Only the first "-C" counts. The "-c" pairs in the shared prefix come before it and never
    // reach the key.
    while (index < arguments.size() && arguments[index] != "-C")
        ++index;
    // Without any "-C", index equals size, so the key stays empty and the loop below starts past
    // the end and never runs.
    if (index + 1 < arguments.size()) key = arguments[index + 1];
    for (index += 2; index < arguments.size() && arguments[index] != "--"; ++index) {
        // Skips both "-c" and the setting after it, so override pairs placed before the subcommand
        // leave no trace in the key.
        if (arguments[index] == "-c") {
            ++index;
            continue;
        }
        key += " " + arguments[index];
    }
    return key;
}

// A runner for the collector that records every call and answers from replies, looked up by
// commandKey. No process is started.
class ScriptedGit final : public StorageSafetyCommandRunning {
  public:
    explicit ScriptedGit(Date start) : start_(start) {}

    // Replies keyed by commandKey. Keys never include the "-- path" tail because commandKey stops
    // at "--".
    std::map<std::string, StorageSafetyCommandResult> replies;
    // Every call in arrival order, including calls that had no reply.
    std::vector<Call> calls;

    // The cancellation token is ignored. A stopped scan is tested separately, against the system
    // runner.
    StorageSafetyCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                                   const CommandEnvironment& environment, Date deadline,
                                   const ScanCancellation&) override {
        calls.push_back({executable, arguments, environment, deadline});
        const auto found = replies.find(commandKey(arguments));
        if (found != replies.end()) return found->second;
        // An unknown command gets a failed, empty result dated start plus 99 seconds. That
        // timestamp appears in no expectation, so an unexpected command shows up as an unknown
        // outcome with a telltale time.
        return {"", false, start_ + 99s};
    }

    // Command keys of every call in order, used to count how often a given command ran.
    std::vector<std::string> keys() const {
        std::vector<std::string> result;
        for (const auto& call : calls)
            result.push_back(commandKey(call.arguments));
        return result;
    }

  private:
    // Base time for the fallback reply's timestamp.
    Date start_;
};

// The candidate folder. It lies one level below the top level returned by the default top-level
// reply.
const std::string item = "/work/repo/item";
// Each constant is the commandKey of one command the collector runs against the item.
const std::string topLevelCommand = item + " rev-parse --show-toplevel";
const std::string configCommand = item + " config --null --name-only --list --includes";
// Status runs with untracked files listed individually, no rename pairing and submodules ignored.
// Its key has no path because commandKey stops at "--".
const std::string statusCommand =
    item + " status --porcelain=v1 -z --untracked-files=all --no-renames --ignore-submodules=all";
const std::string trackedCommand = item + " ls-files -z";
const std::string worktreeCommand = item + " worktree list --porcelain -z";
// --full-name makes ignored paths relative to the repository top level, which is why the replies
// prefix them with "item/".
const std::string ignoredCommand = item + " ls-files --full-name --others --ignored --exclude-standard -z";
const std::string unpublishedCommand = item + " rev-list --count HEAD --not --remotes";
const std::string stashCommand = item + " stash list --format=%H";

// Every default reply succeeds and carries a different second after start. Tests can then tell
// which run dated each observation.
class ScriptedGitTest : public ::testing::Test {
  protected:
    ScriptedGitTest() {
        // A clean repository by default: no filter entries in config, empty status, tracked and
        // ignored listings, one worktree record, zero local-only commits and no stashes.
        git.replies = {
            {topLevelCommand, ok("/work/repo\n", 1)},
            {configCommand, ok("core.bare\0user.name\0"s, 2)},
            {statusCommand, ok("", 3)},
            {trackedCommand, ok("", 4)},
            {worktreeCommand, ok("worktree /work/repo\0HEAD 1234\0branch refs/heads/main\0\0"s, 5)},
            {ignoredCommand, ok("", 6)},
            {unpublishedCommand, ok("0\n", 10)},
            {stashCommand, ok("", 11)},
        };
    }

    // A successful reply observed the given number of seconds after start.
    StorageSafetyCommandResult ok(std::string output, int second) const {
        return {std::move(output), true, start + std::chrono::seconds(second)};
    }
    // A failed reply. Its output may be non-empty, to show that output from a failed run is not
    // parsed.
    StorageSafetyCommandResult failed(std::string output, int second) const {
        return {std::move(output), false, start + std::chrono::seconds(second)};
    }

    // Runs the collector with a clock that always returns start. Observations dated by the clock,
    // rather than by a reply, therefore equal start exactly.
    Collected collect() {
        Collected collected;
        GitEvidence::collectGit(
            itemAt(item), configuration, deadline, git, token, environment,
            [&](SafetyCheck check, SafetyCheckOutcome outcome, const std::string& detail, Date observedAt) {
                collected.observations.push_back({check, outcome, detail, observedAt});
            },
            [this] { return start; });
        return collected;
    }

    // A single reading of the current time. Every timestamp in these tests is an offset from it.
    Date start = std::chrono::system_clock::now();
    // Far beyond the two-second limit per command, so by default the per-command limit decides
    // each command's deadline.
    Date deadline = start + 25s;
    ScriptedGit git{start};
    ScanCancellation token;
    CommandEnvironment environment = auditEnvironment("/home/nobody");
    // Permits /work, which contains both the item and its top level.
    ScanConfiguration configuration = folders({"/work"});
};

// A failed run, even with a valid path; an output that is not a usable top level; and blank output
// are all treated as no repository. The single observation is dated by the top-level reply, at
// second 1.
TEST_F(ScriptedGitTest, OutsideARepositoryOnlyTheRepositoryStateIsRecorded) {
    for (const auto& reply :
         {failed("/work/repo\n", 1), ok("fatal: not a git repository\n", 1), ok(" \n", 1)}) {
        SCOPED_TRACE(reply.output);
        git.calls.clear();
        // Replaces only the top-level reply for this case; the other replies are never reached.
        git.replies[topLevelCommand] = reply;
        const auto collected = collect();
        EXPECT_EQ(collected.observations,
                  (std::vector<Observation>{{SafetyCheck::repositoryState, Outcome::unknown,
                                             "No accessible local Git repository; clean state not inferred.",
                                             start + 1s}}));
        // Nothing runs after the top-level query fails.
        EXPECT_EQ(git.calls.size(), 1u);
    }
}

TEST_F(ScriptedGitTest, RunsEachCommandWithItsExactArgumentsEnvironmentAndDeadline) {
    // All four keys of driver "lfs" are configured, so status must carry the matching override
    // pairs.
    git.replies[configCommand] =
        ok("filter.lfs.clean\0filter.lfs.smudge\0filter.lfs.process\0filter.lfs.required\0"s, 2);
    const auto collected = collect();
    // The full set of eight checks is still reported when a driver is suppressed.
    EXPECT_EQ(collected.checks(), allChecks);

    const std::vector<std::string> prefix{"--no-optional-locks",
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
                                          item};
    // Builds the expected argument list: the shared guarded prefix, then the given tail.
    const auto after = [&](std::vector<std::string> tail) {
        auto arguments = prefix;
        arguments.insert(arguments.end(), tail.begin(), tail.end());
        return arguments;
    };
    // Only the three commands that list files take "-- item", so they are limited to the
    // candidate. The status overrides sit between the prefix and the subcommand.
    const std::vector<std::vector<std::string>> expected{
        after({"rev-parse", "--show-toplevel"}),
        after({"config", "--null", "--name-only", "--list", "--includes"}),
        after({"-c", "filter.lfs.clean=", "-c", "filter.lfs.smudge=", "-c", "filter.lfs.process=", "-c",
               "filter.lfs.required=false", "status", "--porcelain=v1", "-z", "--untracked-files=all",
               "--no-renames", "--ignore-submodules=all", "--", item}),
        after({"ls-files", "-z", "--", item}),
        after({"worktree", "list", "--porcelain", "-z"}),
        after({"ls-files", "--full-name", "--others", "--ignored", "--exclude-standard", "-z", "--", item}),
        after({"rev-list", "--count", "HEAD", "--not", "--remotes"}),
        after({"stash", "list", "--format=%H"}),
    };
    ASSERT_EQ(git.calls.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        // The absolute git path is used, never a PATH lookup.
        EXPECT_EQ(git.calls[index].executable, "/usr/bin/git");
        EXPECT_EQ(git.calls[index].arguments, expected[index]);
        EXPECT_EQ(git.calls[index].environment, environment);
        // The clock says start and the inspection deadline is start plus 25 seconds, so each
        // command gets start plus 2 seconds: two seconds from now, while that is still before the
        // inspection deadline.
        EXPECT_EQ(git.calls[index].deadline, start + 2s);
    }
    // A clean tree with a suppressed driver is not proof of a clean state.
    EXPECT_EQ(
        collected[SafetyCheck::repositoryState],
        (Observation{SafetyCheck::repositoryState, Outcome::unknown,
                     "Tracked changes: 0; untracked paths: 0. External filter drivers suppressed: 1; "
                     "normalization is unverified when suppressed. Local metadata is not unique-data/server "
                     "proof.",
                     start + 3s}));
}

// With the inspection deadline at start plus 1.5 seconds, the earlier of start plus 2 seconds and
// start plus 1.5 seconds is used. Every call gets exactly start plus 1.5 seconds.
TEST_F(ScriptedGitTest, CommandDeadlineNeverPassesTheInspectionDeadline) {
    deadline = start + 1500ms;
    collect();
    for (const auto& call : git.calls)
        EXPECT_EQ(call.deadline, deadline);
}

// Zero local-only commits still gives unknown, because cached remote refs may be stale. The forge
// and unique-data checks are always unknown and dated by the clock. Ignored data is dated at
// second 1, the earliest of the top-level, worktree and ignored runs.
TEST_F(ScriptedGitTest, CleanRepositoryObservations) {
    const auto collected = collect();
    const std::vector<Observation> expected{
        {SafetyCheck::repositoryState, Outcome::passed,
         "Tracked changes: 0; untracked paths: 0. External filter drivers suppressed: 0; normalization is "
         "unverified "
         "when suppressed. Local metadata is not unique-data/server proof.",
         start + 3s},
        {SafetyCheck::trackedFilesAbsent, Outcome::passed, "Git-tracked paths inside candidate: 0.",
         start + 4s},
        {SafetyCheck::ignoredUniqueData, Outcome::unknown,
         "Ignored paths: 0; .env names: none observed. " + noComparison, start + 1s},
        {SafetyCheck::unpublishedCommits, Outcome::unknown,
         "Local-only commits against cached remote refs: 0. No fetch/forge/network; remote freshness "
         "unverified.",
         start + 10s},
        {SafetyCheck::sharedStashes, Outcome::passed,
         "Shared stash entries: 0. Removing a worktree retains main-repository refs; removing the primary "
         "repository "
         "may lose them.",
         start + 11s},
        {SafetyCheck::dependentWorktrees, Outcome::passed,
         "Registered linked worktrees: 1. Tool-specific registries and external pointers remain unverified.",
         start + 5s},
        {SafetyCheck::forgeMergeState, Outcome::unknown,
         "Forge merge state not queried; Git ancestry and cached refs are not server proof.", start},
        {SafetyCheck::uniqueDataAbsent, Outcome::unknown,
         "Clean local Git metadata cannot prove absence of unique ignored, non-Git or remote-only work.",
         start},
    };
    EXPECT_EQ(collected.observations, expected);
}

// A driver-name problem in config stops status before it runs. When a name is invalid, that
// message wins even if the config run itself failed.
TEST_F(ScriptedGitTest, StatusIsWithheldForAnInvalidDriverOrAFailedInventory) {
    const std::string invalid = "Unrecognized external filter name; status not executed.";
    const std::string denied = "Git status/config inventory denied, timed out or exceeded limit.";
    struct Case {
        const char* name;
        StorageSafetyCommandResult config;
        std::string detail;
    };
    const std::vector<Case> cases{
        {"invalid name", ok("filter.ok.clean\0filter.-x.clean\0"s, 2), invalid},
        {"invalid name in a failed run", failed("filter..clean\0"s, 2), invalid},
        {"failed run", failed("", 2), denied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        git.calls.clear();
        git.replies[configCommand] = c.config;
        // These details are dated by the clock, so moving start by a second each case shows the
        // time does not come from the config reply's second 2.
        start += 1s; // the current time, not the config run's
        const auto collected = collect();
        EXPECT_EQ(collected[SafetyCheck::repositoryState],
                  (Observation{SafetyCheck::repositoryState, Outcome::unknown, c.detail, start}));
        const auto keys = git.keys();
        // Status must not run in any of these cases.
        EXPECT_EQ(std::count(keys.begin(), keys.end(), statusCommand), 0);
    }

    // With config fine but status failed, the denied detail is dated by the failed status run, at
    // second 3.
    git.replies[configCommand] = ok("", 2);
    git.replies[statusCommand] = failed("", 3);
    EXPECT_EQ(collect()[SafetyCheck::repositoryState],
              (Observation{SafetyCheck::repositoryState, Outcome::unknown, denied, start + 3s}));
}

TEST_F(ScriptedGitTest, CountsOfEachObservation) {
    struct Case {
        const char* name;
        std::string command;
        StorageSafetyCommandResult reply;
        SafetyCheck check;
        Outcome outcome;
        std::string detail;
    };
    const std::string stashTail =
        ". Removing a worktree retains main-repository refs; removing the primary repository may lose them.";
    const std::string worktreeTail = ". Tool-specific registries and external pointers remain unverified.";
    const std::string unpublishedTail = ". No fetch/forge/network; remote freshness unverified.";
    const std::vector<Case> cases{
        {"changes", statusCommand, ok(" M a.txt\0?? b\0?? c/d\0"s, 3), SafetyCheck::repositoryState,
         Outcome::failed,
         "Tracked changes: 1; untracked paths: 2. External filter drivers suppressed: 0; normalization is "
         "unverified "
         "when suppressed. Local metadata is not unique-data/server proof."},
        {"tracked files", trackedCommand, ok("a\0b/c\0"s, 4), SafetyCheck::trackedFilesAbsent,
         Outcome::failed, "Git-tracked paths inside candidate: 2."},
        {"tracked listing failed", trackedCommand, failed("a\0"s, 4), SafetyCheck::trackedFilesAbsent,
         Outcome::unknown, "Git-tracked paths inside candidate: unknown."},
        {"three local commits", unpublishedCommand, ok(" 3\n", 10), SafetyCheck::unpublishedCommits,
         Outcome::failed, "Local-only commits against cached remote refs: 3" + unpublishedTail},
        {"signed count", unpublishedCommand, ok("+7", 10), SafetyCheck::unpublishedCommits, Outcome::failed,
         "Local-only commits against cached remote refs: 7" + unpublishedTail},
        {"not a number", unpublishedCommand, ok("three\n", 10), SafetyCheck::unpublishedCommits,
         Outcome::unknown, "Local-only commit count unavailable."},
        {"count beyond 64 bits", unpublishedCommand, ok("99999999999999999999", 10),
         SafetyCheck::unpublishedCommits, Outcome::unknown, "Local-only commit count unavailable."},
        {"count of a failed run", unpublishedCommand, failed("3\n", 10), SafetyCheck::unpublishedCommits,
         Outcome::unknown, "Local-only commit count unavailable."},
        {"two stashes", stashCommand, ok("aaaa\nbbbb\n", 11), SafetyCheck::sharedStashes, Outcome::failed,
         "Shared stash entries: 2" + stashTail},
        {"stash lines split on every line break", stashCommand,
         ok("a\r\nb\xE2\x80\xA8"
            "c\n\n",
            11),
         SafetyCheck::sharedStashes, Outcome::failed, "Shared stash entries: 3" + stashTail},
        {"stash listing failed", stashCommand, failed("aaaa\n", 11), SafetyCheck::sharedStashes,
         Outcome::unknown, "Shared stash entries: unknown" + stashTail},
        {"two worktrees", worktreeCommand,
         ok("worktree /work/repo\0HEAD 1\0\0worktree /work/wt\0HEAD 1\0\0"s, 5),
         SafetyCheck::dependentWorktrees, Outcome::failed, "Registered linked worktrees: 2" + worktreeTail},
        {"no worktree records", worktreeCommand, ok("", 5), SafetyCheck::dependentWorktrees, Outcome::unknown,
         "Registered linked worktrees: 0" + worktreeTail},
        {"worktree listing failed", worktreeCommand, failed("worktree /work/repo\0"s, 5),
         SafetyCheck::dependentWorktrees, Outcome::unknown,
         "Registered linked worktrees: unknown" + worktreeTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Saves and restores the reply so each case differs from the clean defaults in one command
        // only.
        const auto saved = git.replies[c.command];
        git.replies[c.command] = c.reply;
        // Every expected observation is dated by the changed reply itself.
        EXPECT_EQ(collect()[c.check], (Observation{c.check, c.outcome, c.detail, c.reply.observedAt}));
        git.replies[c.command] = saved;
    }
}

// ".env.example" is counted as an ignored path but not named. Names come from basenames at any
// depth, such as web/.env.production.
TEST_F(ScriptedGitTest, IgnoredFilesDetail) {
    git.replies[ignoredCommand] =
        ok("item/.env\0item/.env.local\0item/.env.example\0item/web/.env.production\0"s, 6);
    git.replies[topLevelCommand] = ok("/work/repo\n", 7); // the earliest of runs 1, 5 and 6 dates the record
    // Dated at second 5 by the worktree run, because the top-level run was moved to second 7.
    EXPECT_EQ(collect()[SafetyCheck::ignoredUniqueData],
              (Observation{SafetyCheck::ignoredUniqueData, Outcome::unknown,
                           "Ignored paths: 4; .env names: .env, .env.local, .env.production. " + noComparison,
                           start + 5s}));

    // A failed ignored listing discards its output; neither the count nor the names are shown.
    git.replies[ignoredCommand] = failed("item/.env\0"s, 6);
    EXPECT_EQ(collect()[SafetyCheck::ignoredUniqueData],
              (Observation{SafetyCheck::ignoredUniqueData, Outcome::unknown,
                           "Ignored/config inventory unavailable or incomplete; retained.", start + 5s}));
}

// Sixty-five ignored files, one over the limit of 64.
TEST_F(ScriptedGitTest, MoreThanSixtyFourIgnoredFilesAreNotCompared) {
    std::string many;
    for (int i = 0; i < 65; ++i)
        many += "item/f" + std::to_string(i) + '\0';
    git.replies[ignoredCommand] = ok(many, 6);
    // Two worktree records make a linked-worktree comparison possible, so the skip is due to the
    // file count alone.
    git.replies[worktreeCommand] = ok("worktree /work/repo\0\0worktree /work/wt\0\0"s, 5);
    EXPECT_EQ(
        collect()[SafetyCheck::ignoredUniqueData].detail,
        "Ignored paths: 65; .env names: none observed. Ignored contents exceed the 64-file comparison limit; "
        "retained.");
    const auto keys = git.keys();
    // The comparison never begins: the repository's common directory is not even asked for.
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(),
                            [](const std::string& key) { return key.ends_with("--git-common-dir"); }),
              0);
}

// A cancelled token, using the real runner and no clock, stops the collector before any evidence
// beyond the negative repository state is recorded.
TEST(GitEvidenceStopped, StoppedTokenLeavesOnlyTheRepositoryState) {
    SystemStorageSafetyCommandRunner runner;
    ScanCancellation stopped;
    stopped.cancel();
    std::vector<SafetyCheck> recorded;
    GitEvidence::collectGit(
        itemAt("/"), folders({"/"}), std::chrono::system_clock::now() + 10s, runner, stopped,
        auditEnvironment("/"),
        [&](SafetyCheck check, SafetyCheckOutcome outcome, const std::string& detail, Date) {
            recorded.push_back(check);
            EXPECT_EQ(outcome, Outcome::unknown);
            EXPECT_EQ(detail, "No accessible local Git repository; clean state not inferred.");
        });
    EXPECT_EQ(recorded, (std::vector<SafetyCheck>{SafetyCheck::repositoryState}));
}

// ---- Real repositories -------------------------------------------------------

std::string quoted(const std::string& text) {
    // Wraps the text for sh in single quotes, turning each quote into '\'' . For example, it's
    // becomes 'it'\''s'.
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs the real git tool for set-up, with its own fixed identity and no user or
// system configuration.
class RepositoryTest : public ::testing::Test {
  protected:
    // Runs set-up git with its output discarded. A non-zero exit fails the test and prints the
    // command.
    void git(const std::string& folder, const std::vector<std::string>& arguments) const {
        const auto command = gitCommand(folder, arguments) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The first line of the command's output.
    std::string gitOutput(const std::string& folder, const std::vector<std::string>& arguments) const {
        const auto command = gitCommand(folder, arguments) + " 2>/dev/null";
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                output += buffer;
            ::pclose(pipe);
        }
        return output.substr(0, output.find('\n'));
    }

    // env -i clears the inherited environment. HOME points at the temporary folder, system and
    // global config are disabled, and the identity is fixed, so only repository-local config
    // affects git. init.defaultBranch=main guarantees the branch that the push and stash tests
    // name.
    std::string gitCommand(const std::string& folder, const std::vector<std::string>& arguments) const {
        std::string command =
            "env -i PATH=/usr/bin:/bin HOME=" + quoted(dir.path()) +
            " GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_AUTHOR_NAME=Test"
            " GIT_AUTHOR_EMAIL=test@example.invalid GIT_COMMITTER_NAME=Test"
            " GIT_COMMITTER_EMAIL=test@example.invalid /usr/bin/git -c init.defaultBranch=main -C " +
            quoted(folder);
        for (const auto& argument : arguments)
            command += " " + quoted(argument);
        return command;
    }

    // A repository with one commit holding README and an ignore list.
    std::string repository(const std::string& name) const {
        const auto path = dir.makeDir(name);
        git(path, {"init", "-q"});
        dir.writeFile(name + "/README", "readme\n");
        dir.writeFile(name + "/.gitignore", "*.log\nbuild/\n.env*\n");
        git(path, {"add", "README", ".gitignore"});
        git(path, {"commit", "-q", "-m", "first"});
        return path;
    }

    // Runs the collector on path through the given runner. When no clock is given, an empty
    // function is passed on, and the plain tests expect it to be accepted.
    Collected collect(const std::string& path, StorageSafetyCommandRunning& through,
                      const std::function<Date()>& now = {}) {
        Collected collected;
        GitEvidence::collectGit(
            itemAt(path), configuration, deadline, through, token, auditEnvironment(dir.path()),
            [&](SafetyCheck check, SafetyCheckOutcome outcome, const std::string& detail, Date observedAt) {
                collected.observations.push_back({check, outcome, detail, observedAt});
            },
            now);
        return collected;
    }
    // The usual case: the production runner with no injected clock.
    Collected collect(const std::string& path) { return collect(path, runner); }

    TempDir dir;
    SystemStorageSafetyCommandRunner runner;
    ScanCancellation token;
    // Set when the fixture is built; a test may lower it before collecting.
    Date deadline = std::chrono::system_clock::now() + 60s;
    // Permits only the temporary folder, which is also home.
    ScanConfiguration configuration = folders({dir.path()}, dir.path());
};

// Passes every run on to the production runner and keeps the argument lists.
class RecordingRunner final : public StorageSafetyCommandRunning {
  public:
    // Argument lists of every run, in order.
    std::vector<std::vector<std::string>> calls;
    // Called after each real run finishes, so a test can react to a particular command having
    // completed.
    std::function<void(const std::vector<std::string>&)> afterRun;

    StorageSafetyCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                                   const CommandEnvironment& environment, Date deadline,
                                   const ScanCancellation& cancellation) override {
        calls.push_back(arguments);
        auto result = real_.run(executable, arguments, environment, deadline, cancellation);
        if (afterRun) afterRun(arguments);
        return result;
    }

    // Counts the recorded runs whose commandKey ends with the given text. It matches no matter
    // which folder followed "-C".
    std::size_t count(std::string_view tail) const {
        return std::count_if(calls.begin(), calls.end(), [tail](const std::vector<std::string>& arguments) {
            return commandKey(arguments).ends_with(tail);
        });
    }

  private:
    SystemStorageSafetyCommandRunner real_;
};

// Builds the status detail text for the given counts, in the format the collector reports.
std::string statusDetail(int tracked, int untracked, int drivers) {
    return "Tracked changes: " + std::to_string(tracked) + "; untracked paths: " + std::to_string(untracked) +
           ". External filter drivers suppressed: " + std::to_string(drivers) +
           "; normalization is unverified when suppressed. Local metadata is not unique-data/server proof.";
}

// A fresh repository has README and .gitignore tracked inside the candidate, so trackedFilesAbsent
// fails even though the tree is clean.
TEST_F(RepositoryTest, CleanDirtyAndUntrackedWorkingTrees) {
    const auto repo = repository("repo");
    auto collected = collect(repo);
    EXPECT_EQ(collected.checks(), allChecks);
    EXPECT_EQ(collected[SafetyCheck::repositoryState].outcome, Outcome::passed);
    EXPECT_EQ(collected[SafetyCheck::repositoryState].detail, statusDetail(0, 0, 0));
    EXPECT_EQ(collected[SafetyCheck::trackedFilesAbsent].detail, "Git-tracked paths inside candidate: 2.");
    EXPECT_EQ(collected[SafetyCheck::trackedFilesAbsent].outcome, Outcome::failed);
    EXPECT_EQ(collected[SafetyCheck::dependentWorktrees].outcome, Outcome::passed);
    EXPECT_EQ(collected[SafetyCheck::sharedStashes].outcome, Outcome::passed);
    // Without remote-tracking refs every commit is local-only.
    EXPECT_EQ(collected[SafetyCheck::unpublishedCommits].outcome, Outcome::failed);
    EXPECT_EQ(collected[SafetyCheck::unpublishedCommits].detail,
              "Local-only commits against cached remote refs: 1. No fetch/forge/network; remote freshness "
              "unverified.");

    // Both new files count, because untracked files are listed one by one. The name "-n" stays a
    // path because of the "--" separator.
    dir.writeFile("repo/new one.txt", "new\n");
    dir.writeFile("repo/sub/-n", "option-like name\n");
    collected = collect(repo);
    EXPECT_EQ(collected[SafetyCheck::repositoryState].outcome, Outcome::failed);
    EXPECT_EQ(collected[SafetyCheck::repositoryState].detail, statusDetail(0, 2, 0));

    // The edited README is the one tracked change; the two untracked paths remain.
    dir.writeFile("repo/README", "changed\n");
    collected = collect(repo);
    EXPECT_EQ(collected[SafetyCheck::repositoryState].detail, statusDetail(1, 2, 0));

    // A folder holding no tracked file inside the repository.
    const auto empty = dir.makeDir("repo/empty");
    dir.writeFile("repo/empty/debug.log", "ignored\n");
    collected = collect(empty);
    EXPECT_EQ(collected[SafetyCheck::repositoryState].detail, statusDetail(0, 0, 0));
    EXPECT_EQ(collected[SafetyCheck::trackedFilesAbsent].outcome, Outcome::passed);
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].detail,
              "Ignored paths: 1; .env names: none observed. " + noComparison);
}

// The temporary folder holds no repository above plain, so only the negative repository state is
// reported.
TEST_F(RepositoryTest, OutsideAnyRepository) {
    const auto plain = dir.makeDir("plain");
    const auto collected = collect(plain);
    ASSERT_EQ(collected.checks(), (std::vector<SafetyCheck>{SafetyCheck::repositoryState}));
    EXPECT_EQ(collected[SafetyCheck::repositoryState].detail,
              "No accessible local Git repository; clean state not inferred.");
}

// A bare origin and a clone give the clone cached remote-tracking refs to compare against.
TEST_F(RepositoryTest, AheadOfUpstreamAndStashed) {
    const auto origin = dir.makeDir("origin.git");
    git(origin, {"init", "-q", "--bare"});
    git(dir.path(), {"clone", "-q", origin, "clone"});
    const auto clone = dir / "clone";
    dir.writeFile("clone/a.txt", "a\n");
    git(clone, {"add", "a.txt"});
    git(clone, {"commit", "-q", "-m", "a"});
    git(clone, {"push", "-q", "origin", "main"});

    // After the push, zero local-only commits still give unknown, because the cached refs might be
    // stale.
    auto collected = collect(clone);
    EXPECT_EQ(collected[SafetyCheck::unpublishedCommits].outcome, Outcome::unknown);
    EXPECT_EQ(collected[SafetyCheck::unpublishedCommits].detail,
              "Local-only commits against cached remote refs: 0. No fetch/forge/network; remote freshness "
              "unverified.");

    // Two commits that are not pushed give a count of 2.
    for (const char* name : {"b.txt", "c.txt"}) {
        dir.writeFile("clone/" + std::string(name), "x\n");
        git(clone, {"add", name});
        git(clone, {"commit", "-q", "-m", name});
    }
    dir.writeFile("clone/a.txt", "changed\n");
    // The stash restores a clean working tree, which is why repositoryState still passes below
    // while sharedStashes fails.
    git(clone, {"stash", "-q"});

    collected = collect(clone);
    EXPECT_EQ(collected[SafetyCheck::unpublishedCommits].outcome, Outcome::failed);
    EXPECT_EQ(collected[SafetyCheck::unpublishedCommits].detail,
              "Local-only commits against cached remote refs: 2. No fetch/forge/network; remote freshness "
              "unverified.");
    EXPECT_EQ(collected[SafetyCheck::sharedStashes].outcome, Outcome::failed);
    EXPECT_EQ(
        collected[SafetyCheck::sharedStashes].detail,
        "Shared stash entries: 1. Removing a worktree retains main-repository refs; removing the primary "
        "repository may lose them.");
    EXPECT_EQ(collected[SafetyCheck::repositoryState].outcome, Outcome::passed);
}

// Each test gets a primary repository plus a linked worktree on branch side at wt. The primary's
// ignored files are the reference for comparison.
class WorktreeTest : public RepositoryTest {
  protected:
    void SetUp() override {
        primary = repository("primary");
        // The new side branch means the linked worktree is a second registered worktree of the
        // same repository.
        git(primary, {"worktree", "add", "-q", "-b", "side", dir / "wt"});
        wt = dir / "wt";
    }

    std::string primary;
    std::string wt;
};

// Two pairs with equal bytes, including an empty file, count as 2 matching. The outcome stays
// unknown because matching bytes are not proof. Two registered worktrees fail the
// dependent-worktree check, and build holds no tracked file.
TEST_F(WorktreeTest, EqualIgnoredFilesMatchThePrimaryCheckout) {
    dir.writeFile("primary/build/out.bin", "same bytes");
    dir.writeFile("wt/build/out.bin", "same bytes");
    dir.writeFile("primary/build/deep/x.o", "");
    dir.writeFile("wt/build/deep/x.o", "");
    // The usual candidate: an ignored build folder inside the linked worktree.
    const auto collected = collect(wt + "/build");
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].outcome, Outcome::unknown);
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].detail,
              "Ignored paths: 2; .env names: none observed. Primary-checkout contents: 2 matching, 0 "
              "different/missing, 0 unavailable." +
                  comparisonDisclaimer);
    EXPECT_EQ(collected[SafetyCheck::dependentWorktrees].outcome, Outcome::failed);
    EXPECT_EQ(
        collected[SafetyCheck::dependentWorktrees].detail,
        "Registered linked worktrees: 2. Tool-specific registries and external pointers remain unverified.");
    EXPECT_EQ(collected[SafetyCheck::trackedFilesAbsent].outcome, Outcome::passed);
}

// cache.log differs, and .env.local has no counterpart in the primary. Both count as different or
// missing, which fails the check.
TEST_F(WorktreeTest, DifferingOrAbsentIgnoredFilesFail) {
    dir.writeFile("primary/cache.log", "primary copy");
    dir.writeFile("wt/cache.log", "worktree copy");
    dir.writeFile("wt/.env.local", "SECRET=1\n");
    const auto collected = collect(wt);
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].outcome, Outcome::failed);
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].detail,
              "Ignored paths: 2; .env names: .env.local. Primary-checkout contents: 0 matching, 2 "
              "different/missing, 0 "
              "unavailable." +
                  comparisonDisclaimer);
}

// When the candidate is the primary checkout, it has nothing to compare against, so the common
// directory is never requested.
TEST_F(WorktreeTest, ThePrimaryCheckoutItselfIsNotCompared) {
    dir.writeFile("primary/cache.log", "only here");
    RecordingRunner recording;
    const auto collected = collect(primary, recording);
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].detail,
              "Ignored paths: 1; .env names: none observed. " + noComparison);
    EXPECT_EQ(recording.count("--git-common-dir"), 0u);
}

// Folders scope drops the "/" root, leaving only wt. The primary lies outside that root, so it is
// not compared.
TEST_F(WorktreeTest, PrimaryCheckoutOutsideThePermittedRootsIsNotCompared) {
    dir.writeFile("primary/cache.log", "x");
    dir.writeFile("wt/cache.log", "x");
    configuration = folders({wt, "/"});
    const auto collected = collect(wt);
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].detail,
              "Ignored paths: 1; .env names: none observed. " + noComparison);
}

// The worktree's link to the repository runs through the primary's .git. Once the primary is moved
// away, git no longer finds a repository from wt.
TEST_F(WorktreeTest, MovedPrimaryCheckoutLeavesNoRepository) {
    std::filesystem::rename(primary, dir / "moved");
    const auto collected = collect(wt);
    EXPECT_EQ(collected.checks(), (std::vector<SafetyCheck>{SafetyCheck::repositoryState}));
}

TEST_F(RepositoryTest, DeletedPrimaryCheckoutIsNotCompared) {
    // The repository lives apart from its primary checkout, so the linked
    // worktree still works once that checkout is gone.
    const auto primary = dir.makeDir("primary");
    // --separate-git-dir keeps the object store outside the primary, so removing the primary
    // leaves the worktree usable.
    git(primary, {"init", "-q", "--separate-git-dir", dir / "store"});
    git(primary, {"commit", "-q", "--allow-empty", "-m", "first"});
    git(primary, {"worktree", "add", "-q", "-b", "side", dir / "wt"});
    std::filesystem::remove_all(primary);
    dir.writeFile("wt/cache.log", "x");
    dir.writeFile("wt/.gitignore", "*.log\n");

    RecordingRunner recording;
    const auto collected = collect(dir / "wt", recording);
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].outcome, Outcome::unknown);
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].detail,
              "Ignored paths: 1; .env names: none observed. " + noComparison);
    EXPECT_EQ(collected[SafetyCheck::dependentWorktrees].outcome, Outcome::failed);
    // The three checks of the primary checkout are made together even though the first fails.
    EXPECT_EQ(recording.count("rev-parse --show-toplevel"), 2u);
    EXPECT_EQ(recording.count("rev-parse --git-common-dir"), 2u);
}

// Sixty-five ignored files in both checkouts: over the limit, so the comparison is skipped before
// the common directory is asked for.
TEST_F(WorktreeTest, TooManyIgnoredFilesAreNotCompared) {
    for (int i = 0; i < 65; ++i) {
        const auto name = "build/f" + std::to_string(i);
        dir.writeFile("primary/" + name, "x");
        dir.writeFile("wt/" + name, "x");
    }
    RecordingRunner recording;
    const auto collected = collect(wt, recording);
    EXPECT_EQ(
        collected[SafetyCheck::ignoredUniqueData].detail,
        "Ignored paths: 65; .env names: none observed. Ignored contents exceed the 64-file comparison limit; "
        "retained.");
    EXPECT_EQ(recording.count("--git-common-dir"), 0u);
}

// Both sides count toward the budget: 16 pairs × 2 × 65,536 bytes = 2,097,152 bytes, exactly 2
// MiB. Names f10 to f29 all have two digits, so their text order matches their number order.
TEST_F(WorktreeTest, ByteBudgetEndsTheComparison) {
    // Sixteen pairs of 64 KiB use up the 2 MiB budget; the rest are not reached.
    const std::string content(65'536, 'b');
    for (int i = 0; i < 20; ++i) {
        const auto name = "build/f" + std::to_string(i + 10);
        dir.writeFile("primary/" + name, content);
        dir.writeFile("wt/" + name, content);
    }
    const auto collected = collect(wt + "/build");
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].detail,
              "Ignored paths: 20; .env names: none observed. Primary-checkout contents: 16 matching, 0 "
              "different/missing, 0 unavailable. Comparison limit reached." +
                  comparisonDisclaimer);
}

// Each file is 65,537 bytes, one byte over 64 KiB, so the pair is counted as unavailable rather
// than read.
TEST_F(WorktreeTest, OversizedIgnoredFileIsUnavailable) {
    const std::string content(65'537, 'b');
    dir.writeFile("primary/big.log", content);
    dir.writeFile("wt/big.log", content);
    const auto collected = collect(wt);
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].detail,
              "Ignored paths: 1; .env names: none observed. Primary-checkout contents: 0 matching, 0 "
              "different/missing, 1 unavailable." +
                  comparisonDisclaimer);
}

TEST_F(WorktreeTest, ComparisonTimeLimitEndsTheComparison) {
    dir.writeFile("primary/cache.log", "x");
    dir.writeFile("wt/cache.log", "x");
    // Once the last command before the comparison has run, every reading of the
    // clock moves it on by two seconds: the one-second comparison window has
    // passed before the first file.
    auto skew = std::make_shared<std::chrono::seconds>(0s);
    auto armed = std::make_shared<bool>(false);
    RecordingRunner recording;
    const auto itemCommonDirectory = wt + " rev-parse --git-common-dir";
    // Arms the skew only once the item's own common-directory query has finished, so every earlier
    // step sees the real time.
    recording.afterRun = [armed, itemCommonDirectory](const std::vector<std::string>& arguments) {
        if (commandKey(arguments) == itemCommonDirectory) *armed = true;
    };
    // Every reading after arming moves the clock two seconds forward, and the readings accumulate.
    const auto clock = [skew, armed] {
        if (*armed) *skew += 2s;
        return std::chrono::system_clock::now() + *skew;
    };
    const auto collected = collect(wt, recording, clock);
    // No file was compared, and the limit is reported. The outcome stays unknown rather than
    // failed.
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].detail,
              "Ignored paths: 1; .env names: none observed. Primary-checkout contents: 0 matching, 0 "
              "different/missing, 0 unavailable. Comparison limit reached." +
                  comparisonDisclaimer);
    EXPECT_EQ(collected[SafetyCheck::ignoredUniqueData].outcome, Outcome::unknown);
}

// The mailmap file is a FIFO with no writer, so a git child process that opens it blocks. Only the
// deadline can end it, and the test checks that nothing survives.
TEST_F(RepositoryTest, CommandBlockedInItsOwnHelperLeavesNoProcessBehind) {
    // "git stash list" runs "git log" as its own child, which blocks opening a FIFO.
    const auto repo = repository("repo");
    dir.writeFile("repo/README", "changed\n");
    // A stash entry makes "stash list" run its log child, which reads the mailmap.
    git(repo, {"stash", "-q"});
    const auto fifo = dir / "mailmap";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    git(repo, {"config", "mailmap.file", fifo});

    const auto collected = collect(repo);
    // The blocked listing ends as unknown rather than reporting a count.
    EXPECT_EQ(collected[SafetyCheck::sharedStashes].outcome, Outcome::unknown);
    // Every command of the audit had HOME set to this folder.
    EXPECT_EQ(test::processesLeftWithEnvironment("HOME=" + dir.path()), std::vector<pid_t>{});
}

// A deadline already in the past stops the collector before it runs any command, leaving only the
// repository state.
TEST_F(RepositoryTest, PassedInspectionDeadlineRunsNothing) {
    const auto repo = repository("repo");
    deadline = std::chrono::system_clock::now() - 1s;
    const auto collected = collect(repo);
    EXPECT_EQ(collected.checks(), (std::vector<SafetyCheck>{SafetyCheck::repositoryState}));
}

TEST_F(RepositoryTest, RepositoryConfigurationStartsNoProgram) {
    const auto repo = repository("repo");
    const auto marker = dir / "marker";
    // The script appends its name and arguments to the marker, then passes its input through with
    // cat. The marker exists only if git started it.
    const auto program = dir.writeFile("evil", "#!/bin/sh\necho \"$0 $*\" >> " + quoted(marker) + "\ncat\n");
    ::chmod(program.c_str(), 0755);
    // Every path gets the filter and diff driver evil, so status must suppress exactly one driver.
    dir.writeFile("repo/.gitattributes", "* filter=evil diff=evil\n");
    dir.writeFile("repo/data.txt", "data\n");
    git(repo, {"add", ".gitattributes", "data.txt"});
    git(repo, {"commit", "-q", "-m", "attributes"});
    // A stash entry carrying a signature, so that showing signatures calls the
    // configured gpg program.
    const auto tree = dir.writeFile(
        "signed-commit", "tree 4b825dc642cb6eb9a060e54bf8d69288fbee4904\n"
                         "author T <t@e> 1700000000 +0000\ncommitter T <t@e> 1700000000 +0000\n"
                         "gpgsig -----BEGIN PGP SIGNATURE-----\n \n xx\n -----END PGP SIGNATURE-----\n\n"
                         "WIP on main\n");
    // Writes the hand-made commit object and reads back its hash, which must be the 40 hexadecimal
    // characters of an object id.
    const auto signedCommit = gitOutput(repo, {"hash-object", "-t", "commit", "-w", tree});
    ASSERT_EQ(signedCommit.size(), 40u);
    // Makes the signed commit the stash entry, with a reflog, so "stash list" shows it.
    git(repo, {"update-ref", "--create-reflog", "-m", "WIP", "refs/stash", signedCommit});
    // Points every program hook that the guarded prefix or filter overrides should neutralise at
    // the script, and turns on signature display and the status pager.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"log.showSignature", "true"},
             {"gpg.program", program},
             {"gpg.ssh.program", program},
             {"filter.evil.clean", program},
             {"filter.evil.smudge", program},
             {"diff.evil.textconv", program},
             {"diff.external", program},
             {"core.fsmonitor", program},
             {"core.pager", program},
             {"pager.status", "true"},
             {"core.hooksPath", dir.makeDir("hooks")},
         })
        git(repo, {"config", key, value});
    // Hooks that would append to the marker if git ran them from the configured hooks folder.
    for (const char* hook : {"post-index-change", "reference-transaction", "post-checkout"}) {
        const auto path =
            dir.writeFile("hooks/" + std::string(hook), "#!/bin/sh\necho hook >> " + quoted(marker) + "\n");
        ::chmod(path.c_str(), 0755);
    }
    // Stat data that no longer matches the index makes status look at contents.
    std::filesystem::last_write_time(repo + "/data.txt", std::filesystem::file_time_type::clock::now() - 1h);

    // If any configured program or hook ran, the marker would exist. Status must report the
    // suppressed evil driver as one, and still list one stash entry.
    const auto collected = collect(repo);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a configured program ran";
    EXPECT_EQ(collected[SafetyCheck::repositoryState].outcome, Outcome::unknown);
    EXPECT_EQ(collected[SafetyCheck::repositoryState].detail, statusDetail(0, 0, 1));
    EXPECT_EQ(collected[SafetyCheck::sharedStashes].outcome, Outcome::failed);

    // The fixture is armed: the same stash listing without the guards does start it.
    git(repo, {"stash", "list", "--format=%H"});
    EXPECT_TRUE(std::filesystem::exists(marker));
}

} // namespace
} // namespace sorvane
