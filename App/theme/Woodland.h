#pragma once

#include "App/theme/MakerPalette.h"
#include "Core/model/StorageKind.h"

#include <QPalette>

class QWidget;

namespace sorvane {

class DisplaySettings;

// The theme's colours under the names the views use. Each alias is the palette's
// own object, not a copy.
namespace Woodland {
inline constexpr const AdaptiveColor& main = MakerPalette::canvas;
inline constexpr const AdaptiveColor& sidebar = MakerPalette::sidebar;
inline constexpr const AdaptiveColor& panel = MakerPalette::paper;
inline constexpr const AdaptiveColor& row = MakerPalette::row;
inline constexpr const AdaptiveColor& selection = MakerPalette::selection;
inline constexpr const AdaptiveColor& ink = MakerPalette::ink;
inline constexpr const AdaptiveColor& muted = MakerPalette::muted;
inline constexpr const AdaptiveColor& accent = MakerPalette::accent;
inline constexpr const AdaptiveColor& actionFill = MakerPalette::action;
inline constexpr const AdaptiveColor& rule = MakerPalette::rule;
inline constexpr const AdaptiveColor& art = MakerPalette::leaf;
inline constexpr const AdaptiveColor& warning = MakerPalette::warning;

// The colour of a storage kind: its own pair for the first four kinds, the
// accent for workspaces and the warning colour for review.
AdaptiveColor category(StorageKind kind);

// The application palette of one appearance: surfaces, text, selection and tint
// from the colours above. Styles and fonts are left to the desktop.
QPalette palette(ColorScheme scheme);

// The appearance a palette draws: dark when its window colour is dark. Widgets
// resolve their colours against their own palette, so a switch of the
// application palette reaches every painted surface.
ColorScheme scheme(const QPalette& palette);

// Gives `role` of `widget`'s palette the colour `color` and keeps it resolved
// for the application's appearance from then on.
void setColor(QWidget& widget, QPalette::ColorRole role, const AdaptiveColor& color);

// Puts the palette of `display`'s appearance on the application now and on
// every change of appearance.
void follow(DisplaySettings& display);
} // namespace Woodland

} // namespace sorvane
