#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // 36 characters, hyphens at 8, 13, 18 and 23; hexadecimal digits in either case.
    static std::optional<Uuid> parse(std::string_view text);
    // A version-4 identifier from the kernel's random source.
    static Uuid random();

    // Upper-case hyphenated form, as persisted.
    std::string string() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

} // namespace sorvane
