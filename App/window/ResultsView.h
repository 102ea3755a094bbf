#pragma once

#include "Core/model/StorageItem.h"

#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace sorvane {

class FileReveal;
class ResultsDelegate;
class ResultsListModel;

// The results list: painted rows with a selection box, a details button and a
// context menu ("Show in File Manager", "Keep this item"). While the state
// object is busy the rows' controls and menu do nothing and are drawn disabled,
// yet the list still scrolls (a disabled Qt view would not).
class ResultsView final : public QListView {
    Q_OBJECT

  public:
    enum class Control { toggle, details };

    ResultsView(ResultsListModel& results, FileReveal& reveal, QWidget* parent = nullptr);

    ResultsListModel& results() const { return results_; }
    // Where a row draws `control`, in viewport coordinates; empty for a header,
    // a row out of range or one scrolled out of sight.
    QRect controlRect(int row, Control control) const;
    // The row menu opened last, while it is open.
    QMenu* openMenu() const { return menu_; }
    // Whether a click on `control` of `row` would do something now: never while
    // busy, and the box only for an item that may enter a plan.
    bool usable(int row, Control control) const;
    // What a click on `control` of `row` does; nothing when it is not usable.
    void activate(int row, Control control);
    // What the item cards in sight hide of the window behind them, in viewport
    // coordinates: the cards are all but opaque; their rounded corners are left out.
    QRegion coveredRegion() const;

  signals:
    // The details button of an item's row.
    void detailsRequested(const sorvane::StorageItem& item);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) override;
    void rowsInserted(const QModelIndex& parent, int first, int last) override;

  private:
    bool busy() const;
    // Each row that reaches into `area` (viewport coordinates), top to bottom,
    // with its rectangle and whether it is a section header.
    void forRowsIn(const QRect& area, const std::function<void(const QRect&, bool)>& visit) const;
    // The control under `point` of the row there, if any.
    std::optional<std::pair<int, Control>> hit(const QPoint& point) const;
    void toggle(int row);
    void openMenu(int row, const QPoint& globalPosition);

    ResultsListModel& results_;
    FileReveal& reveal_;
    ResultsDelegate* delegate_;
    std::optional<std::pair<int, Control>> pressed_;
    QPointer<QMenu> menu_;
    // The current item while the list takes it out to put it back.
    std::optional<std::string> leaving_;
};

} // namespace sorvane
