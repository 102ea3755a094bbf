#pragma once

#include "App/theme/MakerPalette.h"
#include "App/theme/TextStyle.h"

#include <QFont>
#include <QString>

#include <string_view>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace sorvane {

class SheetScrollArea;

// What the four sheets share: a fixed-width column in the panel style, a scroll
// area of bounded height, a footer row, and the few kinds of text and button
// they are made of.
namespace SheetLayout {

inline constexpr int spacing = 18;

QString qt(std::string_view text);

// A name, title or path from disk as one line draws it: its control characters,
// bidi controls included, and the characters that draw nothing shown as marks;
// right-to-left names kept in their order in a line read left to right, which
// a label then aligns left.
QString oneLine(std::string_view text);

// A name or path from disk with the marks oneLine shows, its letters in their
// order: for screen readers, and for an ElidedLabel, which puts the names in
// order after eliding.
QString marked(std::string_view text);

// Lays `sheet` out as a column aligned leading, `width` wide, padded `padding`
// on every edge, in the panel style, and returns the column. The sheet opens
// with the focus on its first control in sight. Return presses the button or
// toggle that has focus, elsewhere the default button. A button disabled
// while it works keeps the focus.
QVBoxLayout* column(QDialog& sheet, int width, int padding);

// A scroll area as wide as `sheet`'s column and at most `maxHeight` high, over
// a column with `contentSpacing`, which `content` receives. The keys that
// scroll it work from anywhere in the sheet.
SheetScrollArea* scrollArea(QDialog& sheet, int maxHeight, int contentSpacing, QVBoxLayout*& content);

// Gives `sheet` the height its content needs at its width; called again after
// the content changed.
void fit(QDialog& sheet);

// A footer row, items centred vertically.
QHBoxLayout* footer();

// Word-wrapped plain text in `font`, in `color` when given.
QLabel* text(const QString& content, const QFont& font, const AdaptiveColor* color = nullptr);
// The same, selectable with the mouse.
QLabel* selectableText(const QString& content, const QFont& font, const AdaptiveColor* color = nullptr);

// A symbol before a text, as a label with an icon shows them; the symbol is as
// tall as the text's font.
QWidget* symbolLabel(std::string_view symbol, const AdaptiveColor& symbolColor, QLabel* label);

// `font` in the monospaced family, same size and weight.
QFont monospaced(QFont font);

// A push button that never takes the default's look from the sheet's default.
QPushButton* button(const QString& title, const char* id = nullptr);

} // namespace SheetLayout

} // namespace sorvane
