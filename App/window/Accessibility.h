#pragma once

class QWidget;

namespace sorvane::Accessibility {

// Leaves `widget` out of what assistive technology is told of its parent: for
// pictures that only decorate, or repeat what a text already says. Call it
// before the window is first shown.
void hide(QWidget& widget);

// Registers the window's own accessible interfaces: the results list, whose
// painted rows carry their safety line and their controls as actions, and the
// containers of hidden widgets. Safe to call more than once.
void install();

} // namespace sorvane::Accessibility
