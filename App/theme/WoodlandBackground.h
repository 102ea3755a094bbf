#pragma once

#include "App/theme/MakerPalette.h"
#include "App/theme/WoodlandMotion.h"

#include <QPixmap>
#include <QWidget>

#include <memory>
#include <vector>

namespace sorvane {

class DisplaySettings;

// A surface of the window in its theme colour with, unless the user asked for
// increased contrast or reduced transparency, a faint diagonal gradient and a
// grid of leaf sprigs. It is a container: the widgets of its surface are its
// children and draw over it; the decoration itself is only paint and takes no
// part in input or accessibility. The scroll bars of its widgets get handles
// that stand out from the surface, as on the sheets.
class WoodlandBackground : public QWidget {
    Q_OBJECT

  public:
    enum class Surface { main, sidebar, panel };

    WoodlandBackground(Surface surface, const DisplaySettings& display, QWidget* parent = nullptr);
    ~WoodlandBackground() override;

    Surface surface() const { return surface_; }
    // The gradient and sprigs are drawn (standard contrast, transparency allowed).
    bool decorated() const;

    // Drifting leaves over this surface, painted here before the children.
    WoodlandMotion& addMotion(WoodlandMotion::Clock now = {});
    WoodlandMotion* motion() const { return motion_.get(); }

    struct Sprig {
        int row = 0;
        int column = 0;
        QPointF at;
        double angle = 0; // radians
        double opacity = 0;
    };
    // The sprig grid of a canvas of `size`, rows then columns; the last row and
    // column may lie partly outside.
    static std::vector<Sprig> sprigs(Surface surface, QSizeF size, ColorScheme scheme);

    // Paints a whole background of `size`: the surface colour, then the
    // decoration when `decorated`.
    static void paint(QPainter& painter, QSize size, Surface surface, ColorScheme scheme, bool decorated);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    const QPixmap& cached();

    Surface surface_;
    const DisplaySettings& display_;
    std::unique_ptr<WoodlandMotion> motion_;
    QPixmap cache_;
    struct CacheKey {
        QSize size;
        qreal ratio = 0;
        ColorScheme scheme = ColorScheme::light;
        bool decorated = false;
        bool operator==(const CacheKey&) const = default;
    } cacheKey_;
};

} // namespace sorvane
