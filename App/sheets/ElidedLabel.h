#pragma once

#include <QWidget>

namespace sorvane {

// One line of text, shortened in the middle with an ellipsis when it does not
// fit, so both ends of a path stay readable. A path from disk is given with its
// marks (SheetLayout::marked); its right-to-left names are drawn in their order.
class ElidedLabel final : public QWidget {
    Q_OBJECT

  public:
    explicit ElidedLabel(QString text, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

} // namespace sorvane
