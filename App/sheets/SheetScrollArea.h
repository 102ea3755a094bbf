#pragma once

#include <QScrollArea>

namespace sorvane {

// A vertical scroll area `width` wide and as tall as its content, up to
// `maxHeight`; beyond that it scrolls. Its content lies on the sheet's own
// background.
class SheetScrollArea final : public QScrollArea {
    Q_OBJECT

  public:
    SheetScrollArea(int width, int maxHeight, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    int width_;
    int maxHeight_;
};

} // namespace sorvane
