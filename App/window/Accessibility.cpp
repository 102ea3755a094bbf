// What assistive technology is told of the window, in order: hiding decorative
// widgets from their parent's children; the results list with one interface per
// painted row and one per control a row paints; the titled pickers; the factory
// that hands them to Qt.

#include "App/window/Accessibility.h"

#include "App/window/ResultsListModel.h"
#include "App/window/ResultsView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <array>
#include <unordered_map>
#include <utility>

namespace sorvane {

namespace {

constexpr const char* hiddenProperty = "sorvaneAccessibilityHidden";
constexpr const char* hidesChildrenProperty = "sorvaneAccessibilityHidesChildren";

// A plain container whose hidden children are left out. Qt lists every child
// widget, and a widget cannot withdraw itself from that list.
class ContainerAccessible final : public QAccessibleWidget {
  public:
    explicit ContainerAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    int childCount() const override { return static_cast<int>(shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = shown();
        if (index < 0 || index >= children.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        const QList<QWidget*> children = shown();
        return static_cast<int>(children.indexOf(qobject_cast<QWidget*>(child->object())));
    }

  private:
    // The child widgets Qt would list, without the hidden ones.
    QList<QWidget*> shown() const {
        QList<QWidget*> children;
        for (QObject* each : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(each);
            if (child && !child->isWindow() && !qobject_cast<QMenu*>(child) &&
                !child->property(hiddenProperty).toBool())
                children.append(child);
        }
        return children;
    }
};

// A part a widget paints: no object of its own, and texts that are only read.
class PaintedAccessible : public QAccessibleInterface {
  public:
    QObject* object() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
};

// A painted part with nothing inside it.
class PaintedLeafAccessible : public PaintedAccessible {
  public:
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// The selection box or the details button a row paints. Its action is offered
// only while a click would do something; otherwise it is reported unavailable.
class ResultsControlAccessible final : public PaintedLeafAccessible, public QAccessibleActionInterface {
  public:
    ResultsControlAccessible(QAccessibleInterface* row, ResultsView* view, const QPersistentModelIndex& index,
                             ResultsView::Control control)
        : row_(row), view_(view), index_(index), control_(control) {}

    bool isValid() const override { return view_ && index_.isValid(); }
    QWindow* window() const override { return row_->window(); }
    QAccessibleInterface* parent() const override { return row_; }
    QAccessible::Role role() const override {
        return isToggle() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QString text(QAccessible::Text type) const override {
        if (!isValid() || type != QAccessible::Name) return {};
        return index_
            .data(isToggle() ? ResultsListModel::ToggleLabelRole : ResultsListModel::DetailsLabelRole)
            .toString();
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect shown = view_->controlRect(index_.row(), control_);
        return shown.isEmpty() ? QRect()
                               : QRect(view_->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        if (view_->controlRect(index_.row(), control_).isEmpty()) state.invisible = true;
        state.disabled = !usable();
        if (isToggle()) {
            state.checkable = true;
            state.checked = index_.data(ResultsListModel::SelectedRole).toBool();
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (!usable()) return {};
        return {action()};
    }
    QString localizedActionDescription(const QString& name) const override {
        return name == action() ? text(QAccessible::Name) : QString();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        if (name == action() && usable()) view_->activate(index_.row(), control_);
    }

  private:
    bool isToggle() const { return control_ == ResultsView::Control::toggle; }
    QString action() const { return isToggle() ? toggleAction() : pressAction(); }
    bool usable() const { return isValid() && view_->usable(index_.row(), control_); }

    QAccessibleInterface* row_;
    QPointer<ResultsView> view_;
    QPersistentModelIndex index_;
    ResultsView::Control control_;
};

// One painted row: a section header, or an item with its selection box and
// details button as its children. The row also offers their actions, "Toggle"
// and "Press", while they can be used, so that it can be worked from the list.
class ResultsRowAccessible final : public PaintedAccessible, public QAccessibleActionInterface {
  public:
    ResultsRowAccessible(ResultsView* view, const QModelIndex& index) : view_(view), index_(index) {}
    ~ResultsRowAccessible() override {
        for (const QAccessible::Id id : controls_)
            if (id) QAccessible::deleteAccessibleInterface(id);
    }

    int row() const { return index_.row(); }
    bool isValid() const override { return view_ && index_.isValid(); }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }

    int childCount() const override { return item() ? static_cast<int>(controls_.size()) : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto& id = controls_[static_cast<std::size_t>(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new ResultsControlAccessible(
                const_cast<ResultsRowAccessible*>(this), view_, index_,
                index == 0 ? ResultsView::Control::toggle : ResultsView::Control::details));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int index = 0; index < childCount(); ++index)
            if (controls_[static_cast<std::size_t>(index)] &&
                QAccessible::accessibleInterface(controls_[static_cast<std::size_t>(index)]) == child)
                return index;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int index = 0; index < childCount(); ++index)
            if (QAccessibleInterface* control = child(index); control->rect().contains(x, y)) return control;
        return nullptr;
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text type) const override {
        if (!isValid()) return {};
        if (type == QAccessible::Name) return index_.data(Qt::AccessibleTextRole).toString();
        if (type == QAccessible::Description) return index_.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect shown = view_->visualRect(index_);
        return QRect(view_->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        if (!view_->visualRect(index_).intersects(view_->viewport()->rect())) state.invisible = true;
        if (item()) {
            state.focusable = true;
            state.focused = view_->hasFocus() && view_->currentIndex() == index_;
            state.checkable = usable(ResultsView::Control::toggle);
            state.checked = index_.data(ResultsListModel::SelectedRole).toBool();
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface && item() ? static_cast<QAccessibleActionInterface*>(this)
                                                              : nullptr;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (usable(ResultsView::Control::toggle)) names << toggleAction();
        if (usable(ResultsView::Control::details)) names << pressAction();
        return names;
    }
    // The controls' own labels: "Select " and "Details for " with the title.
    QString localizedActionDescription(const QString& name) const override {
        if (!item()) return {};
        if (name == toggleAction()) return index_.data(ResultsListModel::ToggleLabelRole).toString();
        if (name == pressAction()) return index_.data(ResultsListModel::DetailsLabelRole).toString();
        return {};
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == toggleAction()) return {QStringLiteral("Space")};
        if (name == pressAction()) return {QStringLiteral("Return")};
        return {};
    }
    // Exactly what a click on the control does, busy state and all.
    void doAction(const QString& name) override {
        if (!item()) return;
        if (name == toggleAction()) view_->activate(index_.row(), ResultsView::Control::toggle);
        if (name == pressAction()) view_->activate(index_.row(), ResultsView::Control::details);
    }

  private:
    bool item() const { return isValid() && !index_.data(ResultsListModel::HeaderRole).toBool(); }
    bool usable(ResultsView::Control control) const { return item() && view_->usable(index_.row(), control); }

    QPointer<ResultsView> view_;
    QPersistentModelIndex index_;
    // The box's and the button's interfaces once asked for; 0 until then.
    mutable std::array<QAccessible::Id, 2> controls_{};
};

// The results list: its rows are its children, as in Qt's own lists, but with
// the interfaces above.
class ResultsListAccessible final : public QAccessibleWidget {
  public:
    explicit ResultsListAccessible(ResultsView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~ResultsListAccessible() override {
        for (const auto& [row, id] : rows_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }

    // Made when first asked for and kept while the row still shows the same
    // entry; rows come and go as items arrive, so a stale one is made anew.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (const auto found = rows_.find(index); found != rows_.end()) {
            auto* kept = static_cast<ResultsRowAccessible*>(QAccessible::accessibleInterface(found->second));
            if (kept && kept->isValid() && kept->row() == index) return kept;
            QAccessible::deleteAccessibleInterface(found->second);
            rows_.erase(found);
        }
        auto* made = new ResultsRowAccessible(view(), view()->model()->index(index, 0));
        rows_[index] = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [row, id] : rows_)
            if (QAccessible::accessibleInterface(id) == child) {
                const auto* shown = static_cast<const ResultsRowAccessible*>(child);
                return shown->isValid() ? shown->row() : -1;
            }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const auto at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const auto current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

  private:
    ResultsView* view() const { return static_cast<ResultsView*>(widget()); }

    mutable std::unordered_map<int, QAccessible::Id> rows_;
};

// A picker called by its title. The option it shows is its text, its
// description and its value: Linux's bridge passes on the first two, other
// platforms read the value. Its list of options is its one child, the shown
// option selected there, which a screen reader reads when it opens.
class TitledComboBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit TitledComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value || type == QAccessible::Description) return box()->currentText();
        return QAccessibleWidget::text(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view()->isVisible();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    QString localizedActionDescription(const QString& name) const override {
        return name == showMenuAction() ? QStringLiteral("Show the options")
                                        : QAccessibleWidget::localizedActionDescription(name);
    }
    void doAction(const QString& name) override {
        if (name != showMenuAction()) return QAccessibleWidget::doAction(name);
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

    // The shown option as read-only text with no caret or selection.
    QString text(int start, int end) const override {
        const QString shown = box()->currentText();
        if (end < 0 || end > shown.size()) end = static_cast<int>(shown.size());
        return start < 0 || start >= end ? QString() : shown.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(box()->currentText().size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

  private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// One row of a headed list: a choice whose one action selects or clears it,
// as Qt's own rows do, or a heading that is only read.
class HeadedRowAccessible final : public PaintedLeafAccessible, public QAccessibleActionInterface {
  public:
    HeadedRowAccessible(QListWidget* list, int row) : list_(list), row_(row) {}

    bool isValid() const override { return list_ && item(); }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_); }
    QAccessible::Role role() const override {
        return choice() ? QAccessible::ListItem : QAccessible::Heading;
    }

    QString text(QAccessible::Text type) const override {
        if (!isValid()) return {};
        if (type == QAccessible::Name) return item()->data(Qt::AccessibleTextRole).toString();
        if (type == QAccessible::Description) return item()->data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect shown = list_->visualItemRect(item());
        return QRect(list_->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        if (!list_->visualItemRect(item()).intersects(list_->viewport()->rect())) state.invisible = true;
        if (choice()) {
            state.selectable = true;
            state.selected = item()->isSelected();
            state.focusable = true;
            state.focused = list_->hasFocus() && list_->currentItem() == item();
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface && choice()
                   ? static_cast<QAccessibleActionInterface*>(this)
                   : nullptr;
    }

    QStringList actionNames() const override {
        if (!choice()) return {};
        return {toggleAction()};
    }
    QString localizedActionDescription(const QString& name) const override {
        return name == toggleAction() && choice() ? QStringLiteral("Select or clear the row") : QString();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        if (name != toggleAction() || !choice()) return;
        QItemSelectionModel* selection = list_->selectionModel();
        const QModelIndex index = list_->model()->index(row_, 0, list_->rootIndex());
        if (selection->isSelected(index))
            selection->select(index, QItemSelectionModel::Deselect);
        else
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }

  private:
    QListWidgetItem* item() const { return list_ ? list_->item(row_) : nullptr; }
    bool choice() const { return isValid() && item()->flags().testFlag(Qt::ItemIsSelectable); }

    QPointer<QListWidget> list_;
    int row_;
};

// The headed list with its rows as its children, made when first asked for.
class HeadedListAccessible final : public QAccessibleWidget {
  public:
    explicit HeadedListAccessible(QListWidget* list) : QAccessibleWidget(list, QAccessible::List) {}
    ~HeadedListAccessible() override {
        for (const auto& [row, id] : rows_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto& id = rows_[index];
        if (!id) id = QAccessible::registerAccessibleInterface(new HeadedRowAccessible(list(), index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [row, id] : rows_)
            if (QAccessible::accessibleInterface(id) == child) return row;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QListWidgetItem* at = list()->itemAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at ? child(list()->row(at)) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return list()->hasFocus() && list()->currentItem() ? child(list()->currentRow()) : nullptr;
    }

  private:
    QListWidget* list() const { return static_cast<QListWidget*>(widget()); }

    mutable std::unordered_map<int, QAccessible::Id> rows_;
};

QAccessibleInterface* make(const QString& className, QObject* object) {
    if (className == QLatin1String(ResultsView::staticMetaObject.className()))
        if (auto* view = qobject_cast<ResultsView*>(object)) return new ResultsListAccessible(view);
    if (className == QLatin1String(TitledComboBox::staticMetaObject.className()))
        if (auto* box = qobject_cast<TitledComboBox*>(object)) return new TitledComboBoxAccessible(box);
    if (className == QLatin1String(HeadedListWidget::staticMetaObject.className()))
        if (auto* list = qobject_cast<HeadedListWidget*>(object)) return new HeadedListAccessible(list);
    // Only a plain container, asked for its own class: other widgets keep Qt's
    // interface of their kind.
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(hidesChildrenProperty).toBool() &&
        className == QLatin1String(object->metaObject()->className()) &&
        (object->metaObject() == &QWidget::staticMetaObject ||
         object->metaObject()->superClass() == &QWidget::staticMetaObject))
        return new ContainerAccessible(widget);
    return nullptr;
}

} // namespace

void Accessibility::hide(QWidget& widget) {
    install();
    widget.setProperty(hiddenProperty, true);
    if (QWidget* parent = widget.parentWidget()) parent->setProperty(hidesChildrenProperty, true);
}

void Accessibility::install() {
    static const bool installed = [] {
        QAccessible::installFactory(make);
        return true;
    }();
    (void)installed;
}

TitledComboBox::TitledComboBox(const QString& title, QWidget* parent) : QComboBox(parent) {
    Accessibility::install();
    setAccessibleName(title);
    connect(this, &QComboBox::currentIndexChanged, this, &TitledComboBox::showCurrent);
}

// Qt selects the shown option in the list only when the list opens, and a
// list closed with Escape keeps the row it was left on.
void TitledComboBox::showCurrent() {
    if (QItemSelectionModel* selection = view()->selectionModel())
        selection->setCurrentIndex(model()->index(currentIndex(), modelColumn(), rootModelIndex()),
                                   QItemSelectionModel::ClearAndSelect);
    const QString shown = currentText();
    if (shown == shown_) return;
    const QString before = std::exchange(shown_, shown);
    if (!QAccessible::isActive()) return;
    QAccessibleTextUpdateEvent text(this, 0, before, shown);
    QAccessible::updateAccessibility(&text);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

// Qt closes the list before it takes the row chosen there, so the shown option
// is marked again only afterwards: a chosen row is then already shown, and a
// list closed without a choice returns to the shown option.
void TitledComboBox::hidePopup() {
    QComboBox::hidePopup();
    QMetaObject::invokeMethod(this, &TitledComboBox::showCurrent, Qt::QueuedConnection);
}

HeadedListWidget::HeadedListWidget(QWidget* parent) : QListWidget(parent) {
    Accessibility::install();
}

} // namespace sorvane
