#include "App/theme/WoodlandPanel.h"

#include "App/theme/Woodland.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QWidget>

#include <algorithm>

namespace sorvane::WoodlandPanel {

namespace {

// The desktop's style draws a scroll bar's handle in the button colour, which
// on the light panel is all but white: the only sign that a sheet holds more
// below would go unseen. This one leaves groove and arrows to that style.
class PanelScrollBarStyle final : public QProxyStyle {
  public:
    PanelScrollBarStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QStyleOptionSlider rest = *bar;
        rest.subControls &= ~SC_ScrollBarSlider;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
        if (!(bar->subControls & SC_ScrollBarSlider)) return;
        QRectF handle = subControlRect(control, bar, SC_ScrollBarSlider, widget);
        if (handle.isEmpty()) return;
        handle =
            bar->orientation == Qt::Vertical ? handle.adjusted(3, 1, -3, -1) : handle.adjusted(1, 3, -1, -3);
        const double radius = std::min(handle.width(), handle.height()) / 2;
        const bool held =
            (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
        const double opacity = !(bar->state & State_Enabled) ? 0.25 : held ? 0.8 : 0.55;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Woodland::muted.resolved(Woodland::scheme(bar->palette), opacity));
        painter->drawRoundedRect(handle, radius, radius);
        painter->restore();
    }
};

} // namespace

void apply(QWidget& sheet) {
    for (auto role : {QPalette::WindowText, QPalette::Text})
        Woodland::setColor(sheet, role, Woodland::ink);
    for (auto role : {QPalette::Highlight, QPalette::Link})
        Woodland::setColor(sheet, role, Woodland::accent);
    Woodland::setColor(sheet, QPalette::Window, Woodland::panel);
    // The panel colour reaches every edge, margins included.
    sheet.setAutoFillBackground(true);
}

void scrollBar(QScrollBar& bar) {
    // One for the application's life: a widget does not own its style.
    static PanelScrollBarStyle* const style = [] {
        auto* made = new PanelScrollBarStyle;
        made->setParent(qApp);
        return made;
    }();
    if (bar.style() != style) bar.setStyle(style);
}

void scrollBars(QWidget& root) {
    for (QScrollBar* bar : root.findChildren<QScrollBar*>())
        scrollBar(*bar);
}

} // namespace sorvane::WoodlandPanel
