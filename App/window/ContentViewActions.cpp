// The window's commands: the toolbar with its enabling and shortcut, and the
// sheets with the first change handler.

#include "App/sheets/DetailSheet.h"
#include "App/sheets/LocationsSheet.h"
#include "App/sheets/PlanSheet.h"
#include "App/sheets/ReviewSheet.h"
#include "App/state/StorageModel.h"
#include "App/theme/SymbolIcons.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandButtons.h"
#include "App/theme/WoodlandMotion.h"
#include "App/theme/WoodlandPanel.h"
#include "App/window/ContentView.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QToolBar>
#include <QToolButton>

#include <cstddef>
#include <utility>
#include <vector>

namespace sorvane {

namespace {

QAction* addItem(QToolBar& toolbar, const QString& text, const char* name, std::string_view symbol = {}) {
    QAction* action = toolbar.addAction(text);
    action->setObjectName(QLatin1String(name));
    if (!symbol.empty()) action->setIcon(SymbolIcons::icon(symbol, Woodland::ink));
    // The button carries the identifier, as the control a user sees.
    auto* button = qobject_cast<QToolButton*>(toolbar.widgetForAction(action));
    button->setObjectName(QLatin1String(name));
    // A toolbar leaves its buttons out of the Tab chain; these are the only way
    // to the settings and to pause or stop a scan. Hidden or disabled ones are
    // passed over.
    button->setFocusPolicy(Qt::TabFocus);
    WoodlandButtons::focusRing(*button);
    return action;
}

const char* sheetName(ContentView::Sheet which) {
    switch (which) {
    case ContentView::Sheet::settings:
        return "settings-sheet";
    case ContentView::Sheet::review:
        return "review-sheet";
    case ContentView::Sheet::plan:
        return "plan-sheet";
    case ContentView::Sheet::detail:
        break;
    }
    return "detail-sheet";
}

} // namespace

void ContentView::makeToolbar() {
    toolbar_ = new QToolBar(QStringLiteral("Scan"), this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setAutoFillBackground(true);
    Woodland::setColor(*toolbar_, QPalette::Window, Woodland::main);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    locations_ = addItem(*toolbar_, QStringLiteral("Scan settings"), "locations", "folder.badge.gearshape");
    pause_ = addItem(*toolbar_, QStringLiteral("Pause"), "pause-scan");
    stop_ = addItem(*toolbar_, QStringLiteral("Stop scan"), "stop-scan");
    scan_ = addItem(*toolbar_, QStringLiteral("Scan this computer"), "scan", "arrow.clockwise");

    connect(locations_, &QAction::triggered, this, [this] { setSettings(true); });
    connect(pause_, &QAction::triggered, this, [this] { model_.togglePause(); });
    connect(stop_, &QAction::triggered, this, [this] { model_.stopScan(); });
    connect(scan_, &QAction::triggered, this, [this] {
        const bool fromKeyboard = toolbar_->widgetForAction(scan_)->hasFocus();
        model_.scan(false);
        // The pressed button is gone: its focus goes on to "Pause", now where
        // it stood, rather than to the sidebar.
        if (fromKeyboard && model_.scanning()) {
            toolbar_->layout()->activate();
            toolbar_->widgetForAction(pause_)->setFocus(Qt::TabFocusReason);
        }
    });
}

void ContentView::updateToolbar() {
    const bool busy = model_.busy();
    const bool scanning = model_.scanning();
    locations_->setEnabled(!busy);
    pause_->setText(model_.paused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    pause_->setVisible(scanning);
    stop_->setVisible(scanning);
    scan_->setText(model_.scope() == ScanScope::folders ? QStringLiteral("Scan folders")
                                                        : QStringLiteral("Scan this computer"));
    scan_->setVisible(!scanning);
    scan_->setEnabled(!busy);
    // A hidden or disabled action takes no shortcut; a sheet takes it away too.
    scan_->setShortcut(sheetShown() ? QKeySequence() : QKeySequence(Qt::CTRL | Qt::Key_R));
}

bool ContentView::sheetShown() const {
    return settings_ || review_ || showPlan_ || inspecting_.has_value();
}

void ContentView::setSettings(bool shown) {
    if (shown == settings_) return;
    settings_ = shown;
    present(Sheet::settings, shown);
}

void ContentView::setReview(bool shown) {
    if (shown == review_) return;
    review_ = shown;
    present(Sheet::review, shown);
}

void ContentView::setShowPlan(bool shown) {
    if (shown == showPlan_) return;
    showPlan_ = shown;
    present(Sheet::plan, shown);
}

void ContentView::setInspecting(const std::optional<StorageItem>& item) {
    const bool wasShown = inspecting_.has_value();
    inspecting_ = item;
    // Another item while one is shown keeps the sheet; the sheet looks its item up itself.
    if (wasShown != item.has_value()) present(Sheet::detail, item.has_value());
}

// Shows or closes one sheet as its flag says. A sheet the user closes resets its
// flag through the same setters.
void ContentView::present(Sheet which, bool shown) {
    QPointer<QDialog>& open = sheets_[static_cast<std::size_t>(which)];
    if (shown && !open) {
        openers_[static_cast<std::size_t>(which)] = focusWidget();
        open = makeSheet(which);
        connect(open, &QDialog::finished, this, [this, which] {
            QPointer<QDialog>& finished = sheets_[static_cast<std::size_t>(which)];
            if (finished) finished->deleteLater();
            finished = nullptr;
            switch (which) {
            case Sheet::settings:
                setSettings(false);
                break;
            case Sheet::review:
                setReview(false);
                break;
            case Sheet::plan:
                setShowPlan(false);
                break;
            case Sheet::detail:
                setInspecting(std::nullopt);
                break;
            }
        });
        open->open();
    } else if (!shown) {
        if (open) {
            QDialog* closing = open;
            open = nullptr;
            closing->done(QDialog::Rejected);
            closing->deleteLater();
        }
        giveFocusBack(which);
    }
    sheetsChanged();
}

// What went on under the sheet may have moved the window's focus: an operation
// that ended moves it to the filter, a control disabled meanwhile hands it on.
// It goes back to where the user opened the sheet, else to the results.
void ContentView::giveFocusBack(Sheet which) {
    const QPointer<QWidget> opener = std::exchange(openers_[static_cast<std::size_t>(which)], nullptr);
    if (sheetShown()) return;
    const auto takesFocus = [this](const QWidget* widget) {
        return widget && widget != this && widget->window() == this && widget->isEnabled() &&
               widget->isVisibleTo(this) && widget->focusPolicy() != Qt::NoFocus;
    };
    if (takesFocus(opener))
        opener->setFocus(Qt::OtherFocusReason);
    else if (takesFocus(list_))
        list_->setFocus(Qt::OtherFocusReason);
}

// Each sheet as a window-modal panel over the window, built with what it shows
// at this moment.
QDialog* ContentView::makeSheet(Sheet which) {
    QDialog* dialog = nullptr;
    switch (which) {
    case Sheet::settings:
        dialog = new LocationsSheet(model_, folders_, this);
        break;
    case Sheet::review: {
        std::vector<StorageItem> selected;
        for (const StorageItem& item : model_.selectedItems())
            selected.push_back(item);
        dialog = new ReviewSheet(
            std::move(selected), [this](bool allow) { model_.createPlan(allow); }, this);
        break;
    }
    case Sheet::plan:
        if (const auto& plan = model_.plan()) {
            dialog = new PlanSheet(*plan, model_.home(), *QGuiApplication::clipboard(), this);
        } else {
            // Without a plan the sheet is an empty panel, closed with Escape.
            dialog = new QDialog(this);
            WoodlandPanel::apply(*dialog);
            dialog->setFixedSize(PlanSheet::width, 2 * PlanSheet::padding);
        }
        break;
    case Sheet::detail:
        dialog = new DetailSheet(inspecting_.value_or(StorageItem()), model_, reveal_, this);
        break;
    }
    dialog->setObjectName(QLatin1String(sheetName(which)));
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

// The first change handler: the model hears when a sheet covers the window, and
// the leaves stop while one does.
void ContentView::sheetsChanged() {
    const bool shown = sheetShown();
    updateToolbar();
    if (shown == sheetShownBefore_) return;
    sheetShownBefore_ = shown;
    model_.setInteractionPresented(shown);
    motion_->setObscured(shown);
    emit sheetShownChanged(shown);
}

} // namespace sorvane
