#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sorvane {

// The model's worker threads: one serial lane per kind of work, so that a long
// scan never holds up a settings write or a capacity reading, while the writes
// of one lane keep their order. Each thread lowers its own priority when it
// starts (nice 10, best-effort I/O priority 7): Qt's thread priorities leave a
// Linux thread at nice 0, and the idle class can starve a scan for good.
class BackgroundPool {
  public:
    enum class Lane { scan, files };

    BackgroundPool() = default;
    // Runs whatever is queued, then joins: the scan lane first, since its tasks
    // may queue work for the files lane.
    ~BackgroundPool();
    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    // Queues the task; the lane's thread starts with its first task. A lane
    // that is stopping still runs what its running thread finds queued; one that
    // never started drops the task. Tasks must not throw.
    void run(Lane lane, std::function<void()> task);

  private:
    struct SerialLane {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> queue;
        std::thread thread;
        bool started = false;
        bool stopping = false;
    };

    static void serve(SerialLane& lane);
    static void stop(SerialLane& lane);

    std::array<SerialLane, 2> lanes_;
};

namespace ThreadPriority {

inline constexpr int backgroundNice = 10;
inline constexpr int backgroundIOLevel = 7; // best-effort class, lowest level

// Lowers the calling thread to the background priorities. Only ever lowers: a
// thread already nicer than backgroundNice keeps its value. Best effort; a
// refusal leaves the thread as it was.
void lowerCurrentThread();

} // namespace ThreadPriority

} // namespace sorvane
