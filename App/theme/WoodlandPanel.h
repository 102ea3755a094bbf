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
} // namespace WoodlandPanel

} // namespace sorvane
