#pragma once

#include "App/theme/MakerPalette.h"

#include <QDir>
#include <QString>

class QWidget;

// The screenshot program renders every registered set in both appearances, one
// source file per set, so windows and sheets add theirs without touching the others.
namespace sorvane::screenshots {

// Renders one set into `folder` with the application palette of `scheme` in place.
using Renderer = void (*)(ColorScheme scheme, const QDir& folder);

// One static instance per set.
struct Registration {
    explicit Registration(Renderer renderer);
};

// "light" or "dark", for file names.
QString appearanceName(ColorScheme scheme);

// Writes what `widget` shows to `folder`/`name`; a failure ends the program.
void save(QWidget& widget, const QDir& folder, const QString& name);

} // namespace sorvane::screenshots
