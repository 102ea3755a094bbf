#pragma once

class QScrollBar;
class QWidget;

namespace sorvane {

// The look every sheet shares: text in `Woodland.ink`, tint `Woodland.accent`,
// and the whole sheet on `Woodland.panel`, each following the appearance.
namespace WoodlandPanel {
void apply(QWidget& sheet);

// A scroll bar on the panel whose handle stands out from it: drawn in
// `Woodland.muted` over the style's groove and arrows.
void scrollBar(QScrollBar& bar);
// The same for every scroll bar under `root`, as the lists and texts on a
// Woodland surface have them.
void scrollBars(QWidget& root);
} // namespace WoodlandPanel

} // namespace sorvane
