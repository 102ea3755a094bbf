#include "App/theme/WoodlandPanel.h"

#include "App/theme/Woodland.h"

#include <QWidget>

namespace sorvane::WoodlandPanel {

void apply(QWidget& sheet) {
    for (auto role : {QPalette::WindowText, QPalette::Text})
        Woodland::setColor(sheet, role, Woodland::ink);
    for (auto role : {QPalette::Highlight, QPalette::Link})
        Woodland::setColor(sheet, role, Woodland::accent);
    Woodland::setColor(sheet, QPalette::Window, Woodland::panel);
    // The panel colour reaches every edge, margins included.
    sheet.setAutoFillBackground(true);
}

} // namespace sorvane::WoodlandPanel
