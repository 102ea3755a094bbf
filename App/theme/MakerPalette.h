#pragma once

#include <QColor>

#include <cstdint>

namespace sorvane {

// The appearance a colour is drawn for. Contrast changes no colour: a
// high-contrast dark desktop draws the dark values.
enum class ColorScheme { light, dark };

// One colour with a light and a dark value, each 0xRRGGBB in sRGB, opaque.
struct AdaptiveColor {
    std::uint32_t light;
    std::uint32_t dark;

    QColor resolved(ColorScheme scheme) const;
    // The resolved colour with alpha `opacity` (0 to 1), for the Parts that ask for one.
    QColor resolved(ColorScheme scheme, double opacity) const;

    bool operator==(const AdaptiveColor&) const = default;
};

// The twelve base colours. Constant values: shared by every reader on any thread,
// with nothing to initialise.
namespace MakerPalette {
inline constexpr AdaptiveColor canvas{0xEDF2E5, 0x172D25};
inline constexpr AdaptiveColor sidebar{0xDCE5D2, 0x10221B};
inline constexpr AdaptiveColor paper{0xF7F6F0, 0x25312B};
inline constexpr AdaptiveColor row{0xF8FAF2, 0x284336};
inline constexpr AdaptiveColor selection{0xC5D6B8, 0x34513D};
inline constexpr AdaptiveColor ink{0x213A2B, 0xEEF3E1};
inline constexpr AdaptiveColor muted{0x54674F, 0xB7C9B5};
inline constexpr AdaptiveColor rule{0xD1D6CA, 0x435148};
inline constexpr AdaptiveColor accent{0x386545, 0xB5D39B};
inline constexpr AdaptiveColor action{0x386545, 0x476C4E};
inline constexpr AdaptiveColor leaf{0x57794F, 0xB5D39B};
inline constexpr AdaptiveColor warning{0x795D2D, 0xE1C58D};
} // namespace MakerPalette

} // namespace sorvane
