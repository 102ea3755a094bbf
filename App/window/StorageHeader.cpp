/*
 * Builds the header column and keeps its figures current. The constructor lays out the headline,
 * the subtitle, a row with the total and its count, and the storage bar, then connects the model's
 * itemsChanged and keptChanged signals to refresh. refresh reads the visible items once and hands
 * the same list to the total, the count and the bar, so all three agree. paintEvent fills the
 * header's ground with a selection tint resolved for the palette's scheme.
 */
#include "App/window/StorageHeader.h"

#include "App/state/StorageModel.h"
#include "App/theme/TextStyle.h"
#include "App/theme/Woodland.h"
#include "App/window/Accessibility.h"
#include "App/window/ItemTotals.h"
#include "App/window/StorageBar.h"
#include "App/window/WindowLabels.h"
#include "Core/base/Formatting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace sorvane {

using WindowLabels::label;

StorageHeader::StorageHeader(StorageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    QFont headline = pointFont(29, QFont::DemiBold);
    // Scales -0.7 in proportion to the font's actual point size, so it is -0.7 when the size comes
    // out at 29 and twice that at 58.
    headline.setLetterSpacing(QFont::AbsoluteSpacing, -0.7 * headline.pointSizeF() / 29);
    column->addWidget(label(QStringLiteral("More room. Less baggage."), headline, Woodland::ink, this));
    auto* subtitle =
        label(QStringLiteral(
                  "Builds, simulator data and temporary developer folders. Safety evidence stays visible."),
              textFont(TextStyle::callout), Woodland::muted, this);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    // The total and its count share a text baseline. Qt's layouts cannot align
    // baselines, so both sit at the top and the smaller text is pushed down by
    // the difference of the two fonts' ascents.
    auto* totals = new QHBoxLayout;
    totals->setSpacing(12);
    total_ = label({}, pointFont(34, QFont::Medium), Woodland::ink, this);
    total_->setObjectName(QStringLiteral("total-size"));
    count_ = label({}, textFont(TextStyle::callout), Woodland::muted, this);
    count_->setObjectName(QStringLiteral("total-count"));
    for (QLabel* each : {total_, count_}) {
        each->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        totals->addWidget(each, 0, Qt::AlignTop);
    }
    // Runs after both labels have their fonts: with ascents of 32 and 13, the count gets a
    // 19-pixel top margin and its baseline meets the total's.
    count_->setContentsMargins(0, total_->fontMetrics().ascent() - count_->fontMetrics().ascent(), 0, 0);
    totals->addStretch(1);
    column->addLayout(totals);

    bar_ = new StorageBar(this);
    bar_->setObjectName(QStringLiteral("storage-bar"));
    // The total and the sidebar's counts already say what the bar draws.
    Accessibility::hide(*bar_);
    column->addWidget(bar_);

    connect(&model_, &StorageModel::itemsChanged, this, &StorageHeader::refresh);
    connect(&model_, &StorageModel::keptChanged, this, &StorageHeader::refresh);
    // Fills the labels and bar once before any model signal arrives.
    refresh();
}

void StorageHeader::refresh() {
    const ItemRefs visible = model_.visibleItems();
    // The bytes are summed over the same visible list used for the count and the bar.
    total_->setText(QString::fromStdString(Formatting::byteCount(ItemTotals::bytes(visible))));
    count_->setText(QStringLiteral("estimated on disk · ") +
                    QString::fromStdString(
                        Formatting::counted(static_cast<std::int64_t>(visible.size()), "item", "items")));
    // The bar repaints only when the per-kind totals actually change.
    bar_->setItems(visible);
}

void StorageHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The tint's colour follows the palette's light or dark scheme.
    painter.fillRect(rect(), Woodland::selection.resolved(Woodland::scheme(palette()), 0.24));
}

} // namespace sorvane
