#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace sorvane {

// Device and inode of every file counted so far, so that a file with several hard
// links counts once. One open-addressing table: inserting allocates only when the
// table doubles, never per file.
class FileIDSet {
  public:
    // True when the pair was not there yet.
    bool insert(std::uint64_t device, std::uint64_t inode) {
        if (device == kFree && inode == kFree) {
            const bool fresh = !holdsFreeMarker_;
            holdsFreeMarker_ = true;
            return fresh;
        }
        if ((used_ + 1) * 2 > slots_.size()) grow();
        return place(device, inode);
    }

  private:
    static constexpr std::uint64_t kFree = std::numeric_limits<std::uint64_t>::max();
    struct Slot {
        std::uint64_t device = kFree;
        std::uint64_t inode = kFree;
    };

    static std::size_t hash(std::uint64_t device, std::uint64_t inode) {
        std::uint64_t x = inode ^ (device * 0x9E3779B97F4A7C15ULL);
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDULL;
        x ^= x >> 33;
        return static_cast<std::size_t>(x);
    }

    bool place(std::uint64_t device, std::uint64_t inode) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash(device, inode) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.device == kFree && slot.inode == kFree) {
                slot = {device, inode};
                ++used_;
                return true;
            }
            if (slot.device == device && slot.inode == inode) return false;
        }
    }

    void grow() {
        std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.device != kFree || slot.inode != kFree) place(slot.device, slot.inode);
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    bool holdsFreeMarker_ = false;
};

} // namespace sorvane
