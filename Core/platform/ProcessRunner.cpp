// Runs one command without a shell and with a bounded output, in order: pipe and
// descriptor helpers, the request test, Child (its own process group: signals,
// the grace before SIGKILL, reaping), Drain (reads both streams within the
// bound), Pause (the wait between passes on the child's exit and its streams);
// then the system hooks, the current environment and run() itself: the spawn
// with a clean descriptor table and signal set, and the loop that drains,
// watches the deadline and the stop, and ends the group.

#include "Core/platform/ProcessRunner.h"

#include "Core/base/Interrupted.h"
#include "Core/platform/SysCalls.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sorvane::ProcessRunner {

namespace {

constexpr std::size_t readChunk = 8192;
constexpr int readsPerPass = 64;

// A pipe end that landed on 0, 1 or 2 (the parent had closed its own) would be
// clobbered by the child's redirections; move it above them.
int aboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

struct Pipe {
    sys::FileDescriptor read;
    sys::FileDescriptor write;
};

bool makePipe(Pipe& pipe, int& error) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    pipe.read.reset(aboveStandardStreams(ends[0]));
    pipe.write.reset(aboveStandardStreams(ends[1]));
    if (!pipe.read.valid() || !pipe.write.valid()) {
        error = EMFILE;
        return false;
    }
    return true;
}

bool passable(const std::string& text) {
    return text.find('\0') == std::string::npos;
}

// An argument or variable that cannot reach the child exactly as given (an
// embedded NUL would cut it short) is not passed at all.
bool requestIsPassable(const Request& request) {
    if (request.executable.empty() || request.executable.front() != '/' || !passable(request.executable))
        return false;
    for (const auto& argument : request.arguments)
        if (!passable(argument)) return false;
    for (const auto& [name, value] : request.environment)
        if (name.empty() || name.find('=') != std::string::npos || !passable(name) || !passable(value))
            return false;
    return true;
}

void leaveToReaper(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            retryInterrupted([&] { return ::waitpid(pid, &status, 0); });
        }).detach();
    } catch (...) {
        // Without a thread the child stays a zombie until we exit; nothing worse.
    }
}

// The child leads its own process group, so its helpers (git starts git, a
// script starts sleep) go with it. Signals go to the whole group; the leader is
// only reaped once the group has been swept, so its number cannot be reused
// by the time we signal it.
class Child {
  public:
    Child(pid_t pid, const Hooks& hooks) : pid_(pid), hooks_(hooks) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (reaped_) return;
        if (exited_) {
            reap();
            return;
        }
        if (!killed_) hooks_.signal(-pid_, SIGKILL);
        leaveToReaper(pid_);
    }

    bool reaped() const { return reaped_; }
    bool exited() const { return exited_; }
    int exitStatus() const { return exitStatus_; }

    // Whether the leader still runs; an ended leader is left a zombie until reap().
    bool running() {
        if (exited_) return false;
        siginfo_t info{};
        const int result =
            retryInterrupted([&] { return ::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT); });
        if (result == 0 && info.si_pid == 0) return true;
        exited_ = true;
        if (result == 0) {
            exitStatus_ = info.si_status; // the exit code, or the signal that ended it
        } else {
            // ECHILD: something else reaped it (SIGCHLD ignored); its status is lost.
            reaped_ = true;
        }
        return false;
    }

    void terminate() { hooks_.signal(-pid_, SIGTERM); }
    void kill() {
        hooks_.signal(-pid_, SIGKILL);
        killed_ = true;
    }

    // Ends whatever the leader left running in its group, then collects the leader.
    void reap() {
        if (reaped_ || !exited_) return;
        ::kill(-pid_, SIGKILL);
        int status = 0;
        retryInterrupted([&] { return ::waitpid(pid_, &status, 0); });
        reaped_ = true;
    }

  private:
    pid_t pid_;
    const Hooks& hooks_;
    bool exited_ = false;
    bool reaped_ = false;
    bool killed_ = false;
    int exitStatus_ = -1;
};

struct Stream {
    sys::FileDescriptor fd;
    bool ended = false;
};

class Drain {
  public:
    Drain(const Request& request, Outcome& outcome) : request_(request), outcome_(outcome) {}

    Stream output;
    Stream error;

    void pass() {
        read(output, true);
        read(error, false);
    }

    bool ended() const { return output.ended && error.ended; }
    bool overflowed() const { return outcome_.overflowed; }

  private:
    void read(Stream& stream, bool isOutput) {
        if (stream.ended) return;
        std::array<char, readChunk> buffer;
        for (int i = 0; i < readsPerPass; ++i) {
            const ssize_t count = sys::read(stream.fd.get(), buffer.data(), buffer.size());
            if (count == 0) stream.ended = true;
            if (count <= 0) return;
            const auto n = static_cast<std::size_t>(count);
            const std::size_t seen =
                outcome_.standardOutput.size() + static_cast<std::size_t>(outcome_.errorBytes);
            if (seen + n > request_.outputLimit) {
                outcome_.overflowed = true;
                return;
            }
            if (isOutput) {
                outcome_.standardOutput.append(buffer.data(), n);
            } else {
                outcome_.errorBytes += count;
                if (request_.keepStandardError) outcome_.standardError.append(buffer.data(), n);
            }
        }
    }

    const Request& request_;
    Outcome& outcome_;
};

// The pause between passes: at most the poll interval, ended early by the
// child's exit or by a stream that has something to read or has ended, so a
// quick command costs no idle interval and the deadline and the stop are still
// looked at after every interval.
class Pause {
  public:
    Pause(pid_t pid, const Request& request, const Hooks& hooks, const Drain& drain)
        : request_(request), hooks_(hooks), drain_(drain) {
        // pidfd_open needs Linux 5.3; without it (ENOSYS) only the streams wake
        // the wait, and a silent child is looked at once per interval as before.
        // The leader is not reaped before the run ends, so its number is ours.
#ifdef SYS_pidfd_open
        if (!hooks_.sleep) exit_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
        (void)pid;
#endif
    }

    enum class Watch { exitAndStreams, exitOnly, streamsOnly };

    void operator()(Watch watch) {
        if (hooks_.sleep) {
            hooks_.sleep(request_.pollInterval);
            return;
        }
        std::array<pollfd, 3> watched{};
        nfds_t count = 0;
        if (watch != Watch::streamsOnly && exit_.valid()) watched[count++] = {exit_.get(), POLLIN, 0};
        // An overflowing child's streams are not waited on: it would wake every
        // wait with bytes that are only thrown away.
        if (watch != Watch::exitOnly && !drain_.overflowed())
            for (const Stream* stream : {&drain_.output, &drain_.error})
                if (!stream->ended) watched[count++] = {stream->fd.get(), POLLIN, 0};
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(request_.pollInterval).count();
        // EINTR only ends this wait early; the caller's loop looks again.
        ::poll(watched.data(), count,
               static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<int>::max())));
    }

  private:
    const Request& request_;
    const Hooks& hooks_;
    const Drain& drain_;
    sys::FileDescriptor exit_;
};

} // namespace

Hooks Hooks::system() {
    return Hooks{
        [] { return std::chrono::system_clock::now(); },
        {},
        [](pid_t pid, int signal) { return ::kill(pid, signal); },
    };
}

Environment currentEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        environment.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return environment;
}

Outcome run(const Request& request, const Hooks& hooks) {
    Outcome outcome;
    if (!requestIsPassable(request)) {
        outcome.startError = EINVAL;
        return outcome;
    }

    Pipe outputPipe, errorPipe;
    if (!makePipe(outputPipe, outcome.startError) || !makePipe(errorPipe, outcome.startError)) return outcome;

    std::vector<std::string> argumentStorage;
    argumentStorage.reserve(request.arguments.size() + 1);
    argumentStorage.push_back(request.executable);
    argumentStorage.insert(argumentStorage.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argumentStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environmentStorage;
    for (const auto& [name, value] : request.environment)
        environmentStorage.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : environmentStorage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The child gets /dev/null, the two pipe ends and nothing else: every other
    // descriptor, close-on-exec or not, is closed before exec.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        outcome.startError = ENOMEM;
        return outcome;
    }
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        outcome.startError = ENOMEM;
        return outcome;
    }
    // Ignored or blocked signals would otherwise pass to the child, which could
    // then shrug off the termination request.
    sigset_t noSignals, allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    int failure = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (failure == 0)
        failure = ::posix_spawn_file_actions_adddup2(&actions, outputPipe.write.get(), STDOUT_FILENO);
    if (failure == 0)
        failure = ::posix_spawn_file_actions_adddup2(&actions, errorPipe.write.get(), STDERR_FILENO);
    if (failure == 0) failure = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (failure == 0) failure = ::posix_spawnattr_setsigmask(&attributes, &noSignals);
    if (failure == 0) failure = ::posix_spawnattr_setsigdefault(&attributes, &allSignals);
    if (failure == 0) failure = ::posix_spawnattr_setpgroup(&attributes, 0);
    if (failure == 0)
        failure = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                              POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    if (failure == 0)
        failure =
            ::posix_spawn(&pid, request.executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        outcome.startError = failure;
        return outcome;
    }
    outcome.started = true;

    Child child(pid, hooks);
    outputPipe.write.reset();
    errorPipe.write.reset();
    Drain drain(request, outcome);
    drain.output.fd = std::move(outputPipe.read);
    drain.error.fd = std::move(errorPipe.read);
    for (const Stream* stream : {&drain.output, &drain.error}) {
        const int flags = ::fcntl(stream->fd.get(), F_GETFL);
        ::fcntl(stream->fd.get(), F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
    }

    Pause pause(pid, request, hooks, drain);
    CutShort reason = CutShort::no;
    while (child.running()) {
        if (hooks.now() >= request.deadline)
            reason = CutShort::deadline;
        else if (outcome.overflowed)
            reason = CutShort::overflow;
        else if (request.shouldStop && request.shouldStop())
            reason = CutShort::stopped;
        if (reason != CutShort::no) break;
        drain.pass();
        pause(Pause::Watch::exitAndStreams);
    }

    if (child.running()) {
        outcome.cutShort = reason;
        child.terminate();
        const Date graceEnd = hooks.now() + request.terminationGrace;
        while (child.running() && hooks.now() < graceEnd) {
            drain.pass();
            pause(Pause::Watch::exitAndStreams);
        }
        if (child.running()) {
            child.kill();
            const Date killEnd = hooks.now() + request.killWait;
            while (child.running() && hooks.now() < killEnd)
                pause(Pause::Watch::exitOnly);
        }
    }

    drain.pass();
    if (request.drainAfterExit && child.exited()) {
        const Date drainEnd = hooks.now() + *request.drainAfterExit;
        while (!drain.ended() && hooks.now() < drainEnd) {
            pause(Pause::Watch::streamsOnly);
            drain.pass();
        }
    }
    outcome.streamsEnded = drain.ended();
    child.reap();
    outcome.reaped = child.reaped();
    outcome.exitStatus = child.exitStatus();
    return outcome;
}

} // namespace sorvane::ProcessRunner
