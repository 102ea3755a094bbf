// What the change tracker costs beside a busy writer: the tracker's own CPU
// while the app sits idle, and how much slower the writer's small file writes
// run with the tracker's marks in place than without them.
//
//   sorvane-change-bench [seconds] [folder] [rate]
//
// seconds: length of each phase (default 30); folder: where the writer works
// (default /tmp), or "-" for no writer of ours (the tracker then sits beside
// whatever else the machine does for both phases); rate: the writer's rounds
// per second (default 0: as fast as it can). A child process creates, writes and removes small files in a
// loop, first with no tracker, then with one watching "/". The fanotify source
// needs CAP_SYS_ADMIN and CAP_DAC_READ_SEARCH, and "/" on a mount it can mark;
// without a source the program says why and exits 2, which is why `make bench`
// does not run it.

#include "Core/platform/SystemChangeSource.h"
#include "Core/policy/ScanChanges.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// User plus system CPU of this process, in seconds, as /proc/self/stat counts it.
double processSeconds() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: fields are counted after its closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Writing {
    std::uint64_t rounds = 0;
    double cpuSeconds = 0; // the writer's own user and system time

    double perSecond(int seconds) const { return static_cast<double>(rounds) / seconds; }
    double microsecondsPerRound() const {
        return rounds ? 1e6 * cpuSeconds / static_cast<double>(rounds) : 0;
    }
};

// Runs the writer in a child process for `seconds`; one round creates a file,
// writes 100 bytes, closes and removes it. CPU per round is less at the mercy
// of other load on the machine than rounds per second.
Writing writeFor(const std::string& folder, int seconds, int rate) {
    if (folder == "-") {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return {};
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::exit(1);
    const pid_t child = fork();
    if (child < 0) std::exit(1);
    if (child == 0) {
        close(pipeFds[0]);
        const std::string base = folder + "/sorvane-change-bench-" + std::to_string(getpid()) + "-";
        const char payload[100] = {};
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        std::uint64_t rounds = 0;
        while ((rounds & 63) != 0 || Clock::now() < end) {
            if (rate > 0 && rounds % 16 == 0)
                std::this_thread::sleep_until(start + std::chrono::microseconds(rounds * 1'000'000 / rate));
            const std::string path = base + std::to_string(rounds % 64);
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) _exit(1);
            if (write(fd, payload, sizeof payload) != static_cast<ssize_t>(sizeof payload)) _exit(1);
            close(fd);
            unlink(path.c_str());
            ++rounds;
        }
        if (write(pipeFds[1], &rounds, sizeof rounds) != static_cast<ssize_t>(sizeof rounds)) _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    Writing writing;
    if (read(pipeFds[0], &writing.rounds, sizeof writing.rounds) !=
        static_cast<ssize_t>(sizeof writing.rounds))
        writing.rounds = 0;
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    writing.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return writing;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const int rate = argc > 3 ? std::atoi(argv[3]) : 0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: sorvane-change-bench [seconds] [folder] [rate]\n");
        return 1;
    }

    const Writing unmarked = writeFor(folder, seconds, rate);

    auto changes = std::make_unique<sorvane::ScanChanges>("/");
    if (!changes->active()) {
        std::fprintf(stderr, "no change source: %s\n",
                     sorvane::SystemChangeSource::make("/").problem.c_str());
        return 2;
    }
    const double before = processSeconds();
    const Writing marked = writeFor(folder, seconds, rate);
    const double tracker = processSeconds() - before;
    const auto drained = changes->drain();

    std::printf("writer without marks: %.0f rounds/s, %.2f us CPU a round\n", unmarked.perSecond(seconds),
                unmarked.microsecondsPerRound());
    std::printf("writer with marks:    %.0f rounds/s, %.2f us CPU a round (%.2fx)\n",
                marked.perSecond(seconds), marked.microsecondsPerRound(),
                unmarked.microsecondsPerRound() > 0
                    ? marked.microsecondsPerRound() / unmarked.microsecondsPerRound()
                    : 0.0);
    std::printf("tracker CPU over %d s: %.2f s (%.1f%% of a core)\n", seconds, tracker,
                100.0 * tracker / seconds);
    if (drained) {
        std::printf("drained: %zu paths\n", drained->size());
    } else {
        std::printf("drained: nothing (interval not trusted)\n");
    }
    return 0;
}
