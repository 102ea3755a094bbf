/*
 * Runs queued tasks on two lazily started threads, one per lane, each draining its own deque in
 * order under that lane's mutex. Each thread lowers its own CPU and I/O priority before its first
 * task. Destruction stops the lanes one after the other and joins them.
 */
#include "App/state/BackgroundPool.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sorvane {

namespace ThreadPriority {

namespace {
// From the kernel's ioprio.h, which glibc does not wrap.
constexpr int ioprioWhoProcess = 1;
// The class sits above bit 13 and the level below it: best effort (2) at level 7 gives 2 << 13 | 7
// = 16391.
constexpr int ioprioClassShift = 13;
constexpr int ioprioClassBestEffort = 2;
} // namespace

void lowerCurrentThread() {
    // On Linux PRIO_PROCESS with a thread id changes that thread alone.
    const auto thread = static_cast<id_t>(::gettid());
    // getpriority can legitimately return -1, so errno is cleared first to tell an error from that
    // value.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    // When the reading failed, setting is tried anyway.
    if (errno != 0 || current < backgroundNice) ::setpriority(PRIO_PROCESS, thread, backgroundNice);
    ::syscall(SYS_ioprio_set, ioprioWhoProcess, static_cast<int>(thread),
              (ioprioClassBestEffort << ioprioClassShift) | backgroundIOLevel);
}

} // namespace ThreadPriority

BackgroundPool::~BackgroundPool() {
    stop(lanes_[static_cast<std::size_t>(Lane::scan)]);
    stop(lanes_[static_cast<std::size_t>(Lane::files)]);
}

void BackgroundPool::run(Lane which, std::function<void()> task) {
    auto& lane = lanes_[static_cast<std::size_t>(which)];
    const std::lock_guard guard(lane.mutex);
    // A stopping lane that never started has no thread to run the task, so the task is dropped.
    if (lane.stopping && !lane.started) return;
    lane.queue.push_back(std::move(task));
    if (!lane.started) {
        lane.thread = std::thread(serve, std::ref(lane));
        lane.started = true;
    }
    lane.wake.notify_one();
}

void BackgroundPool::serve(SerialLane& lane) {
    ThreadPriority::lowerCurrentThread();
    std::unique_lock guard(lane.mutex);
    for (;;) {
        lane.wake.wait(guard, [&] { return lane.stopping || !lane.queue.empty(); });
        // Waking on stop does not end the loop while tasks remain; the thread returns only once it
        // is stopping with an empty queue.
        if (lane.queue.empty()) return;
        auto task = std::move(lane.queue.front());
        lane.queue.pop_front();
        // The task runs unlocked so that run() can queue more work meanwhile.
        guard.unlock();
        task();
        task = nullptr; // captured state goes on this thread, outside the lock
        guard.lock();
    }
}

void BackgroundPool::stop(SerialLane& lane) {
    std::thread thread;
    {
        const std::lock_guard guard(lane.mutex);
        lane.stopping = true;
        lane.wake.notify_one();
        // The join happens after the lock is released, since serve needs that lock to finish the
        // queue and return.
        thread = std::move(lane.thread);
    }
    if (thread.joinable()) thread.join();
}

} // namespace sorvane
