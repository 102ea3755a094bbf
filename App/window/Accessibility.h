#pragma once

#include <QComboBox>
#include <QListWidget>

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

// A drop-down list that assistive technology calls by its title and that
// tells the option it shows as its text, its description and its value, with
// that option selected in its list. Qt on Linux would call it by the shown
// option and take the title only from a visible label, which these pickers do
// without; its bridge passes on no value for a combo box.
class TitledComboBox final : public QComboBox {
    Q_OBJECT

  public:
    explicit TitledComboBox(const QString& title, QWidget* parent = nullptr);

    void hidePopup() override;

  private:
    void showCurrent();

    QString shown_;
};

// A list whose rows without Qt::ItemIsSelectable are headings: read, with no
// action, and selected by no route. Qt's own list offers every row "Toggle",
// which selects it whatever its flags say.
class HeadedListWidget final : public QListWidget {
    Q_OBJECT

  public:
    explicit HeadedListWidget(QWidget* parent = nullptr);
};

} // namespace sorvane
