#pragma once

#include "Core/platform/ChangeSource.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sorvane::test {

// A change source whose events a test pushes. Batches are delivered in push
// order from the source's own thread, like the real one; flush() waits until
// everything pushed before it has been delivered. Header-only so that Qt tests
// can use it without GoogleTest.
//
//   auto feed = std::make_shared<FakeChangeFeed>();
//   ScanChanges changes(std::make_unique<FakeChangeSource>(feed));
//   feed->push({"/a/b"});
class FakeChangeFeed {
  public:
    // Whether the source's start succeeds and its flushes confirm delivery.
    bool startSucceeds = true;
    bool flushSucceeds = true;

    void push(ChangeBatch batch) {
        std::lock_guard lock(mutex_);
        ++pushed_;
        queue_.push_back(std::move(batch));
        changed_.notify_all();
    }
    void push(std::vector<std::string> paths, std::uint32_t flags = 0) {
        push(ChangeBatch{.paths = std::move(paths), .flags = {flags}});
    }

    // Batches whose delivery has begun, and those it has finished for.
    std::uint64_t begun() const {
        std::lock_guard lock(mutex_);
        return begun_;
    }
    std::uint64_t delivered() const {
        std::lock_guard lock(mutex_);
        return delivered_;
    }
    // How often a source asked to start.
    int startCount() const {
        std::lock_guard lock(mutex_);
        return starts_;
    }

  private:
    friend class FakeChangeSource;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ChangeBatch> queue_;
    std::uint64_t pushed_ = 0;
    std::uint64_t begun_ = 0;
    std::uint64_t delivered_ = 0;
    int starts_ = 0;
    bool stopping_ = false;
};

class FakeChangeSource final : public ChangeSource {
  public:
    explicit FakeChangeSource(std::shared_ptr<FakeChangeFeed> feed) : feed_(std::move(feed)) {}
    ~FakeChangeSource() override {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(feed_->mutex_);
            feed_->stopping_ = true;
            feed_->changed_.notify_all();
        }
        thread_.join();
        std::lock_guard lock(feed_->mutex_);
        feed_->stopping_ = false;
    }

    bool start(Receiver receiver) override {
        {
            std::lock_guard lock(feed_->mutex_);
            ++feed_->starts_;
            if (!feed_->startSucceeds) return false;
        }
        receiver_ = std::move(receiver);
        thread_ = std::thread([this] { run(); });
        return true;
    }

    bool flush() override {
        std::unique_lock lock(feed_->mutex_);
        std::uint64_t target = feed_->pushed_;
        feed_->changed_.wait(lock, [&] { return feed_->delivered_ >= target || feed_->stopping_; });
        return feed_->flushSucceeds;
    }

  private:
    void run() {
        std::unique_lock lock(feed_->mutex_);
        for (;;) {
            feed_->changed_.wait(lock, [&] { return feed_->stopping_ || !feed_->queue_.empty(); });
            if (feed_->stopping_) return;
            ChangeBatch batch = std::move(feed_->queue_.front());
            feed_->queue_.pop_front();
            ++feed_->begun_;
            lock.unlock();
            receiver_(std::move(batch));
            lock.lock();
            ++feed_->delivered_;
            feed_->changed_.notify_all();
        }
    }

    std::shared_ptr<FakeChangeFeed> feed_;
    Receiver receiver_;
    std::thread thread_;
};

} // namespace sorvane::test
