#pragma once

#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

#include <optional>

namespace sorvane {

// Paints the results list's rows: items as inset cards and section headers as
// text. Nothing here is a widget, so ten thousand rows cost ten thousand
// entries of a list, not ten thousand widgets.
class ResultsDelegate final : public QStyledItemDelegate {
    Q_OBJECT

  public:
    // Where an item row draws its parts, in the coordinates of the row's rectangle.
    struct Layout {
        QRect card;     // the row's background
        QRect toggle;   // the selection box
        QRect icon;     // the kind's symbol
        QRect text;     // title, safety line and short path
        QRect trailing; // size and caption, right-aligned
        QRect details;  // the details button
    };

    // Side margins of the inset list (those of the rows above and below it) and
    // the padding inside a card.
    static constexpr int inset = 24;
    static constexpr int padding = 12;
    static constexpr int spacing = 12;
    // The rounding of a block's outer card corners.
    static constexpr int cornerRadius = 10;

    using QStyledItemDelegate::QStyledItemDelegate;

    // While inert (the state object is busy) the controls are drawn disabled.
    void setInert(bool inert) { inert_ = inert; }
    bool inert() const { return inert_; }

    // The trailing column is as wide as the size and caption of the item at
    // `index` need; without an index it is empty.
    Layout layout(const QRect& row, const QModelIndex& index = {}) const;

    // Fonts and row heights come from the application font; after it changed
    // they are made again.
    void fontChanged() { fonts_.reset(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    // Made once: a list of thousands asks for a row's height thousands of times
    // per layout.
    struct Fonts {
        QFont title, safety, caption, size, header;
        int titleHeight = 0, safetyHeight = 0, captionHeight = 0, sizeHeight = 0, headerHeight = 0,
            symbolSide = 0;
        int itemHeight = 0, headerRowHeight = 0;
    };
    const Fonts& fonts() const;
    int trailingTextWidth(const QModelIndex& index) const;

    void paintItem(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintHeader(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    bool inert_ = false;
    mutable std::optional<Fonts> fonts_;
};

} // namespace sorvane
