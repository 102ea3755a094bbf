#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sorvane {

// Bits a source sets on an event. Any of the first five (except historyDone)
// means the paths reported may not be the whole story.
namespace ChangeFlag {
inline constexpr std::uint32_t mustScanSubdirectories = 0x01;
inline constexpr std::uint32_t userDropped = 0x02;
inline constexpr std::uint32_t kernelDropped = 0x04;
inline constexpr std::uint32_t eventIdentifiersWrapped = 0x08;
inline constexpr std::uint32_t historyDone = 0x10;
inline constexpr std::uint32_t rootChanged = 0x20;
inline constexpr std::uint32_t mount = 0x40;
inline constexpr std::uint32_t unmount = 0x80;
} // namespace ChangeFlag

// One delivery of changed paths. `flags` holds the flags of the batch's events
// (events without flags may be left out, so it need not match `paths` in
// length); `unreadable` says some changed paths of the batch could not be
// turned into path strings and are missing from `paths`.
struct ChangeBatch {
    std::vector<std::string> paths;
    std::vector<std::uint32_t> flags;
    bool unreadable = false;
};

// Where file-system change events come from. The app's StorageModel owns one
// ScanChanges, which owns one source for the app's lifetime and drains it at
// the start of every scan; tests hand ScanChanges a fake.
//
// Contract: start() at most once; batches then arrive on the source's own
// thread, one at a time. flush() may be called from any other thread and
// returns after every event buffered before the call has been delivered.
// Destroying the source stops it: no batch is delivered after the destructor
// returns.
class ChangeSource {
  public:
    using Receiver = std::function<void(ChangeBatch&&)>;

    virtual ~ChangeSource() = default;

    // False when the source cannot run; no batch will ever arrive.
    virtual bool start(Receiver receiver) = 0;
    // False when delivery could not be confirmed in time: events from before
    // the call may still be missing.
    virtual bool flush() = 0;
};

} // namespace sorvane
