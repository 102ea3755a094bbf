/*
 * Computes SipHash-2-4 over a byte string and uses it as a per-process keyed hash for texts.
 * sipHash24 reads the input as 8-byte little-endian words and absorbs each into a SipState. It
 * then absorbs a last word holding the leftover bytes and the length, and finishes with four
 * rounds. KeyedHash draws its 128-bit key once, on its first call, through a function-local
 * static.
 */
#include "Core/base/KeyedHash.h"

#include "Core/base/RandomBytes.h"

#include <array>
#include <bit>
#include <cstring>

namespace sorvane {

namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13) ^ v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = std::rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = std::rotl(v1, 17) ^ v2;
        v2 = std::rotl(v2, 32);
    }

    // Two rounds per word is the "2" of 2-4.
    void absorb(std::uint64_t word) {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    }
};

// Host byte order does not matter here. Bytes {0x01, 0x02} give 0x0201, and a count of 0 gives 0.
std::uint64_t littleEndianWord(const unsigned char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i)
        word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
}

struct ProcessKey {
    std::uint64_t key0 = 0, key1 = 0;
    ProcessKey() {
        std::array<std::uint8_t, 16> bytes;
        fillRandomBytes(bytes);
        std::memcpy(&key0, bytes.data(), 8);
        std::memcpy(&key1, bytes.data() + 8, 8);
    }
};

} // namespace

std::uint64_t sipHash24(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) {
    SipState state{key0 ^ 0x736f6d6570736575, key1 ^ 0x646f72616e646f6d, key0 ^ 0x6c7967656e657261,
                   key1 ^ 0x7465646279746573};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // A 13-byte text gives whole = 8, so one full word and a 5-byte tail.
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8)
        state.absorb(littleEndianWord(data + at, 8));
    // The top byte carries the length modulo 256, so 13 puts 0x0D there. An empty text absorbs a
    // single word holding just its length, 0.
    state.absorb(littleEndianWord(data + whole, bytes.size() - whole) | std::uint64_t{bytes.size()} << 56);
    // The four rounds after this are the "4".
    state.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

std::size_t KeyedHash::operator()(std::string_view text) const noexcept {
    // The static is initialised once, thread-safely, so hashes agree within a run and differ
    // between runs.
    static const ProcessKey key;
    return static_cast<std::size_t>(sipHash24(key.key0, key.key1, text));
}

} // namespace sorvane
