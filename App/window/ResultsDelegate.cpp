/*
 * Paints each row of the results list from the list model's roles. A header row is a line of muted
 * text. An item row is a card holding a selection box, a kind symbol, three text lines, a
 * right-aligned size and caption, and a details symbol. layout() places those parts from the row
 * rectangle and the item's trailing text width, and paintItem follows it. sizeHint and the
 * painting code both read fonts(), which measures the text styles once and keeps them until
 * fontChanged() drops them. The rows next to a card decide its shape, so the cards between two
 * headers join into one rounded block.
 */
#include "App/window/ResultsDelegate.h"

#include "App/theme/SymbolIcons.h"
#include "App/theme/TextStyle.h"
#include "App/theme/Woodland.h"
#include "App/window/ResultsListModel.h"
#include "Core/base/UnicodeText.h"
#include "Core/model/StorageKind.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace sorvane {

namespace {

// The space above and below a card's content. It is counted twice in an item row's height and
// again when layout() shrinks the card to its content.
constexpr int verticalPadding = 10;
// The gap between stacked text lines, both in the text column and in the trailing column.
constexpr int lineSpacing = 5;
constexpr int toggleSize = 16;
// The icon column's width. It is also the least content height an item row keeps when its three
// text lines are shorter.
constexpr int iconFrame = 28;
constexpr int detailsSize = 20;

// A check box of the theme's colours: the style's own draws its box in the
// base colour, which is the cards' colour in the dark appearance.
void paintToggle(QPainter& painter, const QRect& rect, bool on, bool enabled, ColorScheme scheme) {
    // Saved and restored so that the opacity, pen and brush set here do not carry into the rest of
    // the row.
    painter.save();
    painter.setOpacity(enabled ? 1.0 : 0.4);
    // Inset by half a pixel so that one-pixel strokes fall on whole pixels instead of spreading
    // across two.
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Woodland::accent.resolved(scheme));
        painter.drawRoundedRect(box, 4, 4);
        QPen tick(Woodland::row.resolved(scheme), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        // The tick's three points are fractions of the box, so they scale with toggleSize. For the
        // 15-pixel box left after the inset, the tick's lowest point lies about 6.5 pixels in from
        // the left and 10.5 down.
        const QPointF points[] = {{box.left() + box.width() * 0.25, box.top() + box.height() * 0.52},
                                  {box.left() + box.width() * 0.43, box.top() + box.height() * 0.70},
                                  {box.left() + box.width() * 0.76, box.top() + box.height() * 0.32}};
        painter.drawPolyline(points, 3);
    } else {
        // When off, the box is an outline in the muted colour, filled with the main colour.
        painter.setPen(QPen(Woodland::muted.resolved(scheme), 1.2));
        painter.setBrush(Woodland::main.resolved(scheme));
        painter.drawRoundedRect(box, 4, 4);
    }
    painter.restore();
}

// A title or path cut to its width, then with its right-to-left names in their
// order: ordered first, the cut could split an isolate and join two names' ends
// in one direction.
QString namesInOrder(const QString& elided) {
    // Converted to UTF-8 because the reordering works on std::string text. The string passed in is
    // already elided, so the ellipsis is reordered along with the names.
    const QByteArray bytes = elided.toUtf8();
    return QString::fromStdString(UnicodeText::namesInOrder(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

// An invalid index counts as an item row, not a header.
bool isHeader(const QModelIndex& index) {
    return index.isValid() && index.data(ResultsListModel::HeaderRole).toBool();
}

} // namespace

// Built on first use and cached in the mutable fonts_, so the const sizing and painting methods
// can fill it. Every height is the QFontMetrics height of its text style.
const ResultsDelegate::Fonts& ResultsDelegate::fonts() const {
    if (!fonts_) {
        Fonts made{.title = textFont(TextStyle::body, QFont::Medium),
                   .safety = textFont(TextStyle::caption, QFont::Medium),
                   .caption = textFont(TextStyle::caption),
                   .size = textFont(TextStyle::body),
                   .header = textFont(TextStyle::subheadline, QFont::DemiBold)};
        made.titleHeight = QFontMetrics(made.title).height();
        made.safetyHeight = QFontMetrics(made.safety).height();
        made.captionHeight = QFontMetrics(made.caption).height();
        made.sizeHeight = QFontMetrics(made.size).height();
        made.headerHeight = QFontMetrics(made.header).height();
        // The kind symbol's side is the height of the title3 style, not the icon frame's width.
        made.symbolSide = QFontMetrics(textFont(TextStyle::title3)).height();
        // If the three lines measure 17, 15 and 15 pixels, the text block is 17+5+15+5+15 = 57 and
        // an item row is 10+57+10 = 77. A text block under 28 would let the icon frame set the
        // height instead.
        const int text =
            made.titleHeight + lineSpacing + made.safetyHeight + lineSpacing + made.captionHeight;
        made.itemHeight = verticalPadding + std::max(text, iconFrame) + verticalPadding;
        // The 22 is the header's own margins in paintHeader: 14 above plus 8 below.
        made.headerRowHeight = made.headerHeight + 22;
        fonts_ = std::move(made);
    }
    return *fonts_;
}

QSize ResultsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Every row takes the full view width; only its height depends on whether the index is a
    // header.
    return {option.rect.width(), isHeader(index) ? fonts().headerRowHeight : fonts().itemHeight};
}

// Take an 800-wide row at x 0. The card spans 24–775, the content 36–763, the toggle 36–51, the
// icon 64–91 and the details box 744–763. Text therefore starts at 104 and the trailing column
// ends at 732. space is 732−104−12 = 616, so the trailing column may take at most 616−205 = 411. A
// 90-wide trailing text sits at 642–731 and leaves the text column 526 wide.
ResultsDelegate::Layout ResultsDelegate::layout(const QRect& row, const QModelIndex& index) const {
    Layout parts;
    parts.card = row.adjusted(inset, 0, -inset, 0);
    const QRect content = parts.card.adjusted(padding, verticalPadding, -padding, -verticalPadding);
    const int middle = content.center().y();
    parts.toggle = QRect(content.left(), middle - toggleSize / 2, toggleSize, toggleSize);
    // The icon column spans the full content height; the symbol is centred in it when painted.
    parts.icon = QRect(parts.toggle.right() + 1 + spacing, content.top(), iconFrame, content.height());
    parts.details =
        QRect(content.right() + 1 - detailsSize, middle - detailsSize / 2, detailsSize, detailsSize);
    const int textLeft = parts.icon.right() + 1 + spacing;
    const int trailingRight = parts.details.left() - spacing;
    // The size and its caption are drawn whole: the caption says why an item
    // is only for review. The title and path give way, down to a third of the
    // space, before the caption does.
    const int space = std::max(trailingRight - textLeft - spacing, 0);
    const int trailingWidth = std::min(trailingTextWidth(index), space - space / 3);
    parts.trailing = QRect(trailingRight - trailingWidth, content.top(), trailingWidth, content.height());
    parts.text = QRect(textLeft, content.top(), std::max(parts.trailing.left() - spacing - textLeft, 0),
                       content.height());
    return parts;
}

int ResultsDelegate::trailingTextWidth(const QModelIndex& index) const {
    // Without an index there is no trailing text, so layout() gives that column zero width.
    if (!index.isValid()) return 0;
    const auto& f = fonts();
    // Rounded up by a pixel: an advance is fractional and elision compares exactly.
    return std::max(
               QFontMetrics(f.size).horizontalAdvance(index.data(ResultsListModel::SizeTextRole).toString()),
               QFontMetrics(f.caption).horizontalAdvance(
                   index.data(ResultsListModel::CaptionRole).toString())) +
           1;
}

void ResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // The painter is saved around both kinds of row, so the fonts, pens and antialiasing set for
    // one row do not reach the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (isHeader(index))
        paintHeader(*painter, option, index);
    else
        paintItem(*painter, option, index);
    painter->restore();
}

void ResultsDelegate::paintHeader(QPainter& painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto scheme = Woodland::scheme(option.palette);
    // The left edge sits 4 pixels inside the cards' inset. The 14 above and 8 below are the
    // margins that fonts() adds to a header row's height.
    const QRect text = option.rect.adjusted(inset + 4, 14, -inset, -8);
    painter.setFont(fonts().header);
    painter.setPen(Woodland::muted.resolved(scheme));
    const QFontMetrics metrics(painter.font());
    // TextDontClip lets text draw past the rectangle, and eliding it to the rectangle's width
    // keeps it inside.
    painter.drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
        metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
}

void ResultsDelegate::paintItem(QPainter& painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const auto scheme = Woodland::scheme(option.palette);
    const Layout parts = layout(option.rect, index);

    // Cards of one block join; the first and last of a block round their outer corners.
    const bool first = index.row() == 0 || isHeader(index.sibling(index.row() - 1, 0));
    const QModelIndex next = index.sibling(index.row() + 1, 0);
    const bool last = !next.isValid() || isHeader(next);
    // The rounded card is united with square halves. A card that is not first gets a square top
    // half, and one that is not last gets a square bottom half. Only a block's outer corners stay
    // rounded, and a lone card is rounded on all four.
    QPainterPath card;
    card.addRoundedRect(QRectF(parts.card), cornerRadius, cornerRadius);
    QPainterPath square;
    const QRectF bounds(parts.card);
    if (!first) square.addRect(bounds.adjusted(0, 0, 0, -bounds.height() / 2));
    if (!last) square.addRect(bounds.adjusted(0, bounds.height() / 2, 0, 0));
    painter.fillPath(card.united(square), Woodland::row.resolved(scheme, 0.88));
    if (!last) {
        painter.setPen(QPen(Woodland::rule.resolved(scheme, 0.55), 1));
        const int y = parts.card.bottom();
        // The divider sits on the card's bottom pixel and runs from the text column to the card's
        // right padding, so the toggle and icon columns stay unruled.
        painter.drawLine(QPointF(parts.text.left(), y + 0.5), QPointF(parts.card.right() - padding, y + 0.5));
    }

    // While inert, every toggle and the details symbol are drawn disabled, whatever the item
    // itself allows.
    const bool usable = !inert_;
    const bool selectable = usable && index.data(ResultsListModel::SelectableRole).toBool();

    paintToggle(painter, parts.toggle, index.data(ResultsListModel::SelectedRole).toBool(), selectable,
                scheme);

    // KindRole carries the kind as its raw text; a value that fromRaw does not recognise draws no
    // symbol.
    const auto kind = fromRaw<StorageKind>(index.data(ResultsListModel::KindRole).toString().toStdString());
    if (kind) {
        const int side = fonts().symbolSide;
        const QRect symbolRect(parts.icon.center().x() - side / 2 + 1, parts.icon.center().y() - side / 2,
                               side, side);
        SymbolIcons::paint(painter, symbolRect, symbol(*kind), Woodland::category(*kind).resolved(scheme));
    }

    // Title, safety line, short path.
    const auto& f = fonts();
    const int textHeight = f.titleHeight + lineSpacing + f.safetyHeight + lineSpacing + f.captionHeight;
    // The three lines are centred as one block in the text column. With the 57-pixel block from
    // fonts() in a 57-high column, the block starts at the column's top.
    int y = parts.text.top() + (parts.text.height() - textHeight) / 2;
    // Each call draws one line at y, then moves y down by that line's height plus lineSpacing. The
    // calls must therefore run title, safety line, path.
    const auto line = [&](const QFont& font, int height, const QColor& color, const QString& text,
                          Qt::TextElideMode elide) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRect(parts.text.left(), y, parts.text.width(), height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         namesInOrder(painter.fontMetrics().elidedText(text, elide, parts.text.width())));
        y += height + lineSpacing;
    };
    line(f.title, f.titleHeight, Woodland::ink.resolved(scheme),
         index.data(ResultsListModel::TitleRole).toString(), Qt::ElideRight);
    const bool recommended = index.data(ResultsListModel::RecommendedRole).toBool();
    // The safety line uses the accent colour for recommended items and the warning colour for all
    // others.
    line(f.safety, f.safetyHeight, (recommended ? Woodland::accent : Woodland::warning).resolved(scheme),
         index.data(ResultsListModel::SafetyTextRole).toString(), Qt::ElideRight);
    // The path is elided in the middle, so both its start and its final name stay visible.
    line(f.caption, f.captionHeight, Woodland::muted.resolved(scheme),
         index.data(ResultsListModel::ShortPathRole).toString(), Qt::ElideMiddle);

    // Size and caption, right-aligned.
    const int trailingHeight = f.sizeHeight + lineSpacing + f.captionHeight;
    // The size and caption are centred as a two-line block in the trailing column.
    const int top = parts.trailing.top() + (parts.trailing.height() - trailingHeight) / 2;
    painter.setFont(f.size);
    painter.setPen(Woodland::ink.resolved(scheme));
    // The trailing column is as wide as the wider of its two texts plus a pixel. Elision here only
    // shortens text when layout() capped the column at two thirds of the space; the size then
    // loses its left end.
    painter.drawText(QRect(parts.trailing.left(), top, parts.trailing.width(), f.sizeHeight),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
                     painter.fontMetrics().elidedText(index.data(ResultsListModel::SizeTextRole).toString(),
                                                      Qt::ElideLeft, parts.trailing.width()));
    painter.setFont(f.caption);
    painter.setPen(Woodland::muted.resolved(scheme));
    painter.drawText(QRect(parts.trailing.left(), top + f.sizeHeight + lineSpacing, parts.trailing.width(),
                           f.captionHeight),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
                     painter.fontMetrics().elidedText(index.data(ResultsListModel::CaptionRole).toString(),
                                                      Qt::ElideRight, parts.trailing.width()));

    // Only inert changes the details symbol's colour; an item that is not selectable still gets
    // the accent colour.
    SymbolIcons::paint(painter, parts.details, "info.circle",
                       usable ? Woodland::accent.resolved(scheme) : Woodland::muted.resolved(scheme, 0.45));

    // Focus is an accent ring one pixel inside the card, with a radius one smaller to match the
    // card's corners.
    if (option.state & QStyle::State_HasFocus) {
        painter.setPen(QPen(Woodland::accent.resolved(scheme), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(parts.card).adjusted(1, 1, -1, -1), cornerRadius - 1,
                                cornerRadius - 1);
    }
}

} // namespace sorvane
