#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace sorvane {

// Every persisted enumeration specialises EnumNames with its raw strings in
// declaration order; its enumerators are 0..N-1 in that same order.
template <class E> struct EnumNames;

template <class E> constexpr std::string_view rawValue(E value) {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

template <class E> constexpr std::optional<E> fromRaw(std::string_view text) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return static_cast<E>(i);
    return std::nullopt;
}

template <class E> constexpr auto allCases() {
    constexpr std::size_t count = EnumNames<E>::names.size();
    std::array<E, count> cases{};
    for (std::size_t i = 0; i < count; ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

} // namespace sorvane
