#include "App/theme/WoodlandButtons.h"

#include "App/theme/Woodland.h"

#include <QAbstractButton>
#include <QComboBox>

namespace sorvane::WoodlandButtons {

void prominent(QAbstractButton& button) {
    Woodland::setColor(button, QPalette::Button, Woodland::actionFill);
    Woodland::setColor(button, QPalette::ButtonText, onAction);
}

void tinted(QAbstractButton& button, const AdaptiveColor& tint) {
    Woodland::setColor(button, QPalette::ButtonText, tint);
}

void tinted(QComboBox& picker, const AdaptiveColor& tint) {
    Woodland::setColor(picker, QPalette::ButtonText, tint);
    Woodland::setColor(picker, QPalette::Text, tint);
}

} // namespace sorvane::WoodlandButtons
