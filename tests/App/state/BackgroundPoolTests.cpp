#include "App/state/BackgroundPool.h"

#include <QTest>

#include <atomic>
#include <future>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace sorvane;

class BackgroundPoolTests : public QObject {
    Q_OBJECT

  private slots:
    // Qt's thread priorities do nothing on Linux; the lanes lower themselves.
    void lanesRunAtBackgroundPriority() {
        std::atomic<int> nice = -100;
        std::atomic<long> io = -1;
        {
            BackgroundPool pool;
            pool.run(BackgroundPool::Lane::scan, [&] {
                const auto thread = static_cast<id_t>(::gettid());
                nice = ::getpriority(PRIO_PROCESS, thread);
                io = ::syscall(SYS_ioprio_get, 1, static_cast<int>(thread));
            });
        }
        QCOMPARE(nice.load(), ThreadPriority::backgroundNice);
        QCOMPARE(io.load(), long((2 << 13) | ThreadPriority::backgroundIOLevel));
        // The caller's own thread is left alone.
        QVERIFY(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())) < ThreadPriority::backgroundNice);
    }

    // A lane keeps its order, and going away runs what is queued, including
    // work one lane hands the other on the way out.
    void queuedWorkRunsInOrderBeforeThePoolGoes() {
        std::mutex mutex;
        std::vector<int> order;
        const auto record = [&](int step) {
            const std::lock_guard lock(mutex);
            order.push_back(step);
        };
        {
            BackgroundPool pool;
            std::promise<void> queued;
            pool.run(BackgroundPool::Lane::scan, [&, queued = queued.get_future().share()] {
                // Handed over only once the three are queued, however slowly a
                // busy machine runs this thread; by then the pool is on its way out.
                queued.wait();
                QThread::msleep(50);
                pool.run(BackgroundPool::Lane::files, [&] { record(4); });
            });
            for (int step = 1; step <= 3; ++step)
                pool.run(BackgroundPool::Lane::files, [&, step] { record(step); });
            queued.set_value();
        }
        QCOMPARE(order, (std::vector<int>{1, 2, 3, 4}));
    }
};

QTEST_GUILESS_MAIN(BackgroundPoolTests)
#include "BackgroundPoolTests.moc"
