/*
 * Converts 16-byte identifiers to and from the 36-character hyphenated text form, and makes random
 * version-4 ones.
 */
#include "Core/base/Uuid.h"

#include "Core/base/RandomBytes.h"
#include "Core/base/TextFields.h"

namespace sorvane {

namespace {

bool isHyphenPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = TextFields::hexDigitValue(text[i]);
        // Every pair starts at the front of a group of even length, so i + 1 stays within the 36
        // characters; "3f" gives 3 << 4 | 15 = 0x3F.
        const int low = TextFields::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0 || isHyphenPosition(i + 1)) return std::nullopt;
        // The 32 digits fill exactly the 16 bytes.
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return uuid;
}

Uuid Uuid::random() {
    Uuid uuid;
    fillRandomBytes(uuid.bytes);
    // The high nibble of byte 6 becomes 4, so the 13th hex digit always reads '4'.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become 10, so the 17th digit is 8, 9, A or B.
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::string Uuid::string() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, which is
        // the layout parse expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace sorvane
