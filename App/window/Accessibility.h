#pragma once

#include <QComboBox>

class QWidget;

namespace sorvane {

namespace Accessibility {

// Leaves `widget` out of what assistive technology is told of its parent: for
// pictures that only decorate, or repeat what a text already says. Call it
// before the window is first shown.
void hide(QWidget& widget);

// Registers the window's own accessible interfaces: the results list, whose
// painted rows carry their safety line and their controls, the titled pickers
// and the containers of hidden widgets. Safe to call more than once.
void install();

} // namespace Accessibility

// A drop-down list that assistive technology calls by its title, the chosen
// option being its value. Qt on Linux would call it by the chosen option and
// take the title only from a visible label, which these pickers do without.
class TitledComboBox final : public QComboBox {
    Q_OBJECT

  public:
    explicit TitledComboBox(const QString& title, QWidget* parent = nullptr);
};

} // namespace sorvane
