#pragma once

#include <cstdint>
#include <span>

namespace sorvane {

// Fills `bytes` from the kernel's random source; should that be missing, from
// the standard library's, never leaving them zero.
void fillRandomBytes(std::span<std::uint8_t> bytes);

} // namespace sorvane
