// What assistive technology is told of the window, in order: hiding decorative
// widgets from their parent's children; the results list with one interface per
// painted row; the factory that hands both to Qt.

#include "App/window/Accessibility.h"

#include "App/window/ResultsListModel.h"
#include "App/window/ResultsView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <unordered_map>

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

// One painted row: a section header, or an item with its selection box and
// details button offered as the actions "Toggle" and "Press".
class ResultsRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    ResultsRowAccessible(ResultsView* view, const QModelIndex& index) : view_(view), index_(index) {}

    int row() const { return index_.row(); }
    bool isValid() const override { return view_ && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text type) const override {
        if (!isValid()) return {};
        if (type == QAccessible::Name) return index_.data(Qt::AccessibleTextRole).toString();
        if (type == QAccessible::Description) return index_.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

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
            state.checkable = true;
            state.checked = index_.data(ResultsListModel::SelectedRole).toBool();
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface && item() ? static_cast<QAccessibleActionInterface*>(this)
                                                              : nullptr;
    }

    QStringList actionNames() const override {
        if (!item()) return {};
        return {toggleAction(), pressAction()};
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

    QPointer<ResultsView> view_;
    QPersistentModelIndex index_;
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

QAccessibleInterface* make(const QString& className, QObject* object) {
    if (className == QLatin1String(ResultsView::staticMetaObject.className()))
        if (auto* view = qobject_cast<ResultsView*>(object)) return new ResultsListAccessible(view);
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

} // namespace sorvane
