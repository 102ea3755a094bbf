#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace sorvane {

// A check box whose title wraps over several lines, as a long toggle title
// needs; clicking the title toggles it too.
class WrappingToggle final : public QWidget {
    Q_OBJECT

  public:
    explicit WrappingToggle(const QString& title, QWidget* parent = nullptr);

    QCheckBox* box() const { return box_; }
    QLabel* title() const { return title_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCheckBox* box_;
    QLabel* title_;
};

} // namespace sorvane
