#pragma once

#include "App/theme/MakerPalette.h"

class QAbstractButton;
class QComboBox;

namespace sorvane::WoodlandButtons {

// The text on a filled action button, in both appearances.
inline constexpr AdaptiveColor onAction{0xFFFFFF, 0xFFFFFF};

// A bordered prominent button: filled with `Woodland.actionFill`, white text.
void prominent(QAbstractButton& button);

// A bordered button or picker whose text takes `tint`.
void tinted(QAbstractButton& button, const AdaptiveColor& tint);
void tinted(QComboBox& picker, const AdaptiveColor& tint);

} // namespace sorvane::WoodlandButtons
