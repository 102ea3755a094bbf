#include "App/window/StorageHeader.h"

#include "App/state/StorageModel.h"
#include "App/theme/TextStyle.h"
#include "App/theme/Woodland.h"
#include "App/window/ItemTotals.h"
#include "App/window/StorageBar.h"
#include "Core/base/Formatting.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace sorvane {

namespace {

QLabel* label(const QString& value, const QFont& font, const AdaptiveColor& color, QWidget* parent) {
    auto* shown = new QLabel(value, parent);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(font);
    Woodland::setColor(*shown, QPalette::WindowText, color);
    return shown;
}

} // namespace

StorageHeader::StorageHeader(StorageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    QFont headline = pointFont(29, QFont::DemiBold);
    headline.setLetterSpacing(QFont::AbsoluteSpacing, -0.7 * headline.pointSizeF() / 29);
    column->addWidget(label(QStringLiteral("More room. Less baggage."), headline, Woodland::ink, this));
    auto* subtitle =
        label(QStringLiteral(
                  "Builds, simulator data and temporary developer folders. Safety evidence stays visible."),
              textFont(TextStyle::callout), Woodland::muted, this);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    // The total and its count share a text baseline.
    auto* totals = new QGridLayout;
    totals->setHorizontalSpacing(12);
    total_ = label({}, pointFont(34, QFont::Medium), Woodland::ink, this);
    total_->setObjectName(QStringLiteral("total-size"));
    count_ = label({}, textFont(TextStyle::callout), Woodland::muted, this);
    count_->setObjectName(QStringLiteral("total-count"));
    totals->addWidget(total_, 0, 0, Qt::AlignBaseline);
    totals->addWidget(count_, 0, 1, Qt::AlignBaseline);
    totals->setColumnStretch(2, 1);
    column->addLayout(totals);

    bar_ = new StorageBar(this);
    bar_->setObjectName(QStringLiteral("storage-bar"));
    column->addWidget(bar_);

    connect(&model_, &StorageModel::itemsChanged, this, &StorageHeader::refresh);
    connect(&model_, &StorageModel::keptChanged, this, &StorageHeader::refresh);
    refresh();
}

void StorageHeader::refresh() {
    const ItemRefs visible = model_.visibleItems();
    total_->setText(QString::fromStdString(Formatting::byteCount(ItemTotals::bytes(visible))));
    count_->setText(QStringLiteral("estimated on disk · ") +
                    QString::fromStdString(
                        Formatting::counted(static_cast<std::int64_t>(visible.size()), "item", "items")));
    bar_->setItems(visible);
}

void StorageHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Woodland::selection.resolved(Woodland::scheme(palette()), 0.24));
}

} // namespace sorvane
