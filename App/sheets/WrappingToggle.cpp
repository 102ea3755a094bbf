/*
 * A check box with a word-wrapped label beside it; a left click on the label is passed on to the
 * box, so both parts work as one toggle.
 */
#include "App/sheets/WrappingToggle.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace sorvane {

WrappingToggle::WrappingToggle(const QString& title, QWidget* parent)
    : QWidget(parent), box_(new QCheckBox), title_(new QLabel(title)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    box_->setAccessibleName(title);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->installEventFilter(this);
    // AlignTop keeps the box level with the title's first line when the title wraps.
    row->addWidget(box_, 0, Qt::AlignTop);
    row->addWidget(title_, 1);
}

bool WrappingToggle::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release on the title counts, and only while the box is enabled; click()
    // then toggles the box as a real click would, and returning true keeps the label from handling
    // the event.
    if (watched == title_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && box_->isEnabled()) {
        box_->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace sorvane
