#pragma once

#include "App/theme/MakerPalette.h"

#include <QWidget>

#include <string>
#include <string_view>

namespace sorvane {

// One symbol drawn in a theme colour at a fixed size, resolved for the
// widget's appearance at every paint; dimmed when disabled.
class SymbolView final : public QWidget {
    Q_OBJECT

  public:
    SymbolView(std::string_view name, const AdaptiveColor& tint, int side, QWidget* parent = nullptr);

    void setSymbol(std::string_view name, const AdaptiveColor& tint);
    const std::string& symbol() const { return name_; }
    const AdaptiveColor& tint() const { return tint_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string name_;
    AdaptiveColor tint_;
    int side_;
};

} // namespace sorvane
