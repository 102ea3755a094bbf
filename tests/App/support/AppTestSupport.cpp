#include "support/AppTestSupport.h"

#include "App/theme/Woodland.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QStyleFactory>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace sorvane::test {

void prepareApplication() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    QApplication::setFont(font);
    QApplication::setPalette(Woodland::palette(ColorScheme::light));
}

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

bool showsText(const QWidget& window, const QString& text) {
    for (const auto* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window) && label->text() == text) return true;
    return false;
}

QImage shownPixels(QWidget& widget) {
    QWidget* window = widget.window();
    const QImage whole = window->screen()->grabWindow(window->winId()).toImage();
    const QPoint at = widget.mapTo(window, QPoint(0, 0));
    return whole.copy(QRect(at * whole.devicePixelRatio(), widget.size() * whole.devicePixelRatio()));
}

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

void FakeClock::advance(double seconds) {
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    monotonic_ += step;
    wall_ += std::chrono::duration_cast<Date::duration>(step);
}

} // namespace sorvane::test
