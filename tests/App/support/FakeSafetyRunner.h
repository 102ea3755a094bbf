#pragma once

#include "Core/safety/StorageSafetyCommandRunning.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sorvane::test {

// Safety commands a test answers: a reply per executable, every other command
// fails. Held, each run waits until its operation is stopped and then fails, as
// the real runner does. Thread-safe: runs come from the model's worker.
class FakeSafetyRunner final : public StorageSafetyCommandRunning {
  public:
    void reply(const std::string& executable, std::string output);
    void hold();
    // Whether a run reached the hold within the time.
    bool waitUntilHeld(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The executables run so far, in order.
    std::vector<std::string> executables() const;

    StorageSafetyCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                                   const CommandEnvironment& environment, Date deadline,
                                   const ScanCancellation& cancellation) override;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::string> replies_;
    std::vector<std::string> executables_;
    bool holding_ = false;
    bool waiting_ = false;
};

} // namespace sorvane::test
