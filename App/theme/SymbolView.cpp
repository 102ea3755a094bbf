/*
 * Paints one symbol at a fixed square size through SymbolIcons::paint. The tint is resolved
 * against the widget's own palette on each paint.
 */
#include "App/theme/SymbolView.h"

#include "App/theme/SymbolIcons.h"
#include "App/theme/Woodland.h"

#include <QPainter>

namespace sorvane {

SymbolView::SymbolView(std::string_view name, const AdaptiveColor& tint, int side, QWidget* parent)
    : QWidget(parent), name_(name), tint_(tint), side_(side) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolView::setSymbol(std::string_view name, const AdaptiveColor& tint) {
    name_ = std::string(name);
    tint_ = tint;
    // Only a repaint is needed, since the size stays fixed at side_.
    update();
}

QSize SymbolView::sizeHint() const {
    return {side_, side_};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto scheme = Woodland::scheme(palette());
    // A disabled view draws at 0.45 opacity. An unknown name paints nothing over the translucent
    // background.
    SymbolIcons::paint(painter, rect(), name_, tint_.resolved(scheme, isEnabled() ? 1.0 : 0.45));
}

} // namespace sorvane
