/*
 * Turns symbol names into tinted raster icons. icon() wraps a name and an AdaptiveColor in a
 * SymbolIconEngine, which resolves the colour against the application palette at each request and
 * asks pixmap() for an image. pixmap() works out the device-pixel size and looks in QPixmapCache.
 * On a miss, tinted() renders the parsed SVG from renderer(), a function-local map of parsed
 * drawings filled on first use, and fills its coverage with the tint. An unknown name, or a
 * drawing that fails to parse, gives a transparent image of the requested size.
 */
#include "App/theme/SymbolIcons.h"

#include "App/state/Resources.h"
#include "App/theme/Woodland.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace sorvane::SymbolIcons {

namespace {

// The length is passed explicitly because a string_view need not end in a null.
QString resourcePath(std::string_view name) {
    return QStringLiteral(":/icons/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
           QStringLiteral(".svg");
}

// One parsed drawing per symbol, read on first use; the GUI thread only.
QSvgRenderer* renderer(std::string_view name) {
    // Unknown names return before the map is touched, so they never add an entry; loadResources()
    // runs before any :/icons path is opened.
    if (!has(name)) return nullptr;
    loadResources();
    static std::map<std::string, std::unique_ptr<QSvgRenderer>, std::less<>> renderers;
    auto found = renderers.find(name);
    if (found == renderers.end())
        found =
            renderers.emplace(std::string(name), std::make_unique<QSvgRenderer>(resourcePath(name))).first;
    // A drawing that fails to parse stays in the map and keeps giving nullptr, so it is not read
    // again.
    return found->second->isValid() ? found->second.get() : nullptr;
}

QImage tinted(std::string_view name, QSize pixels, const QColor& tint) {
    // The image starts fully transparent, which is what an unknown or invalid symbol returns.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (auto* svg = renderer(name)) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // The drawing's coverage, filled with the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn keeps the drawing's alpha and takes the colour from the tint, so a tint at
        // alpha 0.4 gives a drawing at 40% coverage.
        painter.fillRect(image.rect(), tint);
    }
    return image;
}

class SymbolIconEngine : public QIconEngine {
  public:
    SymbolIconEngine(std::string_view name, const AdaptiveColor& tint) : name_(name), tint_(tint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // A painter without a device falls back to ratio 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, SymbolIcons::pixmap(name_, rect.size(), ratio, color(mode)));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return SymbolIcons::pixmap(name_, size, 1.0, color(mode));
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // Qt gives the size here in device pixels, so it is divided by the scale to get logical
        // size. For example, 32x32 at scale 2 becomes 16x16 at ratio 2, which pixmap() turns back
        // into 32x32 pixels. A scale below 1 is treated as 1.
        return SymbolIcons::pixmap(name_, size / std::max(scale, 1.0), std::max(scale, 1.0), color(mode));
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(name_, tint_); }
    QString key() const override { return QStringLiteral("sorvane-symbol"); }
    QString iconName() override { return QString::fromStdString(name_); }
    bool isNull() override { return !has(name_); }

  private:
    QColor color(QIcon::Mode mode) const {
        // The tint is resolved on every call, so a switch of the application palette recolours
        // existing icons. Disabled drops the alpha to 0.4.
        QColor color = tint_.resolved(Woodland::scheme(QGuiApplication::palette()));
        if (mode == QIcon::Disabled) color.setAlphaF(0.4f);
        return color;
    }

    std::string name_;
    AdaptiveColor tint_;
};

} // namespace

bool has(std::string_view name) {
    // This is a linear search over the fixed names array.
    return std::find(names.begin(), names.end(), name) != names.end();
}

void paint(QPainter& painter, const QRectF& target, std::string_view name, const QColor& tint) {
    // An empty target would still yield a 1x1 pixmap, so it returns early.
    if (!has(name) || target.isEmpty()) return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The null source rect draws the whole pixmap; its device pixel ratio lets drawPixmap map it
    // onto the logical target.
    painter.drawPixmap(target, pixmap(name, target.size().toSize(), ratio, tint), QRectF());
}

QPixmap pixmap(std::string_view name, QSize size, qreal ratio, const QColor& tint) {
    // For example, 16x16 at ratio 1.5 gives 24x24 pixels, and a 0x0 request still gives 1x1.
    const QSize pixels = (QSizeF(size) * ratio).toSize().expandedTo(QSize(1, 1));
    // The key holds the tint's full RGBA as eight hex digits, so each tint and alpha is cached
    // apart. Ratio enters only through the pixel size.
    const QString key = QStringLiteral("sorvane-symbol:%1:%2x%3:%4")
                            .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(tint.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap result;
    if (!QPixmapCache::find(key, &result)) {
        result = QPixmap::fromImage(tinted(name, pixels, tint));
        QPixmapCache::insert(key, result);
    }
    // The ratio is set after the lookup because one cached entry can serve several requests. For
    // example, 16x16 at ratio 2 and 32x32 at ratio 1 share the same 32x32 pixels.
    result.setDevicePixelRatio(ratio);
    return result;
}

QIcon icon(std::string_view name, const AdaptiveColor& tint) {
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name, tint));
}

} // namespace sorvane::SymbolIcons
