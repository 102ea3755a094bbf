#include "App/sheets/SheetScrollArea.h"

#include "App/theme/WoodlandPanel.h"

#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>

namespace sorvane {

SheetScrollArea::SheetScrollArea(int width, int maxHeight, QWidget* parent)
    : QScrollArea(parent), width_(width), maxHeight_(maxHeight) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(width);
    setMaximumHeight(maxHeight);
    viewport()->setAutoFillBackground(false);
    WoodlandPanel::scrollBar(*verticalScrollBar());
}

void SheetScrollArea::scrollFrom(QWidget& sheet) {
    sheet_ = &sheet;
    sheet.installEventFilter(this);
}

// A key reaches the sheet when the focused control and everything between it
// and the sheet let it pass; keys pressed inside this area never come here,
// as the area took them on their way.
bool SheetScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched != sheet_ || event->type() != QEvent::KeyPress)
        return QScrollArea::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    QScrollBar* bar = verticalScrollBar();
    switch (key->key()) {
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        return true;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return true;
    default:
        return false;
    }
}

// The content's height at the full width; when it is taller than the area, the
// scroll bar takes some of that width and the content wraps a little longer.
QSize SheetScrollArea::sizeHint() const {
    const QWidget* content = widget();
    int height = 0;
    if (content)
        height =
            content->hasHeightForWidth() ? content->heightForWidth(width_) : content->sizeHint().height();
    return {width_, std::min(maxHeight_, height)};
}

QSize SheetScrollArea::minimumSizeHint() const {
    return sizeHint();
}

} // namespace sorvane
