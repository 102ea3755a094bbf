#pragma once

class QWidget;

namespace sorvane {

// The look every sheet shares: text in `Woodland.ink`, tint `Woodland.accent`,
// and the whole sheet on `Woodland.panel`, each following the appearance.
namespace WoodlandPanel {
void apply(QWidget& sheet);
} // namespace WoodlandPanel

} // namespace sorvane
