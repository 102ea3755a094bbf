/*
 * Creates a label that shows its text literally, in the given font and adaptive colour, painted
 * through its window-text role.
 */
#include "App/window/WindowLabels.h"

#include "App/theme/Woodland.h"

#include <QLabel>

namespace sorvane::WindowLabels {

QLabel* label(const QString& value, const QFont& font, const AdaptiveColor& color, QWidget* parent) {
    auto* shown = new QLabel(value, parent);
    // Plain text keeps a value that looks like markup from being rendered as rich text.
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(font);
    shown->setForegroundRole(QPalette::WindowText);
    Woodland::setColor(*shown, QPalette::WindowText, color);
    return shown;
}

} // namespace sorvane::WindowLabels
