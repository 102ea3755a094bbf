// The local safety audit over a fake ps, lsof and git, in order: the gates;
// file-system facts; processes and open files; Git and the verdict; the audit
// through the scanner; and one run against the real tools.

#include "Core/safety/SafetyVerdictPolicy.h"
#include "Core/safety/SystemStorageSafetyAuditor.h"
#include "Core/scan/Scanner.h"
#include "support/SysCallOverride.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn in Occupant, so the child shell inherits the test process's environment.
extern char** environ;

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::TempDir;
using Outcome = SafetyCheckOutcome;
using Reason = SafetyBlocker::Reason;
using Auditor = SystemStorageSafetyAuditor;
using Paths = std::vector<std::string>;

// A fixed instant that the fake clock starts from. Item modification times, deadlines and expected
// observedAt stamps are all set relative to it.
const Date t0 = std::chrono::system_clock::from_time_t(1'700'000'000);
// The detail that the audit is expected to give every check it records without any proof.
const std::string placeholder = "No complete proof collected for this check; kept for review.";

// Recorded ps and lsof outputs; git always fails unless told otherwise. Each run
// is stamped with the test clock unless the result says otherwise.
class FakeRunner final : public StorageSafetyCommandRunning {
  public:
    // One recorded invocation. Calls are appended under the mutex because
    // ConcurrentInspectionsShareOneSnapshot runs inspections on two threads.
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
        CommandEnvironment environment;
        Date deadline;
    };
    // observedAt empty means the reply is stamped with the runner's clock at the time of the run.
    struct Reply {
        std::string output;
        bool succeeded = true;
        std::optional<Date> observedAt;
    };

    // The clock is held by reference, so when a test moves its clock (for example in onRun), later
    // runs are stamped with the new time. The Date must outlive the runner.
    explicit FakeRunner(const Date& clock) : clock_(clock) {}

    // Keyed by executable path. Not locked, so tests fill it before any run starts.
    std::map<std::string, Reply> replies;
    // Called after the call is recorded and before the reply is looked up. Tests use it to cancel,
    // move the clock, or sleep in the middle of a command.
    std::function<void(const std::string& executable)> onRun;

    StorageSafetyCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                                   const CommandEnvironment& environment, Date deadline,
                                   const ScanCancellation&) override {
        {
            std::lock_guard guard(mutex_);
            calls_.push_back({executable, arguments, environment, deadline});
        }
        if (onRun) onRun(executable);
        const auto reply = replies.find(executable);
        // An executable without a reply gives empty output marked as failed. This is how git fails
        // unless a test sets a reply.
        if (reply == replies.end()) return {"", false, clock_};
        return {reply->second.output, reply->second.succeeded, reply->second.observedAt.value_or(clock_)};
    }

    // Returns a copy taken under the lock, so callers can iterate while another thread is still
    // running commands.
    std::vector<Call> calls() const {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    std::size_t count(std::string_view executable) const {
        const auto all = calls();
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(), [&](const Call& call) { return call.executable == executable; }));
    }

  private:
    const Date& clock_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// One lsof file set: the descriptor field (such as "cwd", "txt" or "3") and the name field.
struct OpenFile {
    std::string descriptor;
    std::string name;
};

// One process set as "lsof -F0pcfn" writes it: NUL after each field, a newline after each set.
std::string lsofProcess(const std::string& pid, const std::string& command,
                        const std::vector<OpenFile>& files) {
    // For example, lsofProcess("1", "init", {{"cwd", "/"}}) gives "p1\0cinit\0\nfcwd\0n/\0\n".
    // Building the text with + keeps each '\0' byte, which a C string literal would end on.
    std::string text = "p" + pid + '\0' + "c" + command + '\0' + "\n";
    for (const auto& file : files)
        text += "f" + file.descriptor + '\0' + "n" + file.name + '\0' + "\n";
    return text;
}

// Two processes that name nothing under the home fixture. The leading spaces match how ps pads its
// pid column.
const std::string quietProcessList = "    1 /sbin/init splash\n  812 /usr/bin/bash --login\n";
const std::string quietOpenFiles =
    lsofProcess("1", "init", {{"cwd", "/"}, {"txt", "/usr/lib/systemd/systemd"}}) +
    lsofProcess("812", "bash", {{"cwd", "/home/someone"}, {"0", "/dev/pts/0"}});

// Replaces every "%P" with path. The search resumes after the inserted text, so a path that itself
// contains "%P" is not expanded again. For example, "vim %P/a" with path "/h" becomes "vim /h/a".
std::string replaced(std::string text, const std::string& path) {
    for (auto at = text.find("%P"); at != std::string::npos; at = text.find("%P", at + path.size()))
        text.replace(at, 2, path);
    return text;
}

// A copy, so that it may be taken from a temporary assessment.
SafetyCheckEvidence record(const SafetyAssessment& assessment, SafetyCheck check) {
    // When a check has no record, this returns default evidence with candidateID "<not recorded>".
    // Expectations on it then fail with readable values instead of touching a missing element.
    for (const auto& evidence : assessment.evidence)
        if (evidence.check == check) return evidence;
    SafetyCheckEvidence none;
    none.candidateID = "<not recorded>";
    return none;
}

bool recorded(const SafetyAssessment& assessment, SafetyCheck check) {
    return std::any_of(assessment.evidence.begin(), assessment.evidence.end(),
                       [check](const SafetyCheckEvidence& evidence) { return evidence.check == check; });
}

// Matches both the check and the reason exactly. A nullopt check matches only a blocker that names
// no check.
bool blockedBy(const SafetyAssessment& assessment, std::optional<SafetyCheck> check, Reason reason) {
    return std::find(assessment.blockers.begin(), assessment.blockers.end(), SafetyBlocker{check, reason}) !=
           assessment.blockers.end();
}

// The detail texts that the audit is expected to write. The counts appear in them even when the
// outcome is unknown.
std::string processesDetail(int paths, int directories) {
    return "Matching command paths: " + std::to_string(paths) +
           "; matching working directories: " + std::to_string(directories) + ". Raw commands not retained.";
}
std::string buildsDetail(int builds) {
    return "Matching build commands: " + std::to_string(builds) +
           ". Snapshot does not prove 60 seconds of continuous idle.";
}
std::string openFilesDetail(int open) {
    return "Matching open-file/cwd paths: " + std::to_string(open) +
           ". Denied, truncated or unavailable inventory is unknown.";
}

// Each test gets a fresh temporary home that is also the only scan root, the Linux path profile,
// and a fake runner whose ps and lsof replies show nothing using the home folder.
class SafetyAuditTest : public ::testing::Test {
  protected:
    SafetyAuditTest() {
        configuration.home = home.path();
        configuration.roots = {home.path()};
        configuration.scope = ScanScope::folders;
        configuration.profile = PathProfile::linuxProfile();
        runner->replies["/bin/ps"] = {quietProcessList, true, std::nullopt};
        runner->replies["/usr/bin/lsof"] = {quietOpenFiles, true, std::nullopt};
    }

    // The measurement is complete and the last change is two hours before t0. With these defaults,
    // completeInspection and recentWritesAbsent pass unless a test overrides them.
    StorageItem itemAt(const std::string& path, StorageKind kind = StorageKind::builds) const {
        StorageItem item;
        item.url = path;
        item.kind = kind;
        item.measurement.complete = true;
        item.measurement.modified = t0 - 2h;
        return item;
    }

    SafetyAssessment inspect(const StorageItem& item) {
        return auditor.inspect(item, configuration, runID, deadline);
    }

    TempDir home;
    Date clock = t0;
    ScanCancellation cancellation;
    // Declared after clock because the runner keeps a reference to it and the auditor's clock
    // function reads it. Member order decides initialization order.
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>(clock);
    // The auditor asks this lambda for the time, so assigning to clock moves the audit's notion of
    // now.
    Auditor auditor{home.path(), cancellation, runner, [this] { return clock; }, PathProfile::linuxProfile()};
    ScanConfiguration configuration;
    // A fixed, well-formed UUID text, so dereferencing the parse result is valid.
    Uuid runID = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    Date deadline = t0 + 25s;
};

// ---- Gates --------------------------------------------------------------------

TEST_F(SafetyAuditTest, StopOrSpentDeadlineBeforeTheStartLeavesOnlyPlaceholders) {
    // Runs two cases: a token already cancelled, and a deadline equal to the clock (t0), which is
    // already spent. Both must produce only unknown placeholders and run no command.
    const auto folder = home.makeDir("app/build");
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "deadline reached");
        ScanCancellation token;
        if (stopped) token.cancel();
        Auditor gated(
            home.path(), token, runner, [this] { return clock; }, PathProfile::linuxProfile());
        // The stopped case keeps the normal deadline, so only the cancellation can explain the
        // result.
        const auto assessment = gated.inspect(itemAt(folder), configuration, runID, stopped ? deadline : t0);

        EXPECT_EQ(assessment.verdict, CleanupVerdict::blocked);
        const auto required = SafetyVerdictPolicy::requiredChecks(CleanupCandidateKind::buildOutput);
        // Exactly one record per required check of buildOutput, and no other records.
        ASSERT_EQ(assessment.evidence.size(), required.size());
        for (const auto& evidence : assessment.evidence) {
            EXPECT_TRUE(required.contains(evidence.check)) << rawValue(evidence.check);
            EXPECT_EQ(evidence.outcome, Outcome::unknown);
            EXPECT_EQ(evidence.source, "local-safety-audit");
            // Placeholders are stamped with the clock at the time of the inspection.
            EXPECT_EQ(evidence.observedAt, t0);
            EXPECT_EQ(evidence.detail, evidence.check == SafetyCheck::completeInspection
                                           ? "Safety inspection cancelled or deadline reached."
                                           : placeholder);
        }
        EXPECT_TRUE(runner->calls().empty());
    }
}

// A symlink from Documents to elsewhere, and a path that does not exist. Both fail the local
// checks before any snapshot or git call, and personal data is not judged for either.
TEST_F(SafetyAuditTest, FolderThatIsNotSafeRunsNoCommandAndIsNotTestedForPersonalData) {
    const auto real = home.makeDir("elsewhere/cache");
    const std::vector<std::pair<const char*, std::string>> cases{
        {"linked from Documents", home.symlink(real, "Documents/cache")},
        {"missing", home / "Documents/gone"},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        const auto assessment = inspect(itemAt(path, StorageKind::caches));
        EXPECT_EQ(assessment.verdict, CleanupVerdict::blocked);
        EXPECT_EQ(record(assessment, SafetyCheck::localPath).outcome, Outcome::failed);
        EXPECT_EQ(record(assessment, SafetyCheck::localPath).detail,
                  "Local directory or symlink checks failed.");
        EXPECT_EQ(record(assessment, SafetyCheck::pathIdentity).outcome, Outcome::failed);
        const auto& repository = record(assessment, SafetyCheck::repositoryState);
        EXPECT_EQ(repository.outcome, Outcome::unknown);
        EXPECT_EQ(repository.detail,
                  "No commands run: candidate is unavailable, linked or outside supported local storage.");
        EXPECT_EQ(record(assessment, SafetyCheck::personalDataAbsent).detail, placeholder);
        EXPECT_TRUE(runner->calls().empty());
    }
}

TEST_F(SafetyAuditTest, StopOrDeadlineDuringTheCommandsSkipsGitAndMarksTheInspection) {
    const auto folder = home.makeDir("app/build");
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped during ps" : "deadline passed during ps");
        ScanCancellation token;
        auto local = std::make_shared<FakeRunner>(clock);
        // Copies the fixture's ps and lsof replies. Only the interruption differs from a quiet
        // run.
        local->replies = runner->replies;
        // Fires on the first command, which is ps. It either cancels the token or moves the clock
        // onto the deadline.
        local->onRun = [&](const std::string&) {
            if (stop)
                token.cancel();
            else
                clock = deadline;
        };
        // Resets the clock, because the previous iteration left it at the deadline.
        clock = t0;
        Auditor interrupted(
            home.path(), token, local, [this] { return clock; }, PathProfile::linuxProfile());
        const auto assessment = interrupted.inspect(itemAt(folder), configuration, runID, deadline);

        // After the interruption git never runs.
        EXPECT_EQ(local->count("/usr/bin/git"), 0u);
        const auto& complete = record(assessment, SafetyCheck::completeInspection);
        EXPECT_EQ(complete.outcome, Outcome::unknown);
        EXPECT_EQ(complete.detail,
                  "Safety inspection interrupted or deadline exhausted; partial observations retained.");
        // Stamped t0 in both cases, even when the clock was moved to the deadline during ps.
        EXPECT_EQ(complete.observedAt, t0);
        // The snapshot record is still present: partial observations are kept.
        EXPECT_EQ(record(assessment, SafetyCheck::processesIdle).source, "bounded-ps-lsof-snapshot");
    }
}

// ---- File-system facts ------------------------------------------------------------

TEST_F(SafetyAuditTest, PersonalFoldersEndNeverAndOnlyThem) {
    // Documents, Music and Desktop directly under home are personal at any depth below them. A
    // name that only begins with "Documents", and a Documents folder deeper in the tree, are not
    // personal.
    struct Case {
        const char* folder;
        bool personal;
    };
    for (const auto& [folder, personal] : std::vector<Case>{{"Documents/project", true},
                                                            {"Music", true},
                                                            {"Desktop/a/b", true},
                                                            {"DocumentsArchive/project", false},
                                                            {"work/Documents", false}}) {
        SCOPED_TRACE(folder);
        const auto assessment = inspect(itemAt(home.makeDir(folder)));
        const auto& evidence = record(assessment, SafetyCheck::personalDataAbsent);
        if (personal) {
            // For a personal folder the verdict is never, and personalData is the only blocker.
            EXPECT_EQ(assessment.verdict, CleanupVerdict::never);
            EXPECT_EQ(assessment.blockers,
                      (std::vector<SafetyBlocker>{{SafetyCheck::personalDataAbsent, Reason::personalData}}));
            EXPECT_EQ(evidence.outcome, Outcome::failed);
            EXPECT_EQ(evidence.detail, "Personal-data location; report only.");
        } else {
            EXPECT_EQ(assessment.verdict, CleanupVerdict::blocked);
            EXPECT_EQ(evidence.outcome, Outcome::unknown);
            EXPECT_EQ(evidence.detail,
                      "No complete personal-data absence proof; location names are not proof.");
        }
    }
    // The inspection goes on for a personal folder: one snapshot was taken.
    EXPECT_EQ(runner->count("/bin/ps"), 1u);
}

// The boundary is 60 minutes. A change exactly 3600s before the clock passes; 3599.5s fails; a
// time in the future fails; Date::min() passes; no date at all leaves the check unknown with the
// placeholder.
TEST_F(SafetyAuditTest, RecentWritesAreJudgedByTheNewestMeasuredChange) {
    const auto folder = home.makeDir("app/build");
    struct Case {
        const char* name;
        std::optional<Date> modified;
        Outcome outcome;
        std::string detail;
    };
    const std::string recent = "Measured writes are recent or timestamp is in the future.";
    const std::string old = "Latest measured change is at least 60 minutes old; not a last-used claim.";
    const std::vector<Case> cases{
        {"exactly an hour old", t0 - 3600s, Outcome::passed, old},
        {"half a second short", t0 - 3599500ms, Outcome::failed, recent},
        {"in the future", t0 + 10s, Outcome::failed, recent},
        {"far in the past", Date::min(), Outcome::passed, old},
        {"no date", std::nullopt, Outcome::unknown, placeholder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = itemAt(folder);
        // Overrides the two-hour default from itemAt.
        item.measurement.modified = c.modified;
        const auto evidence = record(inspect(item), SafetyCheck::recentWritesAbsent);
        EXPECT_EQ(evidence.outcome, c.outcome);
        EXPECT_EQ(evidence.detail, c.detail);
    }
}

// Only measurement.complete changes between the two inspections, and completeInspection follows
// it.
TEST_F(SafetyAuditTest, CompleteInspectionFollowsTheMeasurement) {
    auto item = itemAt(home.makeDir("app/build"));
    const auto complete = record(inspect(item), SafetyCheck::completeInspection);
    EXPECT_EQ(complete.outcome, Outcome::passed);
    EXPECT_EQ(complete.detail, "Inventory measurement completed; safety proof remains separate.");
    item.measurement.complete = false;
    const auto partial = record(inspect(item), SafetyCheck::completeInspection);
    EXPECT_EQ(partial.outcome, Outcome::unknown);
    EXPECT_EQ(partial.detail, "Inventory measurement was incomplete.");
}

TEST_F(SafetyAuditTest, CandidateKindFollowsTheStorageKindAndTheWorkspaceGitEntry) {
    const std::vector<std::pair<StorageKind, CleanupCandidateKind>> plain{
        {StorageKind::dependencies, CleanupCandidateKind::dependencies},
        {StorageKind::builds, CleanupCandidateKind::buildOutput},
        {StorageKind::caches, CleanupCandidateKind::packageCache},
        {StorageKind::simulators, CleanupCandidateKind::simulatorDevice},
        {StorageKind::review, CleanupCandidateKind::appData},
    };
    const auto folder = home.makeDir("plain");
    for (const auto& [storage, candidate] : plain)
        EXPECT_EQ(auditor.kind(itemAt(folder, storage)), candidate) << rawValue(storage);

    // A .git file counts as a worktree entry whether or not it starts with "gitdir:", as long as
    // it holds at most 8192 bytes. "exact" holds 8192 bytes and is a worktree; "large" holds 8193
    // and is not.
    home.writeFile("worktree/.git", "gitdir: /elsewhere/.git/worktrees/w\n");
    home.writeFile("exact/.git", std::string(8192, 'g'));
    home.writeFile("large/.git", std::string(8193, 'g'));
    // A .git directory makes a clone. A .git symlink, or no .git at all, leaves a temporary
    // workspace.
    home.makeDir("clone/.git");
    home.makeDir("real/.git");
    home.makeDir("linked");
    home.symlink(home / "real/.git", "linked/.git");
    home.makeDir("none");
    const std::vector<std::pair<const char*, CleanupCandidateKind>> workspaces{
        {"worktree", CleanupCandidateKind::gitWorktree},
        {"exact", CleanupCandidateKind::gitWorktree},
        {"large", CleanupCandidateKind::temporaryWorkspace},
        {"clone", CleanupCandidateKind::gitClone},
        {"linked", CleanupCandidateKind::temporaryWorkspace},
        {"none", CleanupCandidateKind::temporaryWorkspace},
    };
    for (const auto& [name, candidate] : workspaces) {
        const auto item = itemAt(home / name, StorageKind::workspaces);
        EXPECT_EQ(auditor.kind(item), candidate) << name;
        // The candidate kind stamped on each record matches what kind() reports.
        EXPECT_EQ(record(inspect(item), SafetyCheck::localPath).candidateKind, candidate) << name;
    }
}

// Counted lock paths are lock in the root, .git/index.lock, .git/shallow.lock, .next/lock and
// .next/dev/lock. Package manifests such as package-lock.json and yarn.lock are not counted. A
// link to a file counts; a dangling link does not. A count of zero leaves the check unknown, not
// passed.
TEST_F(SafetyAuditTest, KnownLockPathsAreCountedThroughLinks) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::string>> links; // target, link
        int count;
    };
    const std::vector<Case> cases{
        {"none", {"package-lock.json", "yarn.lock"}, {}, 0},
        {"lock in the root", {"lock"}, {}, 1},
        {"git and next", {".git/index.lock", ".git/shallow.lock", ".next/lock", ".next/dev/lock"}, {}, 4},
        {"link to a file", {"../target"}, {{"target", "lock"}}, 1},
        {"dangling link", {}, {{"missing", "lock"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own fixture outside home. "item/../target" writes the link's target
        // next to item.
        TempDir fixture;
        const auto folder = fixture.makeDir("item");
        for (const auto& file : c.files)
            fixture.writeFile("item/" + file, "");
        for (const auto& [target, link] : c.links)
            fixture.symlink(fixture / target, "item/" + link);
        const auto evidence = record(inspect(itemAt(folder)), SafetyCheck::locksAbsent);
        EXPECT_EQ(evidence.outcome, c.count > 0 ? Outcome::failed : Outcome::unknown);
        EXPECT_EQ(evidence.detail, "Known active lock paths found: " + std::to_string(c.count) +
                                       ". Package lock manifests are not treated as active locks.");
    }
}

TEST_F(SafetyAuditTest, OwnershipIsUnknownAtBestAndFailsForAnotherOwner) {
    const auto folder = home.makeDir("app/build");
    // Even the current user's own folder yields only unknown, because descendants are not proved.
    const auto own = record(inspect(itemAt(folder)), SafetyCheck::ownership);
    EXPECT_EQ(own.outcome, Outcome::unknown);
    EXPECT_EQ(own.detail, "Directory belongs to current user; descendant ownership not fully proved.");

    // Static so that the capture-less lstat override can read it.
    static std::string target;
    target = folder;
    test::SysCallOverride calls;
    calls.table().lstat = [](const char* path, struct stat* status) {
        const int result = ::lstat(path, status);
        // Only the folder itself reports another uid. Its descendants keep their real owner, yet
        // the check still fails.
        if (result == 0 && target == path) status->st_uid = ::geteuid() + 1;
        return result;
    };
    const auto foreign = record(inspect(itemAt(folder)), SafetyCheck::ownership);
    EXPECT_EQ(foreign.outcome, Outcome::failed);
    EXPECT_EQ(foreign.detail, "Directory is owned by another user; no privilege escalation.");
}

// A simulator device is unknown without a protection note and fails with one. An item of another
// kind gets no simulatorState record at all.
TEST_F(SafetyAuditTest, SimulatorStateFailsOnlyForAProtectedDevice) {
    const auto folder = home.makeDir("Devices/ABC");
    auto item = itemAt(folder, StorageKind::simulators);
    const std::string detail =
        "Simulator inventory is a scan hint; shutdown never proves device data is replaceable.";
    EXPECT_EQ(record(inspect(item), SafetyCheck::simulatorState).outcome, Outcome::unknown);
    item.protection = "Booted recently";
    const auto failed = record(inspect(item), SafetyCheck::simulatorState);
    EXPECT_EQ(failed.outcome, Outcome::failed);
    EXPECT_EQ(failed.detail, detail);
    EXPECT_FALSE(recorded(inspect(itemAt(folder)), SafetyCheck::simulatorState))
        << "only simulator devices get the record";
}

// ---- Processes and open files ---------------------------------------------------------

// The few alterations these cases need, as procps ps and lsof make them under C.UTF-8.
std::string printedByPs(const std::string& path) {
    // The ps spelling: the line separator's three bytes, the ESC byte and the 0xFF byte each
    // become a single '?'. Every other byte is kept.
    std::string printed;
    for (std::size_t at = 0; at < path.size(); ++at) {
        const auto byte = static_cast<unsigned char>(path[at]);
        // On a match, at += 2 together with the loop's ++at skips the whole three-byte sequence.
        if (path.compare(at, 3, "\xE2\x80\xA8") == 0) {
            printed += '?';
            at += 2;
        } else {
            printed += byte == 0x1B || byte == 0xFF ? '?' : path[at];
        }
    }
    return printed;
}

// The lsof spelling: the line separator becomes the escaped text "\xe2\x80\xa8", ESC becomes "^[",
// 0xFF becomes "\xff", and a backslash is doubled, so "back\slash" becomes "back\\slash".
std::string printedByLsof(const std::string& path) {
    std::string printed;
    for (std::size_t at = 0; at < path.size(); ++at) {
        const auto byte = static_cast<unsigned char>(path[at]);
        if (path.compare(at, 3, "\xE2\x80\xA8") == 0) {
            printed += "\\xe2\\x80\\xa8";
            at += 2;
        } else if (byte == 0x1B) {
            printed += "^[";
        } else if (byte == 0xFF) {
            printed += "\\xff";
        } else if (byte == '\\') {
            printed += "\\\\";
        } else {
            printed += path[at];
        }
    }
    return printed;
}

// paths and directories feed processesDetail, builds feeds buildsDetail, and open feeds
// openFilesDetail. The last three fields are the expected outcomes of processesIdle, buildsIdle
// and openFilesAbsent.
struct SnapshotCase {
    const char* name;
    std::string folder; // below the home fixture
    std::string processList;
    bool processListSucceeded;
    std::string openFiles;
    bool openFilesSucceeded;
    int paths, directories, builds, open;
    Outcome processes, buildsIdle, openFilesAbsent;
};

TEST_F(SafetyAuditTest, ProcessAndOpenFileChecksForEachOutcome) {
    // One lsof process set where the working directory and the descriptor listing were both
    // refused.
    const auto deniedProcess = lsofProcess("1", "systemd",
                                           {{"cwd", "/proc/1/cwd (readlink: Permission denied)"},
                                            {"NOFD", "/proc/1/fd (opendir: Permission denied)"}});
    const std::vector<SnapshotCase> cases{
        {"nothing uses the folder", "app/build", quietProcessList, true, quietOpenFiles, true, 0, 0, 0, 0,
         Outcome::passed, Outcome::passed, Outcome::passed},
        {"make works on it", "app/build", quietProcessList + "  42 /usr/bin/make -C %P/sub all\n", true,
         quietOpenFiles, true, 1, 0, 1, 0, Outcome::failed, Outcome::failed, Outcome::passed},
        {"an editor has it open", "app/build", quietProcessList + "42 /usr/bin/vim %P/notes.txt\n", true,
         quietOpenFiles + lsofProcess("42", "vim", {{"3", "%P/notes.txt"}}), true, 1, 0, 0, 1,
         Outcome::failed, Outcome::passed, Outcome::failed},
        {"option values and quotes", "app/build",
         quietProcessList +
             "42 node --root=%P/app\n43 vim \"%P/a\"\n44 vim '%P/b'\n45 x /other/..%P/c\n46 node --root=\n",
         true, quietOpenFiles, true, 4, 0, 0, 0, Outcome::failed, Outcome::passed, Outcome::passed},
        {"a sibling with the same prefix", "app/build", quietProcessList + "42 /usr/bin/make %P-old/x\n",
         true, quietOpenFiles + lsofProcess("42", "make", {{"cwd", "%P-old"}}), true, 0, 0, 0, 0,
         Outcome::passed, Outcome::passed, Outcome::passed},
        {"deleted file held by its working directory", "app/build", quietProcessList, true,
         quietOpenFiles + lsofProcess("42", "vim", {{"cwd", "%P (deleted)"}}), true, 0, 1, 0, 1,
         Outcome::failed, Outcome::passed, Outcome::failed},
        {"a header line cannot be read", "app/build", "  PID COMMAND\n" + quietProcessList, true,
         quietOpenFiles, true, 0, 0, 0, 0, Outcome::unknown, Outcome::unknown, Outcome::passed},
        {"lines split at a line separator", "app/build", "1 /sbin/init\xE2\x80\xA8/usr/bin/bash\n", true,
         quietOpenFiles, true, 0, 0, 0, 0, Outcome::unknown, Outcome::unknown, Outcome::passed},
        {"failed ps still shows a build", "app/build", "42 ninja -C %P\n", false, quietOpenFiles, true, 1, 0,
         1, 0, Outcome::failed, Outcome::failed, Outcome::passed},
        {"failed ps without a match", "app/build", quietProcessList, false, quietOpenFiles, true, 0, 0, 0, 0,
         Outcome::unknown, Outcome::unknown, Outcome::passed},
        {"no process list at all", "app/build", "", false, quietOpenFiles, true, 0, 0, 0, 0, Outcome::unknown,
         Outcome::unknown, Outcome::passed},
        {"lsof could not read a process", "app/build", quietProcessList, true, deniedProcess + quietOpenFiles,
         true, 0, 0, 0, 0, Outcome::unknown, Outcome::passed, Outcome::unknown},
        {"failed lsof still shows a working directory", "app/build", quietProcessList, true,
         lsofProcess("42", "bash", {{"cwd", "%P"}}), false, 0, 1, 0, 1, Outcome::failed, Outcome::passed,
         Outcome::failed},
        {"lsof names no process", "app/build", quietProcessList, true, "pabc\0n/x\0\n"s, true, 0, 0, 0, 0,
         Outcome::unknown, Outcome::passed, Outcome::unknown},
        {"lsof names no file", "app/build", quietProcessList, true, "p1\0cinit\0\n"s, true, 0, 0, 0, 0,
         Outcome::unknown, Outcome::passed, Outcome::unknown},
        {"non-ASCII folder in use", "projekt-\xC3\xBC-\xE4\xB8\xAD",
         quietProcessList + "42 vim %P/\xC3\xA4.txt\n", true,
         quietOpenFiles + lsofProcess("42", "vim", {{"cwd", "%P"}}), true, 1, 1, 0, 1, Outcome::failed,
         Outcome::passed, Outcome::failed},
        {"non-ASCII folder unused", "projekt-\xC3\xBC-\xE4\xB8\xAD", quietProcessList, true, quietOpenFiles,
         true, 0, 0, 0, 0, Outcome::passed, Outcome::passed, Outcome::passed},
        // A name with a space cannot be told apart from two arguments in ps output.
        {"space in the name", "my app", quietProcessList, true, quietOpenFiles, true, 0, 0, 0, 0,
         Outcome::unknown, Outcome::unknown, Outcome::passed},
        // The tools print the folder's name altered; what they print matches nothing.
        {"escape character in the name",
         "esc\x1b"
         "dir",
         quietProcessList + "42 vim " + "%Q/x\n", true,
         quietOpenFiles + lsofProcess("42", "vim", {{"cwd", "%L"}}), true, 0, 0, 0, 0, Outcome::unknown,
         Outcome::unknown, Outcome::unknown},
        {"line separator in the name",
         "ls\xE2\x80\xA8"
         "dir",
         quietProcessList + "42 vim %Q\n", true, quietOpenFiles + lsofProcess("42", "vim", {{"cwd", "%L"}}),
         true, 0, 0, 0, 0, Outcome::unknown, Outcome::unknown, Outcome::unknown},
        {"byte that is not UTF-8 in the name",
         "bad\xFF"
         "dir",
         quietProcessList + "42 vim %Q\n", true, quietOpenFiles + lsofProcess("42", "vim", {{"cwd", "%L"}}),
         true, 0, 0, 0, 0, Outcome::unknown, Outcome::unknown, Outcome::unknown},
        // ps prints a backslash as it is; lsof doubles it.
        {"backslash in the name", "back\\slash", quietProcessList, true,
         quietOpenFiles + lsofProcess("42", "vim", {{"cwd", "%L"}}), true, 0, 0, 0, 0, Outcome::unknown,
         Outcome::passed, Outcome::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that repeat a folder reuse the same directory under home.
        const auto folder = home.makeDir(c.folder);
        // How ps (%Q) and lsof (%L) print this folder's path.
        const auto psPrinted = printedByPs(folder);
        // Used for %L. The line before computes the ps spelling used for %Q.
        const auto lsofPrinted = printedByLsof(folder);
        // Fills %Q and %L first, then replaced() fills %P with the raw path.
        const auto fill = [&](std::string text) {
            for (const auto& [mark, value] : {std::pair{"%Q"s, psPrinted}, {"%L"s, lsofPrinted}})
                for (auto at = text.find(mark); at != std::string::npos;
                     at = text.find(mark, at + value.size()))
                    text.replace(at, 2, value);
            return replaced(text, folder);
        };
        // A new runner and auditor for each case. An auditor keeps its first snapshot for later
        // items (see CommandsRunOnceBoundedAndInTheAuditEnvironment), so reusing one would judge
        // every case by the first case's output.
        auto local = std::make_shared<FakeRunner>(clock);
        local->replies["/bin/ps"] = {fill(c.processList), c.processListSucceeded, std::nullopt};
        local->replies["/usr/bin/lsof"] = {fill(c.openFiles), c.openFilesSucceeded, std::nullopt};
        Auditor recorded(
            home.path(), cancellation, local, [this] { return clock; }, PathProfile::linuxProfile());
        const auto assessment = recorded.inspect(itemAt(folder), configuration, runID, deadline);

        const auto& processes = record(assessment, SafetyCheck::processesIdle);
        const auto& builds = record(assessment, SafetyCheck::buildsIdle);
        const auto& open = record(assessment, SafetyCheck::openFilesAbsent);
        EXPECT_EQ(processes.outcome, c.processes);
        // The counts are checked even when the outcome is unknown.
        EXPECT_EQ(processes.detail, processesDetail(c.paths, c.directories));
        EXPECT_EQ(builds.outcome, c.buildsIdle);
        EXPECT_EQ(builds.detail, buildsDetail(c.builds));
        EXPECT_EQ(open.outcome, c.openFilesAbsent);
        EXPECT_EQ(open.detail, openFilesDetail(c.open));
    }
}

TEST_F(SafetyAuditTest, CommandsRunOnceBoundedAndInTheAuditEnvironment) {
    const auto first = home.makeDir("a/build");
    const auto second = home.makeDir("b/build");
    // The first inspection's deadline is 1.5s away, below the two-second bound, so the snapshot
    // calls must carry t0 + 1500ms.
    deadline = t0 + 1500ms;
    inspect(itemAt(first));
    deadline = t0 + 25s;
    inspect(itemAt(second));

    std::vector<FakeRunner::Call> snapshotCalls;
    for (const auto& call : runner->calls())
        if (call.executable != "/usr/bin/git") snapshotCalls.push_back(call);
    // Two inspections, yet only one ps call and one lsof call: the second inspection reuses the
    // snapshot.
    ASSERT_EQ(snapshotCalls.size(), 2u);
    EXPECT_EQ(snapshotCalls[0].executable, "/bin/ps");
    EXPECT_EQ(snapshotCalls[0].arguments, (std::vector<std::string>{"-axo", "pid=,command="}));
    EXPECT_EQ(snapshotCalls[1].executable, "/usr/bin/lsof");
    EXPECT_EQ(snapshotCalls[1].arguments, (std::vector<std::string>{"-nP", "-Ki", "-F0pcfn"}));
    // Every call, git included, gets the same audit environment with LC_ALL set to C.UTF-8.
    for (const auto& call : runner->calls()) {
        EXPECT_EQ(call.environment, auditEnvironment(home.path()));
        EXPECT_EQ(call.environment.at("LC_ALL"), "C.UTF-8");
    }
    // The earlier of two seconds ahead and the inspection's deadline.
    EXPECT_EQ(snapshotCalls[0].deadline, t0 + 1500ms);
    EXPECT_GT(runner->count("/usr/bin/git"), 1u) << "git runs for every item";

    // With the replies gone, processSnapshots still returns the kept ps output and runs nothing
    // new.
    runner->replies.clear();
    EXPECT_EQ(auditor.processSnapshots(deadline).first.output, quietProcessList);
    EXPECT_EQ(runner->count("/bin/ps"), 1u);
}

TEST_F(SafetyAuditTest, SnapshotTimesAreKeptAndGrowStaleForLaterItems) {
    // The two tools are stamped at different times so that each record's stamp reveals which time
    // it took.
    runner->replies["/bin/ps"].observedAt = t0 + 200ms;
    runner->replies["/usr/bin/lsof"].observedAt = t0 + 100ms;
    const auto first = inspect(itemAt(home.makeDir("a/build")));
    // processesIdle uses both outputs and takes the earlier stamp, lsof's t0 + 100ms. buildsIdle
    // takes ps's time and openFilesAbsent takes lsof's.
    EXPECT_EQ(record(first, SafetyCheck::processesIdle).observedAt, t0 + 100ms);
    EXPECT_EQ(record(first, SafetyCheck::buildsIdle).observedAt, t0 + 200ms);
    EXPECT_EQ(record(first, SafetyCheck::openFilesAbsent).observedAt, t0 + 100ms);
    EXPECT_EQ(record(first, SafetyCheck::buildsIdle).source, "bounded-ps-snapshot");
    EXPECT_EQ(record(first, SafetyCheck::openFilesAbsent).source, "bounded-lsof-snapshot");

    // 31 seconds later, the kept snapshot is reused without running ps again. Its three records
    // now carry staleEvidence blockers, while localPath, which is measured again, does not.
    clock = t0 + 31s;
    deadline = clock + 25s;
    const auto later = inspect(itemAt(home.makeDir("b/build")));
    EXPECT_EQ(runner->count("/bin/ps"), 1u);
    EXPECT_EQ(record(later, SafetyCheck::processesIdle).observedAt, t0 + 100ms);
    for (const auto check :
         {SafetyCheck::processesIdle, SafetyCheck::buildsIdle, SafetyCheck::openFilesAbsent})
        EXPECT_TRUE(blockedBy(later, check, Reason::staleEvidence)) << rawValue(check);
    EXPECT_FALSE(blockedBy(later, SafetyCheck::localPath, Reason::staleEvidence));
}

TEST_F(SafetyAuditTest, ConcurrentInspectionsShareOneSnapshot) {
    std::atomic<int> inside{0};
    // The 20ms sleep inside ps keeps the first snapshot in progress while the other thread's
    // inspection arrives.
    runner->onRun = [&](const std::string& executable) {
        if (executable != "/bin/ps") return;
        ++inside;
        std::this_thread::sleep_for(20ms);
    };
    const auto a = home.makeDir("a/build");
    const auto b = home.makeDir("b/build");
    // The thread captures the fixture by reference. It is joined before the shared counters are
    // read.
    std::thread other([&] { inspect(itemAt(a)); });
    inspect(itemAt(b));
    other.join();
    // ps was entered once and lsof ran once for two inspections.
    EXPECT_EQ(inside.load(), 1);
    EXPECT_EQ(runner->count("/usr/bin/lsof"), 1u);
}

// ---- Git and the verdict ---------------------------------------------------------------

TEST_F(SafetyAuditTest, GitObservationsArriveThroughTheAuditor) {
    // A package cache that is not a repository. Git gets no reply and so fails, leaving
    // repositoryState unknown with an unknownCheck blocker after one git call.
    const auto folder = home.makeDir(".npm/_cacache");
    const auto assessment = inspect(itemAt(folder, StorageKind::caches));
    const auto& repository = record(assessment, SafetyCheck::repositoryState);
    EXPECT_EQ(repository.outcome, Outcome::unknown);
    EXPECT_EQ(repository.detail, "No accessible local Git repository; clean state not inferred.");
    EXPECT_EQ(repository.source, "bounded-local-git");
    EXPECT_EQ(repository.candidateKind, CleanupCandidateKind::packageCache);
    EXPECT_TRUE(blockedBy(assessment, SafetyCheck::repositoryState, Reason::unknownCheck));
    EXPECT_EQ(runner->count("/usr/bin/git"), 1u);
}

// Checks that run without proof still stand as unknownCheck blockers, so the verdict is blocked
// even when nothing failed.
TEST_F(SafetyAuditTest, EveryAuditedItemIsBlockedWithItsStandingBlockers) {
    const auto folder = home.makeDir("app/node_modules");
    const auto assessment = inspect(itemAt(folder, StorageKind::dependencies));
    EXPECT_EQ(assessment.verdict, CleanupVerdict::blocked);
    EXPECT_TRUE(blockedBy(assessment, SafetyCheck::pathIdentity, Reason::unknownCheck));
    EXPECT_TRUE(blockedBy(assessment, SafetyCheck::rebuildability, Reason::unknownCheck));
    EXPECT_TRUE(blockedBy(assessment, SafetyCheck::cleanupMethod, Reason::unknownCheck));
    EXPECT_EQ(record(assessment, SafetyCheck::rebuildability).detail, placeholder);
    EXPECT_EQ(record(assessment, SafetyCheck::cleanupMethod).detail, placeholder);

    std::vector<std::string> names;
    for (const auto& evidence : assessment.evidence) {
        names.emplace_back(rawValue(evidence.check));
        EXPECT_EQ(evidence.candidateID, folder);
        EXPECT_EQ(evidence.candidateKind, CleanupCandidateKind::dependencies);
        EXPECT_EQ(evidence.runID, runID);
        EXPECT_EQ(evidence.phase, SafetyPhase::scan);
    }
    // Records are ordered by the text of their check name, and each check appears once.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
        << "one record per check";
}

// ---- Through the scanner ------------------------------------------------------------------

TEST(SafetyAuditScanTest, ScannedItemsCarryTheAuditorsVerdict) {
    // The npm cache must come out blocked. The pnpm store, placed under Documents by the .npmrc
    // store-dir line, must come out never. No item may be selectable.
    TempDir dir;
    const auto home = dir.makeDir("home");
    dir.writeFile("home/.npm/_cacache/index-v5/aa", std::string(5000, 'n'));
    // A package store the user keeps among their documents.
    dir.writeFile("home/.npmrc", "store-dir=~/Documents/pnpm-store\n");
    dir.writeFile("home/Documents/pnpm-store/v3/files/00/aa", std::string(3000, 's'));
    // Stamps for the fake replies, taken from the system clock when the test starts rather than at
    // t0.
    Date clock = std::chrono::system_clock::now();
    auto runner = std::make_shared<FakeRunner>(clock);
    runner->replies["/bin/ps"] = {quietProcessList, true, std::nullopt};
    runner->replies["/usr/bin/lsof"] = {quietOpenFiles, true, std::nullopt};
    ScanCancellation cancellation;
    Auditor auditor(home, cancellation, runner);
    const auto configuration = ScanConfiguration::make(
        home, {}, ScanScope::mac, Paths{}, Paths{}, 500000, 300, std::numeric_limits<std::int64_t>::max(),
        PathProfile::linuxProfile(), UserFolders{"/nobody", std::nullopt});

    const auto result = Scanner::scan(
        {.configuration = configuration, .cancellation = cancellation, .safetyAuditor = &auditor});

    std::map<std::string, CleanupVerdict> verdicts;
    for (const auto& item : result.items) {
        // Every scanned item must carry an assessment from the auditor.
        ASSERT_TRUE(item.safety) << item.url;
        verdicts[item.url] = item.safety->verdict;
        EXPECT_FALSE(item.selectable()) << item.url;
    }
    EXPECT_EQ(verdicts, (std::map<std::string, CleanupVerdict>{
                            {home + "/.npm/_cacache", CleanupVerdict::blocked},
                            {home + "/Documents/pnpm-store", CleanupVerdict::never},
                        }));
    // One ps and one lsof for the whole scan, however many items it found.
    EXPECT_EQ(runner->count("/bin/ps"), 1u);
    EXPECT_EQ(runner->count("/usr/bin/lsof"), 1u);
}

// ---- The real tools ----------------------------------------------------------------------

// A process sitting in `folder` with `file` open, ended and reaped when the object goes.
class Occupant {
  public:
    // The shell cds into folder, opens file on descriptor 3, and execs sleep, which keeps both the
    // working directory and the descriptor. "occupant" becomes $0, so folder and file arrive as $1
    // and $2, quoted. A failed spawn leaves pid_ at -1.
    Occupant(const std::string& folder, const std::string& file) {
        const std::vector<std::string> arguments{
            "/bin/sh", "-c", "cd \"$1\" && exec 3<\"$2\" && exec /bin/sleep 3600", "occupant", folder, file};
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    // Kills the child and reaps it with waitpid, so no child outlives the test.
    ~Occupant() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // Not copyable, so exactly one object kills and reaps the pid.
    Occupant(const Occupant&) = delete;
    Occupant& operator=(const Occupant&) = delete;

    // Waits until sleep has replaced the shell, holding the descriptor; the cap
    // is for a hang.
    bool settled(const std::string& file) const {
        // Polls /proc every 10ms, for at most 60s, until cmdline reads "/bin/sleep\0 3600\0" and
        // fd/3 links to file. A read that fails only leads to another try, because the error_code
        // overload does not throw.
        if (pid_ <= 0) return false;
        const auto proc = "/proc/" + std::to_string(pid_);
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < limit) {
            std::error_code error;
            std::ifstream in(proc + "/cmdline", std::ios::binary);
            const std::string commandLine((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
            if (commandLine == "/bin/sleep\0"s + "3600\0"s &&
                std::filesystem::read_symlink(proc + "/fd/3", error).string() == file)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

  private:
    pid_t pid_ = -1;
};

// The real ps and lsof, each given until `deadline` in place of the auditor's
// two seconds: lsof prints only at its end, and a busy machine may need longer.
// What this test checks is what their output proves; the time limit is the fake
// runner's to test.
class RoomyRunner final : public StorageSafetyCommandRunning {
  public:
    // The deadline given to run is ignored; every command gets deadline_.
    explicit RoomyRunner(Date deadline) : deadline_(deadline) {}

    StorageSafetyCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                                   const CommandEnvironment& environment, Date,
                                   const ScanCancellation& cancellation) override {
        return runner_.run(executable, arguments, environment, deadline_, cancellation);
    }

  private:
    // The system runner does the actual work; this class only replaces the deadline.
    SystemStorageSafetyCommandRunner runner_;
    Date deadline_;
};

// Skipped where lsof is not installed.
TEST(SafetyAuditRealToolsTest, FolderInUseFailsTheProcessAndOpenFileChecks) {
    if (::access("/usr/bin/lsof", X_OK) != 0) GTEST_SKIP() << "/usr/bin/lsof is not installed";
    TempDir home;
    const auto folder = home.makeDir("project/build");
    const auto file = home.writeFile("project/build/out.o", "object");
    const auto idle = home.makeDir("project/idle");
    Occupant occupant(folder, file);
    // The occupant must have settled before the audit runs, or ps might still show the shell and
    // lsof might miss descriptor 3.
    ASSERT_TRUE(occupant.settled(file));

    ScanCancellation cancellation;
    ScanConfiguration configuration;
    configuration.home = home.path();
    configuration.roots = {home.path()};
    configuration.scope = ScanScope::folders;
    configuration.profile = PathProfile::host();
    // Far beyond what any run takes: only a hang reaches it.
    const auto deadline = std::chrono::system_clock::now() + 10min;
    Auditor auditor(home.path(), cancellation, std::make_shared<RoomyRunner>(deadline));
    const auto runID = Uuid::random();

    StorageItem item;
    item.url = folder;
    item.kind = StorageKind::builds;
    const auto assessment = auditor.inspect(item, configuration, runID, deadline);
    // The outputs the auditor kept from the inspection above. Both must be non-empty for the
    // checks below to mean anything.
    const auto& snapshots = auditor.processSnapshots(deadline);
    ASSERT_FALSE(snapshots.first.output.empty()) << "ps gave no output";
    ASSERT_FALSE(snapshots.second.output.empty()) << "lsof gave no output";

    const auto& processes = record(assessment, SafetyCheck::processesIdle);
    const auto& open = record(assessment, SafetyCheck::openFilesAbsent);
    EXPECT_EQ(processes.outcome, Outcome::failed) << processes.detail;
    EXPECT_EQ(open.outcome, Outcome::failed) << open.detail;
    // The working directory and the open file.
    EXPECT_EQ(open.detail, openFilesDetail(2));
    EXPECT_EQ(processes.detail, processesDetail(0, 1));

    // A sibling folder judged against the same kept snapshot. It must not fail, though it may stay
    // unknown.
    item.url = idle;
    const auto quiet = auditor.inspect(item, configuration, runID, deadline);
    EXPECT_NE(record(quiet, SafetyCheck::processesIdle).outcome, Outcome::failed);
    EXPECT_NE(record(quiet, SafetyCheck::openFilesAbsent).outcome, Outcome::failed);
}

} // namespace
} // namespace sorvane
