/*
 * Lays out and paints the proportional storage bar. layout gives each kind with a positive total a
 * share of the width the gaps leave. setItems recomputes the per-kind totals and repaints only
 * when they change. paintEvent draws the grey track and then one rounded capsule for each segment
 * that layout returns.
 */
#include "App/window/StorageBar.h"

#include "App/theme/Woodland.h"
#include "Core/base/EnumStrings.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstddef>

namespace sorvane {

std::vector<StorageBar::Segment> StorageBar::layout(const ItemTotals::KindTotals& totals, double width) {
    // Summed in double: totals near the 64-bit limit must still share one bar.
    double denominator = 0;
    int positive = 0;
    for (std::int64_t total : totals) {
        // The first pass counts positive kinds, so the gaps are known before any width is shared.
        if (total <= 0) continue;
        denominator += static_cast<double>(total);
        ++positive;
    }
    std::vector<Segment> segments;
    // All totals zero or negative: an empty list, and only the track is painted.
    if (positive == 0) return segments;
    // Width 200 with three positive kinds leaves 200 - 2·3 = 194; the clamp keeps a very narrow
    // bar from giving negative widths.
    const double usable = std::max(0.0, width - spacing * (positive - 1));
    double x = 0;
    for (StorageKind kind : allCases<StorageKind>()) {
        const std::int64_t total = totals[static_cast<std::size_t>(kind)];
        if (total <= 0) continue;
        // Totals 100 and 300 in width 200: one gap leaves 197, so the shares are 49.25 and 147.75,
        // at x 0 and 52.25.
        const double share = static_cast<double>(total) * usable / denominator;
        segments.push_back({kind, x, share});
        x += share + spacing;
    }
    return segments;
}

StorageBar::StorageBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicks and hovers pass through to whatever lies under the bar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void StorageBar::setItems(const ItemTotals::Items& items) {
    const ItemTotals::KindTotals totals = ItemTotals::byKind(items);
    // Equal totals mean the same picture, so no repaint is queued.
    if (totals == totals_) return;
    totals_ = totals;
    update();
}

QSize StorageBar::sizeHint() const {
    return {200, height};
}

void StorageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const ColorScheme scheme = Woodland::scheme(palette());
    const double radius = height / 2.0;

    // The platform's fourth-level fill: a faint grey that reads on both appearances.
    painter.setBrush(scheme == ColorScheme::dark ? QColor(118, 118, 128, 46) : QColor(116, 116, 128, 20));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);

    // Recomputed at the current width on every paint, so resizing needs no extra bookkeeping.
    for (const Segment& segment : layout(totals_, width())) {
        painter.setBrush(Woodland::category(segment.kind).resolved(scheme, 0.75));
        painter.drawRoundedRect(QRectF(segment.x, 0, segment.width, height), radius, radius);
    }
}

} // namespace sorvane
