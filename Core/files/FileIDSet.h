#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace sorvane {

// Device and inode of every file counted so far, so that a file with several hard
// links counts once. One open-addressing table of inode numbers per device (a walk
// rarely meets more than one), so a slot is 8 bytes and inserting allocates only
// when a table doubles, never per file.
class FileIDSet {
  public:
    // True when the pair was not there yet.
    bool insert(std::uint64_t device, std::uint64_t inode) { return tableFor(device).insert(inode); }

    // Inserts a batch, calling fresh(i) for each pair that was not there yet. The
    // first slot of every insert is requested from memory up front, so the inserts
    // overlap their cache misses instead of waiting for each in turn. (A separate
    // function holding only the prefetches would be dropped by the optimiser as
    // free of effects.)
    template <typename Fresh>
    void insertBatch(const std::uint64_t* devices, const std::uint64_t* inodes, std::size_t count,
                     Fresh&& fresh) {
        if (count > 0 && !tables_.empty() && tables_[last_].device == devices[0] &&
            !tables_[last_].slots.empty()) {
            const std::uint64_t* slots = tables_[last_].slots.data();
            const std::size_t mask = tables_[last_].slots.size() - 1;
            for (std::size_t i = 0; i < count; ++i)
                __builtin_prefetch(slots + (Table::hash(inodes[i]) & mask));
        }
        for (std::size_t i = 0; i < count; ++i)
            if (insert(devices[i], inodes[i])) fresh(i);
    }

  private:
    struct Table {
        static constexpr std::uint64_t kFree = std::numeric_limits<std::uint64_t>::max();

        std::uint64_t device = 0;
        std::vector<std::uint64_t> slots;
        std::size_t used = 0;
        bool holdsFreeMarker = false; // the one inode number that is also the free mark

        static std::size_t hash(std::uint64_t inode) {
            inode ^= inode >> 33;
            inode *= 0xFF51AFD7ED558CCDULL;
            inode ^= inode >> 33;
            return static_cast<std::size_t>(inode);
        }

        bool insert(std::uint64_t inode) {
            if (inode == kFree) {
                const bool fresh = !holdsFreeMarker;
                holdsFreeMarker = true;
                return fresh;
            }
            // Linear probing stays short up to about 70% load.
            if ((used + 1) * 10 > slots.size() * 7) grow();
            return place(inode);
        }

        bool place(std::uint64_t inode) {
            const std::size_t mask = slots.size() - 1;
            for (std::size_t i = hash(inode) & mask;; i = (i + 1) & mask) {
                if (slots[i] == kFree) {
                    slots[i] = inode;
                    ++used;
                    return true;
                }
                if (slots[i] == inode) return false;
            }
        }

        void grow() {
            std::vector<std::uint64_t> old(slots.empty() ? 1024 : slots.size() * 2, kFree);
            old.swap(slots);
            used = 0;
            for (const std::uint64_t inode : old)
                if (inode != kFree) place(inode);
        }
    };

    Table& tableFor(std::uint64_t device) {
        if (!tables_.empty() && tables_[last_].device == device) return tables_[last_];
        for (std::size_t i = 0; i < tables_.size(); ++i) {
            if (tables_[i].device == device) {
                last_ = i;
                return tables_[i];
            }
        }
        tables_.emplace_back().device = device;
        last_ = tables_.size() - 1;
        return tables_[last_];
    }

    std::vector<Table> tables_;
    std::size_t last_ = 0;
};

} // namespace sorvane
