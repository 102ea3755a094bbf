#include "App/sheets/SheetScrollArea.h"

#include "App/theme/WoodlandPanel.h"

#include <QScrollBar>

#include <algorithm>

namespace sorvane {

SheetScrollArea::SheetScrollArea(int width, int maxHeight, QWidget* parent)
    : QScrollArea(parent), width_(width), maxHeight_(maxHeight) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFixedWidth(width);
    setMaximumHeight(maxHeight);
    viewport()->setAutoFillBackground(false);
    WoodlandPanel::scrollBar(*verticalScrollBar());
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
