#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sorvane {

// SipHash-2-4: without the key, nobody can choose texts that collide, which a
// fixed-seed hash (the standard library's) lets any file do to a hash index.
std::uint64_t sipHash24(std::uint64_t key0, std::uint64_t key1, std::string_view bytes);

// SipHash-2-4 under a key drawn from the kernel once per process: the hash for
// indexes over texts a file holds.
struct KeyedHash {
    std::size_t operator()(std::string_view text) const noexcept;
};

} // namespace sorvane
