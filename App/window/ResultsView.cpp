/*
 * A list view over the results model that draws rows through the delegate and turns clicks, keys
 * and context-menu requests into selection toggles, detail requests and row-menu commands on the
 * storage model. Hit testing asks the delegate for a row's layout, so the same geometry decides
 * both what is drawn and what is clicked. A press records the control under the pointer, and the
 * release acts only when it lands on that same row and control. While the storage model is busy,
 * the delegate is made inert, an open menu closes and usable() refuses every action. leaving_
 * carries the current item's path from a row removal to the insertion that brings it back.
 */
#include "App/window/ResultsView.h"

#include "App/state/FileReveal.h"
#include "App/state/StorageModel.h"
#include "App/window/Accessibility.h"
#include "App/window/ResultsDelegate.h"
#include "App/window/ResultsListModel.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QToolTip>

namespace sorvane {

ResultsView::ResultsView(ResultsListModel& results, FileReveal& reveal, QWidget* parent)
    : QListView(parent), results_(results), reveal_(reveal), delegate_(new ResultsDelegate(this)) {
    Accessibility::install();
    setObjectName(QStringLiteral("results"));
    setAccessibleName(QStringLiteral("Storage found"));
    setModel(&results_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSpacing(0);
    // The window's background shows through, as under an inset list.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    auto& model = results_.storage();
    // Set once here because busyChanged only reports later changes.
    delegate_->setInert(model.busy());
    connect(&model, &StorageModel::busyChanged, this, [this, &model] {
        delegate_->setInert(model.busy());
        // The menu's commands would act on the model mid-work; the keep action also checks busy
        // again when it fires.
        if (model.busy() && menu_) menu_->close();
        viewport()->update();
    });
    // The update that took the current item out is over.
    connect(&results_, &ResultsListModel::filteredChanged, this, [this] { leaving_.reset(); });
}

// An item the list replaces (a re-check, a new measurement) leaves its place
// and comes back in the same update, perhaps elsewhere in the order; the
// current row goes with it rather than to its old neighbour. Seen before the
// selection model moves the current row off the rows that go.
void ResultsView::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    const int row = currentIndex().row();
    // Only recorded when the current row is among those going; itemAt gives null for a header, so
    // a current header records nothing.
    if (const auto* item = row >= first && row <= last ? results_.itemAt(row) : nullptr) leaving_ = item->url;
    QListView::rowsAboutToBeRemoved(parent, first, last);
}

void ResultsView::rowsInserted(const QModelIndex& parent, int first, int last) {
    QListView::rowsInserted(parent, first, last);
    // The loop ends as soon as leaving_ is reset. If the item is not in this insertion, leaving_
    // waits for a later one until filteredChanged clears it. NoUpdate moves the current row
    // without touching the selection.
    for (int row = first; leaving_ && row <= last; ++row)
        if (const auto* item = results_.itemAt(row); item && item->url == *leaving_) {
            leaving_.reset();
            selectionModel()->setCurrentIndex(results_.index(row), QItemSelectionModel::NoUpdate);
        }
}

bool ResultsView::busy() const {
    return results_.storage().busy();
}

QRect ResultsView::controlRect(int row, Control control) const {
    const auto at = results_.index(row);
    if (!at.isValid() || at.data(ResultsListModel::HeaderRole).toBool()) return {};
    const QRect rowRect = visualRect(at);
    // A row scrolled out of the viewport reports no control, as a header does.
    if (!rowRect.intersects(viewport()->rect())) return {};
    const auto parts = delegate_->layout(rowRect, at);
    return control == Control::toggle ? parts.toggle : parts.details;
}

void ResultsView::forRowsIn(const QRect& area, const std::function<void(const QRect&, bool)>& visit) const {
    // Starts at the row under the area's top edge; when nothing is there (a gap or empty space),
    // it starts from row 0 and skips rows above the area. It stops at the first row below the
    // area, and the sibling after the last row is invalid, which also ends the loop.
    QModelIndex at = indexAt(QPoint(area.center().x(), area.top()));
    if (!at.isValid()) at = model()->index(0, 0);
    for (; at.isValid(); at = at.sibling(at.row() + 1, 0)) {
        const QRect row = visualRect(at);
        if (row.top() > area.bottom()) break;
        if (row.bottom() < area.top()) continue;
        visit(row, at.data(ResultsListModel::HeaderRole).toBool());
    }
}

QRegion ResultsView::coveredRegion() const {
    QRegion covered;
    constexpr int corner = ResultsDelegate::cornerRadius;
    forRowsIn(viewport()->rect(), [&](const QRect& row, bool header) {
        if (header) return;
        const QRect card = delegate_->layout(row).card;
        // The two bands leave out the four corner squares. For a 100×40 card with corner 8, one
        // band spans x 8–92 at full height and the other y 8–32 at full width, so each 8×8 corner
        // stays uncovered.
        covered += card.adjusted(corner, 0, -corner, 0);
        covered += card.adjusted(0, corner, 0, -corner);
    });
    return covered;
}

// An item row draws only on its card, a section header across its row: where
// the window behind shows beside the cards, as when a leaf drifts past the
// list's margins, no row has anything to repaint.
void ResultsView::paintEvent(QPaintEvent* event) {
    QRegion drawn;
    forRowsIn(event->rect(),
              [&](const QRect& row, bool header) { drawn += header ? row : delegate_->layout(row).card; });
    // An update that touches only the gaps paints nothing; otherwise the base class gets a new
    // event whose region is just the parts that rows draw.
    const QRegion needed = event->region() & drawn;
    if (needed.isEmpty()) return;
    QPaintEvent trimmed(needed);
    QListView::paintEvent(&trimmed);
}

std::optional<std::pair<int, ResultsView::Control>> ResultsView::hit(const QPoint& point) const {
    const auto at = indexAt(point);
    if (!at.isValid() || at.data(ResultsListModel::HeaderRole).toBool()) return std::nullopt;
    const auto parts = delegate_->layout(visualRect(at), at);
    // A little slack around the small targets.
    if (parts.toggle.adjusted(-4, -4, 4, 4).contains(point)) return std::pair{at.row(), Control::toggle};
    if (parts.details.adjusted(-4, -4, 4, 4).contains(point)) return std::pair{at.row(), Control::details};
    return std::nullopt;
}

void ResultsView::mousePressEvent(QMouseEvent* event) {
    // Cleared on every press, so a right click or a press off the controls cancels an earlier one.
    pressed_.reset();
    if (event->button() == Qt::LeftButton) pressed_ = hit(event->position().toPoint());
    QListView::mousePressEvent(event);
}

void ResultsView::mouseReleaseEvent(QMouseEvent* event) {
    const auto pressed = pressed_;
    pressed_.reset();
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !pressed) return;
    // Both row and control must match; a press dragged off its control, or released over nothing,
    // does nothing.
    if (hit(event->position().toPoint()) == pressed) activate(pressed->first, pressed->second);
}

// The base class's double-click handling is skipped; the press is recorded again so the release
// that follows acts.
void ResultsView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click on a box is a second toggle, not a double-click.
    mousePressEvent(event);
}

bool ResultsView::usable(int row, Control control) const {
    const auto* item = results_.itemAt(row);
    // Details work for any item, the box only for an item that may enter a plan; a header row has
    // no item and is never usable.
    return item && !busy() && (control == Control::details || item->selectable());
}

void ResultsView::activate(int row, Control control) {
    if (!usable(row, control)) return;
    if (control == Control::toggle) {
        toggle(row);
        return;
    }
    // Dereferencing is safe here because usable() has just found an item for this row.
    emit detailsRequested(*results_.itemAt(row));
}

void ResultsView::toggle(int row) {
    // Checked again because the Space key reaches this directly. erase returning zero means the
    // path was not selected, so it is added; the changed copy then replaces the model's selection.
    if (!usable(row, Control::toggle)) return;
    const auto* item = results_.itemAt(row);
    auto& model = results_.storage();
    auto selected = model.selected();
    if (!selected.erase(item->url)) selected.insert(item->url);
    model.setSelected(std::move(selected));
}

void ResultsView::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().row();
    // Space is taken even on a header row, where toggle does nothing.
    if (event->key() == Qt::Key_Space && row >= 0) {
        toggle(row);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && row >= 0) {
        activate(row, Control::details);
        return;
    }
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        // A keyboard-reason event sends contextMenuEvent down its keyboard branch, which places
        // the menu under the current row rather than at the cursor.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        contextMenuEvent(&menu);
        return;
    }
    QListView::keyPressEvent(event);
}

void ResultsView::contextMenuEvent(QContextMenuEvent* event) {
    int row = -1;
    QPoint position = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        // Off every row this is -1 and no menu opens.
        row = indexAt(event->pos()).row();
    } else {
        // The Menu key: the current row, its menu under its title.
        row = currentIndex().row();
        const QRect rowRect = visualRect(currentIndex());
        position = viewport()->mapToGlobal(
            QPoint(rowRect.left() + ResultsDelegate::inset * 4, rowRect.center().y()));
    }
    // Accepted even when no menu opens, so the request does not travel on to the parent.
    event->accept();
    if (row >= 0) openMenu(row, position);
}

void ResultsView::openMenu(int row, const QPoint& globalPosition) {
    const auto* shown = results_.itemAt(row);
    if (!shown || busy()) return;
    // One row menu at a time. With WA_DeleteOnClose the closed menu deletes itself and the
    // QPointer menu_ becomes null.
    if (menu_) menu_->close();
    // A copy: the row may be gone when a command runs.
    const StorageItem item = *shown;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("row-menu"));
    auto* reveal = menu->addAction(QStringLiteral("Show in File Manager"));
    reveal->setObjectName(QStringLiteral("reveal"));
    connect(reveal, &QAction::triggered, this, [this, path = item.url] {
        // The status line says it when the item cannot be shown.
        reveal_.reveal(path, {});
    });
    auto* keep = menu->addAction(QStringLiteral("Keep this item"));
    keep->setObjectName(QStringLiteral("keep"));
    connect(keep, &QAction::triggered, this, [this, item] {
        if (!busy()) results_.storage().keep(item);
    });
    menu_ = menu;
    // popup returns at once; menu_ is what lets the busy handler close the menu later.
    menu->popup(globalPosition);
}

void ResultsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        delegate_->fontChanged();
        // The delegate is told first, then the rows are laid out again so their sizes are asked
        // afresh with the new font.
        scheduleDelayedItemsLayout();
    }
    QListView::changeEvent(event);
}

bool ResultsView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto control = hit(help->pos());
        // Only the details button has a tip; passing its rect hides the tip once the pointer
        // leaves it. Returning true keeps the base class from showing any tip of its own.
        if (control && control->second == Control::details) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Details and rebuild instructions"),
                               viewport(), controlRect(control->first, Control::details));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

} // namespace sorvane
