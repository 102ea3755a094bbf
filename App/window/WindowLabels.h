#pragma once

#include "App/theme/MakerPalette.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace sorvane::WindowLabels {

// Plain text in `font`, drawn in `color` in either appearance. It paints with
// its window text colour wherever it sits: a label inside a list's viewport
// would otherwise take the list's text colour and never show `color`.
QLabel* label(const QString& value, const QFont& font, const AdaptiveColor& color, QWidget* parent);

} // namespace sorvane::WindowLabels
