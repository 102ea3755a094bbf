#pragma once

#include <cstdint>
#include <limits>

// Byte and tick sums held at the ends of the range instead of wrapping around: two
// sparse files of the largest possible size must not add up to a negative size.
// Inline: the walks add once per file.
namespace sorvane::Saturating {

inline std::int64_t sum(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result))
        return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return result;
}

inline void add(std::int64_t& total, std::int64_t amount) {
    total = sum(total, amount);
}

inline std::int64_t product(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                                  : std::numeric_limits<std::int64_t>::max();
    return result;
}

} // namespace sorvane::Saturating
