/*
 * Builds fonts for named text styles by scaling the base font's point size by the style's ratio to
 * a 13-point designed body, so every style follows the desktop font size.
 */
#include "App/theme/TextStyle.h"

#include <QApplication>

namespace sorvane {

namespace {

// The designed sizes are for a 13-point body.
constexpr double designedBody = 13.0;

// For example, with a 10-point base, title becomes 10 × 22/13 ≈ 16.9 points and caption 10 ×
// 10.5/13 ≈ 8.1 points.
double scale(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle:
        return 26.0 / designedBody;
    case TextStyle::title:
        return 22.0 / designedBody;
    case TextStyle::title2:
        return 17.0 / designedBody;
    case TextStyle::title3:
        return 15.0 / designedBody;
    case TextStyle::headline:
    case TextStyle::body:
        return 1.0;
    case TextStyle::callout:
        return 12.0 / designedBody;
    case TextStyle::subheadline:
        return 11.0 / designedBody;
    case TextStyle::caption:
        return 10.5 / designedBody;
    case TextStyle::caption2:
        break;
    }
    // caption2, and any value outside the enum, lands here at 10/13.
    return 10.0 / designedBody;
}

double basePoints(const QFont& base) {
    // A font sized in pixels reports a point size of -1, so 10 points is used instead.
    return base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
}

} // namespace

QFont textFont(TextStyle style, QFont::Weight weight, const QFont& base) {
    QFont font = base;
    font.setPointSizeF(basePoints(base) * scale(style));
    // Headline differs from body only in weight: Normal becomes DemiBold, and any other requested
    // weight is kept.
    font.setWeight(style == TextStyle::headline && weight == QFont::Normal ? QFont::DemiBold : weight);
    return font;
}

QFont textFont(TextStyle style, QFont::Weight weight) {
    return textFont(style, weight, QApplication::font());
}

QFont pointFont(double points, QFont::Weight weight) {
    QFont font = QApplication::font();
    // With an application font of 10 points, pointFont(13) gives 10 points and pointFont(26) gives
    // 20.
    font.setPointSizeF(basePoints(font) * points / designedBody);
    font.setWeight(weight);
    return font;
}

} // namespace sorvane
