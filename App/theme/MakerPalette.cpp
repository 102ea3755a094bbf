/*
 * Resolves an AdaptiveColor to a QColor: the dark scheme takes the dark value, any other the light
 * one, and the opacity overload clamps alpha to 0 to 1.
 */
#include "App/theme/MakerPalette.h"

#include <algorithm>

namespace sorvane {

QColor AdaptiveColor::resolved(ColorScheme scheme) const {
    return QColor::fromRgb(scheme == ColorScheme::dark ? dark : light);
}

QColor AdaptiveColor::resolved(ColorScheme scheme, double opacity) const {
    QColor color = resolved(scheme);
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

} // namespace sorvane
