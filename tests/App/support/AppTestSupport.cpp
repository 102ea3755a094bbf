/*
 * Helpers shared by the app's widget tests: fixed application styling so rendering matches from
 * run to run, readable failure messages for lookups of missing named children, checks on what a
 * window shows, pixel searches that find drawn text in a screen grab, a colour contrast ratio and
 * a fake clock. The pixel helpers are used together: shownPixels crops a widget's area from a grab
 * of its window, and inkLeft or inkColumns then measure where the ink sits in that image.
 * FakeClock keeps a monotonic time and a wall time that advance by the same step.
 */
#include "support/AppTestSupport.h"

#include "App/theme/Woodland.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QStyleFactory>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sorvane::test {

// Meant to run before widgets are built, so that sizes, fonts and colours do not depend on the
// desktop the tests run on.
void prepareApplication() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    QApplication::setFont(font);
    QApplication::setPalette(Woodland::palette(ColorScheme::light));
}

// Three cases: no window at all; a child with the id that has the wrong class; or no such child,
// in which case the names that do exist are listed sorted and without duplicates. Qt's internal
// qt_ names are left out of that list.
QString describeMiss(const QObject* window, const QString& id, const char* type) {
    if (!window) return QStringLiteral("no window to find \"%1\" in").arg(id);
    const QString where = window->objectName().isEmpty()
                              ? QString::fromLatin1(window->metaObject()->className())
                              : QStringLiteral("\"%1\"").arg(window->objectName());
    if (const QObject* other = window->findChild<QObject*>(id))
        return QStringLiteral("\"%1\" under %2 is a %3, not a %4")
            .arg(id, where, QString::fromLatin1(other->metaObject()->className()), QString::fromLatin1(type));
    QStringList present;
    for (const QObject* child : window->findChildren<QObject*>())
        if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_")))
            present << child->objectName();
    present.sort();
    present.removeDuplicates();
    return QStringLiteral("no %1 \"%2\" under %3; named there: %4")
        .arg(QString::fromLatin1(type), id, where,
             present.isEmpty() ? QStringLiteral("nothing") : present.join(QStringLiteral(", ")));
}

// isVisibleTo ignores labels that are hidden or sit under a hidden parent; the text must match
// exactly.
bool showsText(const QWidget& window, const QString& text) {
    for (const auto* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window) && label->text() == text) return true;
    return false;
}

QImage shownPixels(QWidget& widget) {
    QWidget* window = widget.window();
    const QImage whole = window->screen()->grabWindow(window->winId()).toImage();
    const QPoint at = widget.mapTo(window, QPoint(0, 0));
    // The grab is in device pixels, so both the offset and the size are scaled by the ratio before
    // cropping.
    return whole.copy(QRect(at * whole.devicePixelRatio(), widget.size() * whole.devicePixelRatio()));
}

std::optional<int> inkLeft(const QImage& image, const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    const int margin = 8;
    QImage drawn(metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + 2 * margin,
                 QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(margin, margin + metrics.ascent()), text);
    }
    // Only the box around the ink is compared.
    QRect box;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qGray(drawn.pixel(x, y)) < 224) box |= QRect(x, y, 1, 1);
    if (box.isEmpty() || box.width() > image.width() || box.height() > image.height()) return std::nullopt;
    const QImage shape = drawn.copy(box);
    const QImage grey = image.convertToFormat(QImage::Format_RGB32);
    const int w = shape.width(), h = shape.height(), n = w * h;
    std::vector<double> t(static_cast<std::size_t>(n));
    double mean = 0;
    for (int i = 0; i < n; ++i)
        mean += t[static_cast<std::size_t>(i)] = qGray(shape.pixel(i % w, i / w));
    mean /= n;
    double spread = 0;
    for (auto& value : t) {
        value -= mean;
        spread += value * value;
    }
    double best = 0.8;
    std::optional<int> found;
    for (int top = 0; top + h <= grey.height(); ++top)
        for (int left = 0; left + w <= grey.width(); ++left) {
            double sum = 0, squares = 0, product = 0;
            for (int y = 0; y < h; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(grey.constScanLine(top + y)) + left;
                for (int x = 0; x < w; ++x) {
                    const double value = qGray(line[x]);
                    sum += value;
                    squares += value * value;
                    // The template values already have their mean subtracted, so this sum equals
                    // the covariance term without also centring the window's values.
                    product += value * t[static_cast<std::size_t>(y * w + x)];
                }
            }
            // This is n times the window's variance, matching spread, which is n times the
            // template's. A flat window gives 0 and is skipped to avoid dividing by zero.
            const double variance = squares - sum * sum / n;
            if (variance <= 0) continue;
            const double correlation = product / std::sqrt(variance * spread);
            if (correlation > best) {
                best = correlation;
                found = left;
            }
        }
    return found;
}

// The most frequent colour is taken as the paper, with ties going to whichever QHash yields first.
// The first and last columns holding a pixel whose grey differs from the paper's by more than 64
// are returned, or {-1, -1} when there is none.
std::pair<int, int> inkColumns(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            ++counts[pixels.pixel(x, y)];
    QRgb paper = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            paper = it.key();
        }
    std::pair<int, int> columns{-1, -1};
    for (int x = 0; x < pixels.width(); ++x)
        for (int y = 0; y < pixels.height(); ++y)
            if (std::abs(qGray(pixels.pixel(x, y)) - qGray(paper)) > 64) {
                if (columns.first < 0) columns.first = x;
                columns.second = x;
                break;
            }
    return columns;
}

// Computes the relative-luminance contrast ratio with sRGB linearisation. The order of the two
// colours does not matter, and the result runs from 1 up to 21; black against white gives (1 +
// 0.05) / (0 + 0.05) = 21.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// Fractional seconds are cast to the steady clock's tick, and that same step is added to the wall
// clock, so both times always move together.
void FakeClock::advance(double seconds) {
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    monotonic_ += step;
    wall_ += std::chrono::duration_cast<Date::duration>(step);
}

} // namespace sorvane::test
