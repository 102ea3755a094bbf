#include "App/sheets/ElidedLabel.h"

#include "Core/base/UnicodeText.h"

#include <QPainter>

namespace sorvane {

ElidedLabel::ElidedLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

QString ElidedLabel::shownText() const {
    // Right-to-left names are put in their order after the cut, which would
    // otherwise split an isolate and join two names' ends in one direction.
    const QByteArray elided = fontMetrics().elidedText(text_, Qt::ElideMiddle, width()).toUtf8();
    return QString::fromStdString(UnicodeText::namesInOrder(
        std::string_view(elided.constData(), static_cast<std::size_t>(elided.size()))));
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace sorvane
