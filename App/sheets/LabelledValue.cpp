/*
 * Lays out a form row: a plain-text title, a stretch, then a right-aligned value the mouse can
 * select; setValue replaces only the value's text.
 */
#include "App/sheets/LabelledValue.h"

#include <QHBoxLayout>
#include <QLabel>

namespace sorvane {

LabelledValue::LabelledValue(const QString& title, const QString& value, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title)), value_(new QLabel(value)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    title_->setTextFormat(Qt::PlainText);
    value_->setTextFormat(Qt::PlainText);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(title_);
    layout->addStretch(1);
    layout->addWidget(value_);
}

QString LabelledValue::title() const {
    return title_->text();
}

QString LabelledValue::value() const {
    return value_->text();
}

void LabelledValue::setValue(const QString& value) {
    value_->setText(value);
}

} // namespace sorvane
