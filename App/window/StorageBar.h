#pragma once

#include "App/window/ItemTotals.h"
#include "Core/model/StorageKind.h"

#include <QWidget>

#include <vector>

namespace sorvane {

// The header's thin bar: one capsule per kind with bytes, as wide as its share,
// over a grey track. Only paint: it takes no part in input or accessibility.
class StorageBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr double spacing = 3;
    static constexpr int height = 8;

    struct Segment {
        StorageKind kind;
        double x = 0;
        double width = 0;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    // The segments of a bar `width` wide, in kind order: only kinds whose total is
    // positive, 3 apart, sharing what the gaps leave in proportion to their
    // totals. Negative totals (a saved scan may hold any size) take no share.
    static std::vector<Segment> layout(const ItemTotals::KindTotals& totals, double width);

    explicit StorageBar(QWidget* parent = nullptr);

    void setItems(const ItemTotals::Items& items);
    const ItemTotals::KindTotals& totals() const { return totals_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ItemTotals::KindTotals totals_{};
};

} // namespace sorvane
