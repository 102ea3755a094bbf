#pragma once

#include "App/theme/MakerPalette.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <array>
#include <string_view>

class QPainter;

namespace sorvane {

// The window's icons, keyed by the symbol names the views use. Each is a
// monochrome drawing of ours (resources/icons/<name>.svg) painted in a tint.
namespace SymbolIcons {

inline constexpr std::array<std::string_view, 20> names{
    "arrow.clockwise",
    "arrow.triangle.2.circlepath",
    "checkmark.circle",
    "checkmark.shield",
    "exclamationmark.shield",
    "externaldrive",
    "externaldrive.badge.exclamationmark",
    "externaldrive.badge.magnifyingglass",
    "folder.badge.gearshape",
    "folder.badge.questionmark",
    "hammer",
    "info.circle",
    "iphone",
    "lock.fill",
    "lock.shield",
    "minus.circle",
    "questionmark.circle",
    "shield.lefthalf.filled",
    "shippingbox",
    "square.stack.3d.up",
};

// A drawing exists for `name`.
bool has(std::string_view name);

// Paints `name` into `target` in `tint`; an unknown name paints nothing.
void paint(QPainter& painter, const QRectF& target, std::string_view name, const QColor& tint);

// `name` at `size` device-independent pixels for a screen of `ratio` in `tint`;
// cached. An unknown name gives a transparent pixmap.
QPixmap pixmap(std::string_view name, QSize size, qreal ratio, const QColor& tint);

// An icon for buttons and labels that resolves `tint` for the application's
// appearance each time it is drawn, and dims when disabled.
QIcon icon(std::string_view name, const AdaptiveColor& tint);

} // namespace SymbolIcons

} // namespace sorvane
