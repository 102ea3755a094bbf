/*
 * Case mapping and decimal parsing that look only at ASCII bytes, so the locale cannot change
 * them.
 */
#include "Core/base/TextFields.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace sorvane::TextFields {

std::string asciiUppercased(std::string_view text) {
    std::string upper(text);
    // Bytes of 0x80 and above stay unchanged, so UTF-8 letters pass through.
    for (auto& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // This rejects the empty text, a lone sign, spaces and a second sign. Leading zeros are
    // accepted.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed as its magnitude first so that the most negative value still fits.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // from_chars reports out of range above 2^64 - 1.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > largest + 1) return std::nullopt;
        // "-9223372036854775808" has magnitude largest + 1. That gives the minimum, which negating
        // an int64 cannot produce. "-0" gives 0.
        return magnitude == largest + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude);
    }
    // "9223372036854775808" is one past the maximum and is rejected.
    if (magnitude > largest) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

} // namespace sorvane::TextFields
