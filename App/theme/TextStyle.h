#pragma once

#include <QFont>

namespace sorvane {

// The text styles the views name (body, caption, title 2…), scaled from the
// application font so that they follow the desktop's size: body is the
// application font itself.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    caption,
    caption2
};

// `style` at `weight`, from `base` (the application font when absent). Headline
// is body in semibold.
QFont textFont(TextStyle style, QFont::Weight weight = QFont::Normal);
QFont textFont(TextStyle style, QFont::Weight weight, const QFont& base);

// A font `points` large in the proportion of the application font to the
// designed body size of 13 points; for the few texts sized in points.
QFont pointFont(double points, QFont::Weight weight = QFont::Normal);

} // namespace sorvane
