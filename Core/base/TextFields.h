#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Fields of machine-written text (identifiers, Git keys, tool output, URLs) read
// the same way whatever the process locale says.
namespace sorvane::TextFields {

// Only the ASCII letters change case: device identifiers and Git keys are ASCII,
// and the process locale must not change how they compare.
std::string asciiUppercased(std::string_view text);
std::string asciiLowercased(std::string_view text);

// An optional sign followed by decimal digits, within the signed 64-bit range.
std::optional<std::int64_t> decimalInteger(std::string_view text);

// The value of a hexadecimal digit in either case; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace sorvane::TextFields
