#pragma once

#include <QPointer>
#include <QScrollArea>

namespace sorvane {

// A vertical scroll area `width` wide and as tall as its content, up to
// `maxHeight`; beyond that it scrolls. Its content lies on the sheet's own
// background. It takes no focus of its own: Page Up and Page Down scroll it
// from wherever the focus is in its sheet, when the focused control has no use
// for them.
class SheetScrollArea final : public QScrollArea {
    Q_OBJECT

  public:
    SheetScrollArea(int width, int maxHeight, QWidget* parent = nullptr);

    // Takes the scrolling keys that `sheet`'s controls leave.
    void scrollFrom(QWidget& sheet);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> sheet_;
    int width_;
    int maxHeight_;
};

} // namespace sorvane
