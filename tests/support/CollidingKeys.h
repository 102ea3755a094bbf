#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Object keys for timing the JSON reader against hash flooding; shared by the
// tests and the JSON bench.
namespace sorvane::test {

// 16-byte keys of ASCII bytes that all reach one state of the standard library's
// string hash (libstdc++: MurmurHash2 over 64-bit words, seed 0xc70f6907), so all
// of them hash alike. Each word is mixed by an invertible step, so the second
// word can be worked back from the state the first leaves; about one try in 256
// gives a second word of ASCII bytes.
inline std::vector<std::string> keysCollidingUnderTheStandardHash(std::size_t count) {
    constexpr std::uint64_t mul = 0xc6a4a7935bd1e995;
    std::uint64_t inverse = mul; // Newton's iteration doubles the correct low bits
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - mul * inverse;
    const auto shiftMix = [](std::uint64_t v) { return v ^ (v >> 47); };
    const std::uint64_t start = 0xc70f6907 ^ (16 * mul);
    constexpr std::uint64_t meeting = 0x0123456789abcdef;
    constexpr std::uint64_t ascii = 0x7f7f7f7f7f7f7f7f;
    std::mt19937_64 random(27);
    std::vector<std::string> keys;
    keys.reserve(count);
    while (keys.size() < count) {
        const std::uint64_t first = random() & ascii;
        const std::uint64_t state = (start ^ (shiftMix(first * mul) * mul)) * mul;
        const std::uint64_t second = shiftMix((meeting ^ state) * inverse) * inverse;
        if ((second & ~ascii) != 0) continue;
        std::string key(16, '\0');
        std::memcpy(key.data(), &first, 8);
        std::memcpy(key.data() + 8, &second, 8);
        keys.push_back(std::move(key));
    }
    return keys;
}

// Random 16-byte keys of ASCII bytes, shaped like the colliding ones.
inline std::vector<std::string> ordinaryKeys(std::size_t count) {
    std::mt19937_64 random(27);
    std::vector<std::string> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string key(16, '\0');
        for (auto& byte : key)
            byte = static_cast<char>(random() & 0x7f);
        keys.push_back(std::move(key));
    }
    return keys;
}

// `"key":0,` for each key, control characters, quotes and backslashes escaped.
inline std::string jsonMembers(const std::vector<std::string>& keys) {
    std::string text;
    for (const auto& key : keys) {
        text += '"';
        for (const char byte : key) {
            if (byte < 0x20 || byte == '"' || byte == '\\') {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                text += escape;
            } else {
                text += byte;
            }
        }
        text += "\":0,";
    }
    return text;
}

} // namespace sorvane::test
