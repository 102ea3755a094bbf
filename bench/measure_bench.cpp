// Times the measuring walk against `du -s` on a generated tree and checks its
// sizes against an independent count by `find`.
//
//   sorvane-measure-bench [entries] [rounds]
//
// entries: entries to create below the tree's top folder (default 199,000, so that
// with the top folder the walk stays within its 200,000-entry limit; a bigger tree is
// walked with the limit raised to its size, so that both tools do the same work);
// rounds: timed runs of each contender (default 5, the median counts). Exits non-zero
// when the walk disagrees with the count or with itself. The tree is removed at the end.

#include "Core/base/ScanCancellation.h"
#include "Core/files/FileInspection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using sorvane::FileInspection::measure;
using sorvane::FileInspection::measurementEntryLimit;

// Thrown rather than exiting, so the scratch folder is removed on the way out.
[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

std::string grouped(std::int64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

struct TreeShape {
    std::int64_t folders = 0;
    std::int64_t files = 0;
    std::int64_t hardLinks = 0;
    std::int64_t symbolicLinks = 0;
    std::int64_t total() const { return folders + files + hardLinks + symbolicLinks; }
};

// Nested folders (up to six deep, about 30 entries each), files from empty to 64 KiB
// with a few sparse ones, hard links to earlier files anywhere in the tree and symbolic
// links to files, folders (the whole tree among them), missing targets and outside.
TreeShape generateTree(const std::string& top, std::int64_t wanted) {
    std::mt19937_64 random(20240601);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    std::vector<std::pair<std::string, int>> folders{{top, 0}}; // path, depth
    std::vector<std::string> files;
    std::string content(64 * 1024, 'x');
    TreeShape shape;
    if (mkdir(top.c_str(), 0755) != 0) fail("cannot create " + top + ": " + std::strerror(errno));

    std::size_t current = 0;
    int inCurrent = 0;
    while (shape.total() < wanted) {
        const std::int64_t n = shape.total();
        if (inCurrent >= 30) {
            // Move on: a new folder below a random shallow-enough folder.
            std::size_t parent = random() % folders.size();
            while (folders[parent].second >= 6)
                parent = random() % folders.size();
            const std::string path = folders[parent].first + "/dir" + std::to_string(n);
            if (mkdir(path.c_str(), 0755) != 0) fail("mkdir " + path + ": " + std::strerror(errno));
            folders.emplace_back(path, folders[parent].second + 1);
            ++shape.folders;
            current = folders.size() - 1;
            inCurrent = 0;
            continue;
        }
        ++inCurrent;
        const std::string& here = folders[current].first;
        const std::string path = here + "/e" + std::to_string(n);
        if (!files.empty() && chance(6)) {
            const std::string& target = files[random() % files.size()];
            if (link(target.c_str(), path.c_str()) != 0) fail("link " + path + ": " + std::strerror(errno));
            ++shape.hardLinks;
        } else if (chance(3)) {
            std::string target;
            switch (random() % 4) {
            case 0:
                target = files.empty() ? "missing" : files[random() % files.size()];
                break;
            case 1:
                target = top;
                break; // a link to the whole (big) tree
            case 2:
                target = "../../nowhere";
                break;
            default:
                target = "/usr";
                break;
            }
            if (symlink(target.c_str(), path.c_str()) != 0)
                fail("symlink " + path + ": " + std::strerror(errno));
            ++shape.symbolicLinks;
        } else {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) fail("create " + path + ": " + std::strerror(errno));
            const int bucket = static_cast<int>(random() % 100);
            std::size_t size = bucket < 60   ? random() % 257
                               : bucket < 90 ? 257 + random() % 3840
                               : bucket < 99 ? 4097 + random() % 12288
                                             : 16385 + random() % 49152;
            bool ok = true;
            if (chance(1)) {
                ok = ftruncate(fd, 1 << 20) == 0; // sparse: a logical MiB, nothing allocated
            } else if (size > 0) {
                ok = write(fd, content.data(), size) == static_cast<ssize_t>(size);
            }
            if (!ok || close(fd) != 0) fail("write " + path + ": " + std::strerror(errno));
            files.push_back(path);
            ++shape.files;
        }
    }
    return shape;
}

// Runs a command with standard output thrown away (or kept for reading); true on exit status 0.
bool run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Count {
    std::int64_t entries = 0; // every entry, the top folder included
    std::int64_t bytes = 0;
    std::int64_t logicalBytes = 0;
    std::int64_t files = 0;
};

// The independent count: find lists every entry; non-folders count once per device and inode.
Count countWithFind(const std::string& top) {
    const std::string command = "find '" + top + "' -printf '%y %D %i %b %s\\n'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) fail("cannot run find");
    Count count;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    char type = 0;
    std::uint64_t device = 0, inode = 0;
    std::int64_t blocks = 0, size = 0;
    while (std::fscanf(pipe, " %c %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64, &type, &device, &inode,
                       &blocks, &size) == 5) {
        ++count.entries;
        if (type == 'd' || !seen.emplace(device, inode).second) continue;
        ++count.files;
        count.bytes += blocks * 512; // %b is in 512-byte blocks
        count.logicalBytes += size;
    }
    if (pclose(pipe) != 0) fail("find failed");
    return count;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Work> double timed(Work&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Removes the scratch folder however the program leaves main.
struct Scratch {
    std::string path;
    ~Scratch() {
        if (path.empty()) return;
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (error)
            std::fprintf(stderr, "measure-bench: could not remove %s: %s\n", path.c_str(),
                         error.message().c_str());
    }
};

std::int64_t parseArgument(const char* text, const char* what) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1)
        fail(std::string("bad ") + what + ": " + text);
    return value;
}

} // namespace

int benchmark(int argc, char** argv) {
    if (argc > 3) {
        std::fprintf(stderr, "usage: %s [entries] [rounds]\n", argv[0]);
        return 2;
    }
    const std::int64_t wanted = argc > 1 ? parseArgument(argv[1], "entries") : 199'000;
    const int rounds =
        argc > 2 ? static_cast<int>(std::min<std::int64_t>(parseArgument(argv[2], "rounds"), 100)) : 5;

    Scratch scratch;
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sorvane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) fail("cannot create a temporary folder");
        scratch.path = std::filesystem::canonical(pattern).string();
    }
    const std::string top = scratch.path + "/tree";

    std::printf("generating %s entries in %s ...\n", grouped(wanted).c_str(), top.c_str());
    std::fflush(stdout);
    const TreeShape shape = generateTree(top, wanted);
    sync();
    const Count expected = countWithFind(top);
    std::printf(
        "tree: %s entries with the top folder (folders %s, files %s, hard links %s, symbolic links %s)\n",
        grouped(expected.entries).c_str(), grouped(shape.folders + 1).c_str(), grouped(shape.files).c_str(),
        grouped(shape.hardLinks).c_str(), grouped(shape.symbolicLinks).c_str());
    if (expected.entries != shape.total() + 1) fail("find sees a different number of entries than were made");

    // The walk inspects at most measurementEntryLimit entries; a bigger tree would be
    // cut, so raise the limit for it and compare the same work that du does.
    std::int64_t limit = measurementEntryLimit;
    if (expected.entries > limit) {
        limit = expected.entries;
        std::printf(
            "note: the tree exceeds the walk's %s-entry limit; limit raised to %s for this comparison\n",
            grouped(measurementEntryLimit).c_str(), grouped(limit).c_str());
    }

    const std::vector<std::string> du{"du", "-s", top};
    sorvane::Measurement reference;
    auto walkOnce = [&] {
        sorvane::ScanCancellation token;
        return measure(top, token, sorvane::Date::max(), limit);
    };
    // Warm the cache (find has read it once already) and check the walk.
    if (!run(du)) fail("du -s failed");
    reference = walkOnce();
    bool agree = reference.complete && reference.bytes == expected.bytes &&
                 reference.logicalBytes == expected.logicalBytes && reference.files == expected.files;
    std::printf(
        "check: walk bytes %s, logicalBytes %s, files %s, complete %s; find bytes %s, logicalBytes %s, "
        "files %s: %s\n",
        grouped(reference.bytes).c_str(), grouped(reference.logicalBytes).c_str(),
        grouped(reference.files).c_str(), reference.complete ? "yes" : "no", grouped(expected.bytes).c_str(),
        grouped(expected.logicalBytes).c_str(), grouped(expected.files).c_str(), agree ? "agree" : "DIFFER");

    std::vector<double> duTimes, yieldTimes, freeTimes;
    bool stable = true;
    for (int round = 0; round < rounds; ++round) {
        duTimes.push_back(timed([&] {
            if (!run(du)) fail("du -s failed");
        }));
        // The walk without the yield right after du, so both meet the same conditions.
        sorvane::Measurement withYield, withoutYield;
        sorvane::ScanCancellation::setYieldForTesting(nullptr);
        freeTimes.push_back(timed([&] { withoutYield = walkOnce(); }));
        sorvane::ScanCancellation::setYieldForTesting(&sorvane::ScanCancellation::defaultYield);
        yieldTimes.push_back(timed([&] { withYield = walkOnce(); }));
        stable = stable && withYield == reference && withoutYield == reference;
        std::printf("round %d: du -s %.3f s, measure (no yield) %.3f s, measure (yield) %.3f s\n", round + 1,
                    duTimes.back(), freeTimes.back(), yieldTimes.back());
        std::fflush(stdout);
    }
    sorvane::ScanCancellation::setYieldForTesting(&sorvane::ScanCancellation::defaultYield);
    if (!stable) std::printf("check: the walk gave different results on an unchanged tree: DIFFER\n");

    const double entries = static_cast<double>(expected.entries);
    const double duRate = entries / median(duTimes);
    const double yieldRate = entries / median(yieldTimes);
    const double freeRate = entries / median(freeTimes);
    // What the 3 ms pause every 256 checkpoints leaves of the walk's own speed.
    const double pauses = std::floor(entries / static_cast<double>(sorvane::ScanCancellation::yieldInterval));
    const double pauseSeconds =
        pauses * std::chrono::duration<double>(sorvane::ScanCancellation::yieldDuration).count();
    const double ceiling = entries / (median(freeTimes) + pauseSeconds);
    // How long the 3 ms sleep really lasts here (timer slack and wake-up come on top).
    const double sleepMs =
        timed([] {
            for (int i = 0; i < 100; ++i)
                sorvane::ScanCancellation::defaultYield(sorvane::ScanCancellation::yieldDuration);
        }) *
        10.0;

    std::printf("medians of %d rounds\n", rounds);
    std::printf("du -s              %8.3f s %12s entries/s\n", median(duTimes),
                grouped(static_cast<std::int64_t>(duRate)).c_str());
    std::printf(
        "measure (yield)    %8.3f s %12s entries/s  (%.1f%% of the %s entries/s the 3 ms yield allows;"
        " one sleep takes %.2f ms here)\n",
        median(yieldTimes), grouped(static_cast<std::int64_t>(yieldRate)).c_str(),
        100.0 * yieldRate / ceiling, grouped(static_cast<std::int64_t>(ceiling)).c_str(), sleepMs);
    std::printf("measure (no yield) %8.3f s %12s entries/s\n", median(freeTimes),
                grouped(static_cast<std::int64_t>(freeRate)).c_str());
    // The fastest round of each shows what the machine allows when nothing else interferes.
    const double bestDu = *std::min_element(duTimes.begin(), duTimes.end());
    const double bestFree = *std::min_element(freeTimes.begin(), freeTimes.end());
    std::printf("fastest rounds: du -s %.3f s, measure (no yield) %.3f s, ratio %.2f\n", bestDu, bestFree,
                bestDu / bestFree);
    std::printf("walk/du ratio (yield): %.2f\n", yieldRate / duRate);
    std::printf("walk/du ratio (no yield): %.2f\n", freeRate / duRate);
    std::fflush(stdout);
    return agree && stable ? 0 : 1;
}

int main(int argc, char** argv) {
    try {
        return benchmark(argc, argv);
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "measure-bench: %s\n", error.what());
        return 2;
    }
}
