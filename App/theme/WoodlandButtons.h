#pragma once

#include "App/theme/MakerPalette.h"

class QAbstractButton;
class QComboBox;
class QPushButton;
class QToolButton;
class QWidget;

namespace sorvane::WoodlandButtons {

// The text on a filled action button, in both appearances.
inline constexpr AdaptiveColor onAction{0xFFFFFF, 0xFFFFFF};

// Room between a filled button's text and its edges, on each side.
inline constexpr int filledPadding = 14;

// A bordered prominent button: filled with exactly `Woodland.actionFill`, white
// text, `filledPadding` beside its text.
void prominent(QPushButton& button);

// One segment of a segmented picker (a checkable button): the chosen one is
// filled with `Woodland.selection` inside an `Woodland.accent` edge, the others
// are only outlined, so the choice reads in both appearances.
void segment(QPushButton& button);

// A borderless tool button (a toolbar's, a list row's) ringed in
// `Woodland.accent` while it has the keyboard focus, as the filled buttons are;
// such a button takes the focus only from the keyboard.
void focusRing(QToolButton& button);
// A push button ringed the same while it has the keyboard focus and is its
// dialog's default, which the desktop's style draws alike with and without the
// focus.
void focusRing(QPushButton& button);

// Return and Enter on the push button or toggle that has the keyboard focus
// in `window` press it, as Space does. Elsewhere they go on as before: in a
// sheet to its default button. A choice of an exclusive set is not a command.
void pressOnReturn(QWidget& window);

// A control in `window` disabled while it has the keyboard focus holds on to
// it, as when a button disables itself while its work runs: Qt would hand the
// focus on to the next control, where the next Return presses another button.
// The focus waits on the window instead, where Return and Enter press nothing
// and Tab goes on from the control, and comes back to the control when it is
// enabled again, unless the user took it elsewhere meanwhile.
void holdFocusWhileDisabled(QWidget& window);

// A bordered button or picker whose text takes `tint`.
void tinted(QAbstractButton& button, const AdaptiveColor& tint);
void tinted(QComboBox& picker, const AdaptiveColor& tint);

} // namespace sorvane::WoodlandButtons
