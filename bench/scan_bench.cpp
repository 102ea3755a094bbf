// sorvane-scan-bench: one scan with the application's budgets, printed as it goes.
// With --generate it scans a generated developer home instead and compares the
// scan's speed with `du -s` of the same tree in the same run. With --audit as
// well the generated projects are real Git repositories (ignored files, stashes,
// linked worktrees), and the audited scan is timed per item against the same scan
// without the audit, once with commands waited on in fixed 10 ms passes and once
// woken by their exit and output, whose verdicts must not differ.

#include "Core/base/JsonCoding.h"
#include "Core/base/ScanCancellation.h"
#include "Core/history/ScanHistory.h"
#include "Core/model/StorageKind.h"
#include "Core/platform/ProcessRunner.h"
#include "Core/platform/UserFolders.h"
#include "Core/safety/SystemStorageSafetyAuditor.h"
#include "Core/scan/ScanConfiguration.h"
#include "Core/scan/Scanner.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared for posix_spawn and posix_spawnp, which pass it as the child's environment, so git and
// du run with this process's environment.
extern char** environ;

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The budgets the application gives every scan.
constexpr std::int64_t applicationMaxEntries = 500'000;
constexpr double applicationMaxSeconds = 300;
// The generated home reserves a 520,000,000-byte recording under Movies, which is above this
// 500,000,000-byte threshold.
constexpr std::int64_t applicationLargeFolderBytes = 500'000'000;

// The parsed command line. When generate is set, main hands everything to compareWithDu, which
// reads only generate, audit, json and keep; home, roots, scope and assessments then have no
// effect.
struct Options {
    std::optional<std::string> home;
    ScanScope scope = ScanScope::mac;
    std::vector<std::string> roots;
    bool json = false;
    bool audit = false;
    bool keep = false;
    bool assessments = false;
    std::optional<int> generate;
};

// Printed whenever parse rejects the command line; main then exits with status 2.
void usage() {
    std::fprintf(stderr,
                 "usage: sorvane-scan-bench [--home DIR] [--scope mac|folders] [--root DIR]... [--json]\n"
                 "                          [--assessments]\n"
                 "                          [--audit] [--generate PROJECTS [--keep]]\n"
                 "  --audit              give the scan the system safety auditor (ps, lsof, git)\n"
                 "  --generate PROJECTS  scan a generated developer home (removed afterwards) and\n"
                 "                       compare the scan with du -s of the same tree; with --audit\n"
                 "                       the projects are Git repositories and the audit is timed\n"
                 "                       per item (50 projects give about 150 audited items)\n"
                 "  --keep               leave the generated home in place\n"
                 "  --assessments        with --audit: print each item's assessment without its times\n");
}

// Returns nothing on any unknown argument, or on a value flag given as the last argument. For
// example, a trailing "--home" makes hasValue false, so it falls through to the rejecting branch.
// A repeated --home or --scope keeps the last value, while each --root is appended.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if (argument == "--json") {
            options.json = true;
        } else if (argument == "--audit") {
            options.audit = true;
        } else if (argument == "--keep") {
            options.keep = true;
        } else if (argument == "--assessments") {
            options.assessments = true;
        } else if (argument == "--home" && hasValue) {
            // Relative paths are made absolute against the current directory at parse time, so the
            // scan and its printed roots do not depend on it later.
            options.home = fs::absolute(argv[++index]).string();
        } else if (argument == "--root" && hasValue) {
            options.roots.push_back(fs::absolute(argv[++index]).string());
        } else if (argument == "--scope" && hasValue) {
            // A scope name that fromRaw does not recognise rejects the whole command line, not
            // just this flag.
            const auto scope = fromRaw<ScanScope>(argv[++index]);
            if (!scope) return std::nullopt;
            options.scope = *scope;
        } else if (argument == "--generate" && hasValue) {
            char* end = nullptr;
            // Base 10 only. The end pointer must reach the string's terminator, so "50x" is
            // rejected. An empty value parses as 0 with end already at the terminator, and the
            // range check below rejects it.
            const long projects = std::strtol(argv[++index], &end, 10);
            if (*end != '\0' || projects < 1 || projects > 100'000) return std::nullopt;
            options.generate = static_cast<int>(projects);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Elapsed wall time on the monotonic steady clock, so changes to the system clock do not distort
// the timings.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Decimal units, one decimal place. For example, 1,234,567 bytes gives "1.2 MB", 999 gives "999 B"
// and 1,000 gives "1.0 kB".
std::string bytesText(std::int64_t bytes) {
    char text[32];
    if (bytes >= 1'000'000'000)
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    else if (bytes >= 1'000'000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 1'000)
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    else
        std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
    return text;
}

// One line per item: kind, size, url and title, with "(partial)" when the measurement is
// incomplete.
void printItem(const StorageItem& item) {
    std::printf("%-12s %10s  %s  [%s]%s\n", std::string(rawValue(item.kind)).c_str(),
                bytesText(item.measurement.bytes).c_str(), item.url.c_str(), item.title.c_str(),
                item.measurement.complete ? "" : " (partial)");
    // Flushed per item so items appear as the scanner discovers them, even when stdout is a pipe
    // or file and would otherwise be block-buffered.
    std::fflush(stdout);
}

// The scan's result and the seconds the Scanner::scan call took, measured after the auditor is
// built.
struct Run {
    ScanResult result;
    double seconds = 0;
};

// none runs without an auditor; system gives the auditor its default command runner; fixedPasses
// gives it the runner from fixedPassRunner.
enum class Audit { none, system, fixedPasses };

// Commands waited on in fixed passes, as the runner did before it woke on events.
std::shared_ptr<StorageSafetyCommandRunning> fixedPassRunner() {
    auto hooks = ProcessRunner::Hooks::system();
    // Starts from the system hooks and replaces only the sleep hook, so waiting becomes a real
    // thread sleep.
    hooks.sleep = [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); };
    // The runner is allowed exactly the executables of the system runner, so both audited runs may
    // start the same commands.
    const auto& tools = SystemStorageSafetyCommandRunner::allowedExecutables;
    return std::make_shared<SystemStorageSafetyCommandRunner>(
        SystemStorageSafetyCommandRunner::forTesting({tools.begin(), tools.end()}, std::move(hooks)));
}

// Every run gets a fresh cancellation, shared by the auditor and the scanner. The auditor lives in
// this frame's optional, so it outlives the scan call, and a null pointer is passed when there is
// none. Progress reports are dropped; discovered items are printed only when printItems is set.
Run runScan(const ScanConfiguration& configuration, bool printItems, Audit audit = Audit::none) {
    ScanCancellation cancellation;
    std::optional<SystemStorageSafetyAuditor> auditor;
    if (audit == Audit::system) auditor.emplace(configuration.home, cancellation);
    if (audit == Audit::fixedPasses) auditor.emplace(configuration.home, cancellation, fixedPassRunner());
    const Scanner::ScanProgress noProgress;
    // Captures printItems by reference; this is valid because the callback is used only within
    // Scanner::scan below.
    const Scanner::ScanDiscovered discovered = [&](const StorageItem& item) {
        if (printItems) printItem(item);
    };
    const auto start = Clock::now();
    Run run;
    run.result = Scanner::scan({.configuration = configuration,
                                .cancellation = cancellation,
                                .safetyAuditor = auditor ? &*auditor : nullptr,
                                .progress = noProgress,
                                .discovered = discovered});
    run.seconds = secondsSince(start);
    return run;
}

// Groups items by kind in an ordered map, so kinds print in StorageKind order, and sums a grand
// total. It then prints the notes, coverage and roots. The entry rate divides checkedEntries by
// the run's seconds, and is 0 when no time was measured.
void printSummary(const Run& run) {
    const auto& result = run.result;
    std::map<StorageKind, std::pair<std::int64_t, std::int64_t>> kinds;
    std::int64_t total = 0;
    for (const auto& item : result.items) {
        // The first item of a kind default-constructs its pair as (0, 0) before the increments.
        auto& [count, bytes] = kinds[item.kind];
        ++count;
        bytes += item.measurement.bytes;
        total += item.measurement.bytes;
    }
    std::printf("\ntotals: %zu items, %s\n", result.items.size(), bytesText(total).c_str());
    for (const auto& [kind, countAndBytes] : kinds)
        std::printf("  %-12s %6lld items  %10s\n", std::string(rawValue(kind)).c_str(),
                    static_cast<long long>(countAndBytes.first), bytesText(countAndBytes.second).c_str());
    std::printf("notes (%zu kept):\n", result.notes.size());
    for (const auto& note : result.notes)
        std::printf("  %s\n", note.c_str());
    const auto& coverage = result.coverage;
    std::printf("coverage: %lld entries checked, %lld skipped locations, limited: %s, cancelled: %s\n",
                static_cast<long long>(coverage.checkedEntries),
                static_cast<long long>(coverage.skippedLocations), coverage.limited ? "yes" : "no",
                result.cancelled ? "yes" : "no");
    for (const auto& root : coverage.roots)
        std::printf("  root %s\n", root.c_str());
    std::printf("time: %.3f s; walk entries per second: %.0f\n", run.seconds,
                run.seconds > 0 ? static_cast<double>(coverage.checkedEntries) / run.seconds : 0.0);
}

// Prints the result in the ScanHistory form, stamped with the current wall-clock time and keyed by
// the configuration's scope and roots. A throw while building or dumping it prints nothing to
// stdout and reports the error on stderr.
void printJson(const ScanConfiguration& configuration, const ScanResult& result) {
    try {
        const ScanHistory saved(std::chrono::system_clock::now(),
                                ScanHistory::configurationKey(configuration.scope, configuration.roots),
                                result);
        std::printf("%s\n", JsonCoding::dump(saved.toJson()).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot write the scan as JSON: %s\n", error.what());
    }
}

// ---- The generated developer home -----------------------------------------------------

class HomeWriter {
  public:
    // Every method takes paths relative to home_, joined with "/".
    explicit HomeWriter(std::string home) : home_(std::move(home)) {}

    // create_directories throws on failure, and compareWithDu's catch turns that into exit status
    // 1.
    void folder(const std::string& relative) { fs::create_directories(home_ + "/" + relative); }

    // Most files of a real tree are small; a few bytes keep the generated tree from
    // taking much room while every file still has a block of its own.
    void file(const std::string& relative, std::size_t bytes = 0) {
        // O_TRUNC makes rewriting an existing file reset it to the requested size.
        const auto path = home_ + "/" + relative;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Only a missing parent triggers creating the parents and a single retry; any other open
        // failure throws at once.
        if (fd < 0 && errno == ENOENT) {
            fs::create_directories(fs::path(path).parent_path());
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
        // Shared by all calls and allocated once. Writes go in chunks of at most 64 KiB; for
        // example, 200 bytes is one write of 200.
        static const std::string filler(65536, 'x');
        std::size_t left = bytes;
        while (left > 0) {
            const auto written = ::write(fd, filler.data(), std::min(left, filler.size()));
            // A failed or zero-length write stops the loop silently, leaving the file shorter than
            // requested.
            if (written <= 0) break;
            left -= static_cast<std::size_t>(written);
        }
        ::close(fd);
    }

    // file creates the empty file and any missing parents; the reopen without O_CREAT then writes
    // the content. A failed reopen or short write is ignored.
    void text(const std::string& relative, std::string_view content) {
        file(relative);
        const auto path = home_ + "/" + relative;
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return;
        [[maybe_unused]] const auto written = ::write(fd, content.data(), content.size());
        ::close(fd);
    }

    // Creates count files named prefix0 to prefix(count-1); for example, files("x", "a-", 3) makes
    // x/a-0, x/a-1 and x/a-2.
    void files(const std::string& folderPath, const std::string& prefix, int count, std::size_t bytes = 0) {
        folder(folderPath);
        for (int index = 0; index < count; ++index)
            file(folderPath + "/" + prefix + std::to_string(index), bytes);
    }

    // Allocated without writing; false where the file system cannot.
    bool reserved(const std::string& relative, off_t bytes) {
        // Unlike file, a missing parent is not created here; the caller makes the folder first.
        const auto path = home_ + "/" + relative;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        // posix_fallocate returns an error number rather than setting errno, so only 0 means the
        // space was reserved. On failure the empty file stays in place.
        const bool done = ::posix_fallocate(fd, 0, bytes) == 0;
        ::close(fd);
        return done;
    }

  private:
    std::string home_;
};

// `git` from PATH in `folder`, its output dropped; a failure ends the generation.
void git(const std::string& folder, std::initializer_list<std::string> arguments) {
    // The -c settings give every commit an identity, a main branch and no signing, so the commands
    // work without any user Git configuration.
    std::vector<std::string> words{"git",
                                   "-C",
                                   folder,
                                   "-c",
                                   "user.name=Bench",
                                   "-c",
                                   "user.email=bench@example.invalid",
                                   "-c",
                                   "init.defaultBranch=main",
                                   "-c",
                                   "commit.gpgsign=false"};
    // The caller's words follow the options, giving for example "git -C folder -c ... init -q".
    words.insert(words.end(), arguments);
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both stdout and stderr go to /dev/null, so git's messages never mix with the benchmark's
    // output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawnp finds git through PATH, while timeDu starts du by absolute path.
    const int failed = posix_spawnp(&child, "git", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed == 0) ::waitpid(child, &status, 0);
    // When the spawn fails, waitpid is skipped and status stays 0, so the failed flag alone must
    // trigger the throw. The message names only the first argument, such as "init".
    if (failed != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("git " + *arguments.begin() + " failed in " + folder);
}

// Projects with installed dependencies and build outputs, package caches,
// DerivedData, agent worktrees and folders of ordinary files. With `repositories`
// every project is a Git repository with ignored files (.env among them), every
// third holds a stash and every fifth has its agent worktree as a linked worktree.
void generateHome(const std::string& home, int projects, bool repositories) {
    // Project n gets extras by divisibility. Project 0 gets all of them, project 15 gets the
    // every-third and every-fifth ones, and project 4 only the tool crate.
    HomeWriter out(home);
    for (int project = 0; project < projects; ++project) {
        const auto name = "code/project-" + std::to_string(project);
        out.file(name + "/package.json", 200);
        out.file(name + "/package-lock.json", 2000);
        out.files(name + "/src", "module-", 20, 300);
        if (repositories) {
            const auto repository = home + "/" + name;
            // The ignore rules and .env are written before init and add -A, so the commit leaves
            // .env untracked and ignored. node_modules, dist and .next are created only after the
            // commit and match the same rules.
            out.text(name + "/.gitignore", "node_modules/\ndist/\n.next/\n.env*\n");
            out.text(name + "/.env", "TOKEN=primary\n");
            git(repository, {"init", "-q"});
            git(repository, {"add", "-A"});
            git(repository, {"commit", "-q", "-m", "Initial"});
            if (project % 3 == 0) {
                // Changing a committed file and stashing it leaves a clean working tree with one
                // stash entry.
                out.text(name + "/src/module-0", "changed\n");
                git(repository, {"stash", "-q"});
            }
        }
        for (int package = 0; package < 40; ++package) {
            const auto folder = name + "/node_modules/package-" + std::to_string(package);
            out.file(folder + "/package.json");
            out.file(folder + "/index.js");
            out.files(folder + "/lib", "part-", 5);
        }
        out.files(name + "/dist", "chunk-", 10, 100);
        if (project % 3 == 0) out.files(name + "/.next/cache/webpack", "pack-", 10);
        if (project % 4 == 0) {
            const auto rust = "code/tool-" + std::to_string(project);
            out.file(rust + "/Cargo.toml", 100);
            out.files(rust + "/src", "main-", 3, 100);
            out.files(rust + "/target/debug/deps", "lib-", 30);
            out.files(rust + "/target/debug/build", "out-", 10);
        }
        if (project % 5 == 0) {
            out.files("Library/Developer/Xcode/DerivedData/App-" + std::to_string(project) +
                          "/Build/Products",
                      "object-", 20);
            // Worktrees live under the home's .codex folder, outside their project.
            const auto worktree = ".codex/worktrees/codex-task-" + std::to_string(project);
            if (repositories) {
                // The worktree checks out a new branch task-n holding the committed files. Its own
                // .env is then written there and falls under the committed .gitignore.
                git(home + "/" + name, {"worktree", "add", "-q", "-b", "task-" + std::to_string(project),
                                        home + "/" + worktree});
                out.text(worktree + "/.env", "TOKEN=task\n");
            } else {
                out.folder(worktree);
                // Without repositories, the folder gets a .git file in the gitdir form of a linked
                // worktree, naming a path the generator never creates.
                out.text(worktree + "/.git", "gitdir: /nowhere/.git/worktrees/task\n");
            }
            out.files(worktree + "/src", "file-", 20, 100);
        }
        out.files(".npm/_cacache/content-v2/" + std::to_string(project), "blob-", 20);
        out.files(".cache/pip/http/" + std::to_string(project), "wheel-", 5);
        for (int part = 0; part < 4; ++part)
            out.files("Documents/archive/" + std::to_string(project) + "/" + std::to_string(part), "page-",
                      10, 100);
    }
    out.folder("Movies");
    // Only this file is sized by reservation rather than by writing. When the file system cannot
    // reserve, generation continues without a large file.
    if (!out.reserved("Movies/recording.mov", 520'000'000))
        std::fprintf(stderr, "(no large file: the file system cannot reserve space)\n");
}

// Counts every file and folder below root, root itself excluded. Unreadable folders are skipped,
// other errors throw, and symbolic links to folders are not followed.
std::int64_t countEntries(const std::string& root) {
    std::int64_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it)
        ++entries;
    return entries;
}

// `du -s` of the folder; its time, or nothing when it could not run.
std::optional<double> timeDu(const std::string& folder, std::string& output) {
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends out of du. The dup2 gives du a copy as its stdout that
    // survives exec, and du's stderr stays this process's.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::array<char*, 4> arguments{const_cast<char*>("du"), const_cast<char*>("-s"),
                                   const_cast<char*>(folder.c_str()), nullptr};
    pid_t child = 0;
    const auto start = Clock::now();
    // Timing covers the spawn, reading all output and reaping du.
    const int failed = posix_spawn(&child, "/usr/bin/du", &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (failed != 0) {
        ::close(pipeEnds[0]);
        return std::nullopt;
    }
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    ::waitpid(child, &status, 0);
    const double seconds = secondsSince(start);
    ::close(pipeEnds[0]);
    // A nonzero exit or a signal yields nothing, even though output was read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    // du -s prints "size<TAB>path"; dropping the trailing newline leaves the size ahead of the
    // first tab.
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return seconds;
}

// Each item's assessment as JSON with its times and run identifiers left out.
std::map<std::string, std::string> timelessAssessments(const ScanResult& result) {
    std::map<std::string, std::string> assessments;
    for (const auto& item : result.items) {
        Json json = item.safety ? item.safety->toJson() : Json();
        if (json.contains("evidence"))
            for (auto& record : json["evidence"]) {
                // Removing the observation time and run ID from each evidence record leaves only
                // what two runs of the same tree should agree on.
                record.erase("observedAt");
                record.erase("runID");
            }
        assessments[item.url] = json.dump();
    }
    return assessments;
}

// Milliseconds the audit added per item, and the audited scan's time as a multiple of the plain one.
void printAuditCost(const char* name, const Run& audited, const Run& plain) {
    // For example, 3.0 s audited against 1.5 s plain over 150 items gives 10.0 ms per item and
    // 2.00x. With no items the per-item figure is 0.
    const auto items = audited.result.items.size();
    std::printf("audit, %s: %.3f s for %zu items, %.1f ms per item; %.2fx the scan without the audit\n", name,
                audited.seconds, items,
                items ? (audited.seconds - plain.seconds) * 1000 / static_cast<double>(items) : 0.0,
                audited.seconds / plain.seconds);
}

// Only urls of the first run are listed as differing. A url present only in the second still makes
// the verdict DIFFERENT through the size check. Since map keys are unique, equal sizes with every
// first entry matched means the same set of urls.
void compareAssessments(const Run& before, const Run& after) {
    const auto first = timelessAssessments(before.result);
    const auto second = timelessAssessments(after.result);
    std::size_t same = 0;
    for (const auto& [url, assessment] : first) {
        const auto other = second.find(url);
        if (other != second.end() && other->second == assessment)
            ++same;
        else
            std::printf("  differs: %s\n", url.c_str());
    }
    std::printf(
        "verdicts, blockers and evidence without times: %s (%zu of %zu items alike, %zu and %zu items)\n",
        same == first.size() && first.size() == second.size() ? "identical" : "DIFFERENT", same, first.size(),
        first.size(), second.size());
}

int compareWithDu(const Options& options) {
    // mkdtemp replaces the trailing XXXXXX in place, which works because std::string's buffer is
    // contiguous and writable.
    std::string base = (fs::temp_directory_path() / "sorvane-scan-bench-XXXXXX").string();
    if (!::mkdtemp(base.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    // The canonical path has no symbolic links, so the scanner and du are given the same resolved
    // tree.
    const auto folder = fs::canonical(base).string();
    const auto home = folder + "/home";
    // The walk-only run measures no known locations of the generated home.
    const auto emptyHome = folder + "/empty-home";
    int status = 0;
    try {
        std::printf("generating %d projects in %s…\n", *options.generate, home.c_str());
        fs::create_directories(emptyHome);
        generateHome(home, *options.generate, options.audit);
        // Both contenders read a warm cache.
        const auto entries = countEntries(home);
        std::printf("tree: %lld entries\n\n", static_cast<long long>(entries));

        const auto configuration = ScanConfiguration::make(
            home, {}, ScanScope::mac, std::nullopt, std::nullopt, applicationMaxEntries,
            applicationMaxSeconds, applicationLargeFolderBytes);
        std::string duOutput;
        const auto duFirst = timeDu(home, duOutput);
        // With --audit the plain run prints no items; only the system-audited run below prints
        // them.
        const auto withYield = runScan(configuration, !options.audit);
        printSummary(withYield);
        std::optional<Run> audited, auditedInPasses;
        if (options.audit) {
            // The fixed-pass run goes first and unprinted; both audited runs reuse the
            // configuration of the plain run they are compared with.
            auditedInPasses = runScan(configuration, false, Audit::fixedPasses);
            audited = runScan(configuration, true, Audit::system);
            printSummary(*audited);
        }
        // The JSON shows the audited result when there is one, otherwise the plain scan's.
        if (options.json) printJson(configuration, audited ? audited->result : withYield.result);

        // The setting is process-wide and lasts until the default yield is put back after the
        // walk-only runs. Every scan in between runs without the yield.
        ScanCancellation::setYieldForTesting(nullptr);
        const auto withoutYield = runScan(configuration, false);
        std::string ignored;
        const auto duSecond = timeDu(home, ignored);

        // Ordinary files only: the discovery walk does all the work.
        const auto documents = home + "/Documents";
        const auto documentEntries = countEntries(documents);
        // An empty home with the folders scope and Documents as the only root leaves the scan
        // nothing but the walk over plain files.
        const auto walkConfiguration = ScanConfiguration::make(
            emptyHome, {documents}, ScanScope::folders, std::nullopt, std::nullopt, applicationMaxEntries,
            applicationMaxSeconds, applicationLargeFolderBytes);
        // A short run: the better of two each.
        const auto duWalkFirst = timeDu(documents, ignored);
        const auto walkFirst = runScan(walkConfiguration, false).seconds;
        const auto duWalkSecond = timeDu(documents, ignored);
        const auto walkOnly = std::min(walkFirst, runScan(walkConfiguration, false).seconds);
        ScanCancellation::setYieldForTesting(&ScanCancellation::defaultYield);

        // If any du run failed, no comparison is printed and the exit status is 1, though the scan
        // summaries were already printed.
        if (!duFirst || !duSecond || !duWalkFirst || !duWalkSecond) {
            std::fprintf(stderr, "du -s could not run\n");
            status = 1;
        } else {
            const double du = std::min(*duFirst, *duSecond);
            // Every rate uses the whole home's entry count, including the rates of scans whose
            // walks are bounded by the entry budget.
            const auto rate = [&](double seconds) { return static_cast<double>(entries) / seconds; };
            std::printf("\ndu -s: %.3f s, %.0f entries/s (%s KiB; best of %.3f and %.3f s)\n", du, rate(du),
                        duOutput.substr(0, duOutput.find('\t')).c_str(), *duFirst, *duSecond);
            std::printf("scan with the checkpoint's yield: %.3f s, %.0f entries/s\n", withYield.seconds,
                        rate(withYield.seconds));
            if (audited) {
                std::printf("scan without the audit: %.3f s for %zu items\n", withYield.seconds,
                            withYield.result.items.size());
                printAuditCost("commands waited on in fixed 10 ms passes", *auditedInPasses, withYield);
                printAuditCost("commands woken by their exit and output", *audited, withYield);
                compareAssessments(*auditedInPasses, *audited);
            }
            std::printf("scan without the yield: %.3f s, %.0f entries/s (%zu items, %lld walk entries)\n",
                        withoutYield.seconds, rate(withoutYield.seconds), withoutYield.result.items.size(),
                        static_cast<long long>(withoutYield.result.coverage.checkedEntries));
            const double duWalk = std::min(*duWalkFirst, *duWalkSecond);
            std::printf("walk only, %s (%lld entries): du -s %.3f s, scan %.3f s without the yield, "
                        "ratio %.3f\n",
                        documents.c_str(), static_cast<long long>(documentEntries), duWalk, walkOnly,
                        duWalk / walkOnly);
            // The ratios divide du's time by the scan's, so values above 1 mean the scan was
            // faster. For example, du at 0.8 s against a scan at 1.0 s gives 0.800.
            std::printf("scan/du ratio with the yield: %.3f\n", du / withYield.seconds);
            std::printf("scan/du ratio: %.3f\n", du / withoutYield.seconds);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    // --keep prints only the home, but the whole temporary folder stays, empty-home included.
    if (options.keep) {
        std::printf("kept %s\n", home.c_str());
    } else {
        std::error_code ignored;
        // Removal errors are swallowed, so cleanup never changes the exit status.
        fs::remove_all(folder, ignored);
    }
    return status;
}

} // namespace

// Exits 2 on a bad command line. Otherwise it runs the generated comparison, or one scan of the
// given or current user's home with every item printed, then the summary, the optional JSON and
// the optional assessments.
int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    if (options->generate) return compareWithDu(*options);

    const auto home = options->home ? *options->home : UserFolders::current().home;
    const auto configuration =
        ScanConfiguration::make(home, options->roots, options->scope, std::nullopt, std::nullopt,
                                applicationMaxEntries, applicationMaxSeconds, applicationLargeFolderBytes);
    const auto run = runScan(configuration, true, options->audit ? Audit::system : Audit::none);
    printSummary(run);
    if (options->json) printJson(configuration, run.result);
    // Assessments print one per line as url, a tab and the timeless JSON, sorted by url.
    if (options->assessments)
        for (const auto& [url, assessment] : timelessAssessments(run.result))
            std::printf("%s\t%s\n", url.c_str(), assessment.c_str());
    return 0;
}
