/*
 * Paints a window surface into a cached pixmap, then blits only the exposed region. The static
 * paint() fills the surface colour and, when decorated, a diagonal gradient and a grid of leaf
 * sprigs laid out by sprigs(). cached() re-renders only when size, pixel ratio, scheme or
 * decoration change; any DisplaySettings change triggers a repaint that lets it check. An optional
 * WoodlandMotion paints over the cached background on each paintEvent, outside the cache.
 */
#include "App/theme/WoodlandBackground.h"

#include "App/theme/DisplaySettings.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandPanel.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

// Main is also the fallback for any unlisted value.
const AdaptiveColor& surfaceColor(WoodlandBackground::Surface surface) {
    switch (surface) {
    case WoodlandBackground::Surface::sidebar:
        return Woodland::sidebar;
    case WoodlandBackground::Surface::panel:
        return Woodland::panel;
    case WoodlandBackground::Surface::main:
        break;
    }
    return Woodland::main;
}

QPainterPath stemPath() {
    // The stem is one cubic from (0, 110) to (8, -92) in sprig coordinates, so rotation pivots
    // near its middle.
    QPainterPath path(QPointF(0, 110));
    path.cubicTo(QPointF(-20, 40), QPointF(25, -20), QPointF(8, -92));
    return path;
}

// Four leaves alternating right and left along the stem. The first is the
// drawn outline; the others are it moved down, the left ones mirrored about the
// stem and stretched to reach x = -75.
QPainterPath leavesPath() {
    QPainterPath path;
    const double starts[] = {-34, 9, 52, 95};
    for (int i = 0; i < 4; ++i) {
        // dy is zero for the first leaf, so it keeps the drawn outline; each later leaf is moved
        // 43 units further down.
        const double dy = starts[i] + 34;
        const bool left = i % 2 == 1;
        const auto at = [&](double x, double y) {
            // The mirror keeps x = 7 on the stem and sends the tip x = 75 to 7 − 68 × 82/68 = −75.
            return QPointF(left ? 7 - (x - 7) * (82.0 / 68.0) : x, y + dy);
        };
        path.moveTo(at(7, -34));
        path.cubicTo(at(9, -77), at(39, -107), at(75, -102));
        path.cubicTo(at(77, -53), at(40, -31), at(7, -34));
        path.closeSubpath();
    }
    return path;
}

} // namespace

WoodlandBackground::WoodlandBackground(Surface surface, const DisplaySettings& display, QWidget* parent)
    : QWidget(parent), surface_(surface), display_(display) {
    // The cached pixmap covers every pixel, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Any display change repaints the widget, and cached() then notices a change in decorated().
    connect(&display, &DisplaySettings::changed, this, qOverload<>(&QWidget::update));
}

WoodlandBackground::~WoodlandBackground() = default;

bool WoodlandBackground::decorated() const {
    return !display_.increasedContrast() && !display_.reducedTransparency();
}

WoodlandMotion& WoodlandBackground::addMotion(WoodlandMotion::Clock now) {
    // This replaces any earlier motion, destroying it.
    motion_ = std::make_unique<WoodlandMotion>(*this, display_, std::move(now));
    return *motion_;
}

std::vector<WoodlandBackground::Sprig> WoodlandBackground::sprigs(Surface surface, QSizeF size,
                                                                  ColorScheme scheme) {
    const double spacing = surface == Surface::sidebar ? 190 : 240;
    const double base = scheme == ColorScheme::dark ? 0.026 : 0.028;
    // Clamped to at least 1, so the main surface's fade never divides by zero.
    const double width = std::max(size.width(), 1.0);
    const double height = std::max(size.height(), 1.0);
    // The loops run to rows and columns inclusive. For example, a main surface 500 high has
    // floor(500/240) = 2, giving three rows at y = 100, 340 and 580, the last lying past the
    // bottom.
    const int rows = static_cast<int>(std::floor(std::max(size.height(), 0.0) / spacing));
    const int columns = static_cast<int>(std::floor(std::max(size.width(), 0.0) / spacing));
    std::vector<Sprig> result;
    result.reserve(static_cast<std::size_t>((rows + 1) * (columns + 1)));
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            Sprig sprig;
            sprig.row = r;
            sprig.column = c;
            sprig.at = QPointF(c * spacing + 105, r * spacing + 100);
            // The angle cycles through five steps from −0.7 to 0.58 radians; for c = 1 and r = 1
            // it is 4 × 0.32 − 0.7 = 0.58.
            sprig.angle = ((c + 3 * r) % 5) * 0.32 - 0.7;
            double factor = 0.18;
            if (surface == Surface::sidebar) {
                factor = 0.32;
            } else if (surface == Surface::main) {
                // Fades towards the leading edge and the top.
                const double reach =
                    std::min(std::max(sprig.at.x() / width, sprig.at.y() / height * 0.8), 1.0);
                factor = reach * reach * reach;
            }
            sprig.opacity = factor * base;
            result.push_back(sprig);
        }
    }
    return result;
}

void WoodlandBackground::paint(QPainter& painter, QSize size, Surface surface, ColorScheme scheme,
                               bool decorated) {
    const QRectF area(QPointF(0, 0), QSizeF(size));
    painter.fillRect(area, surfaceColor(surface).resolved(scheme));
    // Undecorated surfaces are a flat fill only.
    if (!decorated) return;

    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, Woodland::selection.resolved(scheme, 0.2));
    // Clear in the middle, reached from each side's own colour so the blend
    // never passes through black.
    gradient.setColorAt(0.5, Woodland::selection.resolved(scheme, 0));
    // The stop sits just past 0.5 so that the two halves meet without overlapping.
    gradient.setColorAt(0.5000001, Woodland::art.resolved(scheme, 0));
    gradient.setColorAt(1, Woodland::art.resolved(scheme, 0.04));
    painter.fillRect(area, gradient);

    // Built once and shared by every instance and surface.
    static const QPainterPath stem = stemPath();
    static const QPainterPath leaves = leavesPath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& sprig : sprigs(surface, area.size(), scheme)) {
        painter.save();
        painter.translate(sprig.at);
        painter.rotate(qRadiansToDegrees(sprig.angle));
        // The stem is drawn at 1.5 times and the leaf outline at 0.8 times the sprig's fill
        // opacity.
        painter.strokePath(stem, QPen(Woodland::art.resolved(scheme, 1.5 * sprig.opacity), 0.8));
        painter.fillPath(leaves, Woodland::art.resolved(scheme, sprig.opacity));
        painter.strokePath(leaves, QPen(Woodland::art.resolved(scheme, 0.8 * sprig.opacity), 0.6));
        painter.restore();
    }
    painter.restore();
}

const QPixmap& WoodlandBackground::cached() {
    // The scheme comes from the widget's own palette, so a palette change alone forces a
    // re-render.
    const CacheKey key{size(), devicePixelRatioF(), Woodland::scheme(palette()), decorated()};
    if (cache_.isNull() || !(key == cacheKey_)) {
        QPixmap pixmap(size() * key.ratio);
        pixmap.setDevicePixelRatio(key.ratio);
        QPainter painter(&pixmap);
        paint(painter, size(), surface_, key.scheme, key.decorated);
        // The painter must end before the pixmap is moved into the cache.
        painter.end();
        cache_ = std::move(pixmap);
        cacheKey_ = key;
    }
    return cache_;
}

// Polished when first shown, after the surface's widgets were built; the
// desktop style's handle is all but the colour of the groove on these surfaces.
bool WoodlandBackground::event(QEvent* event) {
    // Scroll bar styling is applied on Polish, before the first show; it is left to WoodlandPanel.
    if (event->type() == QEvent::Polish) WoodlandPanel::scrollBars(*this);
    return QWidget::event(event);
}

void WoodlandBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPixmap& background = cached();
    // Each exposed rect is copied from the same place in the pixmap, scaled into device pixels.
    for (const QRect& rect : event->region())
        painter.drawPixmap(rect, background,
                           QRectF(QPointF(rect.topLeft()) * background.devicePixelRatio(),
                                  QSizeF(rect.size()) * background.devicePixelRatio()));
    // Motion is painted after the background but before the child widgets, which draw afterwards;
    // it is never cached, so animation does not invalidate the pixmap.
    if (motion_) motion_->paint(painter);
}

} // namespace sorvane
