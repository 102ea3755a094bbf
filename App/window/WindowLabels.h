#pragma once

#include "App/theme/MakerPalette.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace sorvane::WindowLabels {

// Plain text in `font`, drawn in `color` in either appearance.
QLabel* label(const QString& value, const QFont& font, const AdaptiveColor& color, QWidget* parent);

} // namespace sorvane::WindowLabels
