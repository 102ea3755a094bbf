/*
 * Builds the window's side column: the application's icon and name, a list of categories (an "all"
 * row, a "Browse" heading that cannot be chosen, and one row per storage kind with a count), and a
 * privacy note with the home volume's free space. Each list row is a QListWidgetItem that shows a
 * child widget and carries its category key in categoryRole and its spoken text in the
 * accessible-text role. A user's change of selection emits categoryChosen; setCategory selects
 * rows itself with selecting_ set, so it emits nothing. Counts follow the model's item and kept
 * changes, free space follows its own signal, and row heights are refitted whenever the list's
 * viewport is resized.
 */
#include "App/window/Sidebar.h"

#include "App/state/AppInfo.h"
#include "App/state/StorageModel.h"
#include "App/theme/SymbolView.h"
#include "App/theme/TextStyle.h"
#include "App/theme/Woodland.h"
#include "App/window/Accessibility.h"
#include "App/window/ItemTotals.h"
#include "App/window/WindowLabels.h"
#include "Core/base/EnumStrings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <cstddef>

namespace sorvane {

namespace {

// The category key of a row; the heading row has none.
constexpr int categoryRole = Qt::UserRole + 1;
constexpr int iconSize = 16;

QString text(std::string_view value) {
    // Built from pointer and length, so the view need not end in a null character; the bytes are
    // read as UTF-8.
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

using WindowLabels::label;

// One list row: the row's own widget, sized to its contents. Its text lives
// in that widget, so the row itself carries it for assistive technology.
QListWidgetItem* addRow(QListWidget& list, QWidget* row, const QString& category, const QString& spoken) {
    auto* item = new QListWidgetItem(&list);
    item->setData(Qt::AccessibleTextRole, spoken);
    if (category.isEmpty()) {
        // With no flags the heading cannot be chosen, focused or activated.
        item->setFlags(Qt::NoItemFlags);
    } else {
        item->setData(categoryRole, category);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    // The list shows this widget over the item and takes ownership of it.
    list.setItemWidget(item, row);
    return item;
}

QWidget* rowWidget(QWidget* parent) {
    // Callers cast the returned widget's layout back to QHBoxLayout to add a stretch or an
    // alignment.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 5, 10, 5);
    layout->setSpacing(8);
    return row;
}

} // namespace

Sidebar::Sidebar(StorageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    // The application's icon, name and motto.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 22, 16, 0);
    header->setSpacing(10);
    auto* appIcon = new QLabel(this);
    appIcon->setObjectName(QStringLiteral("app-icon"));
    appIcon->setPixmap(QIcon(QStringLiteral(":/sorvane.svg")).pixmap(QSize(36, 36)));
    appIcon->setFixedSize(36, 36);
    // Hidden from assistive technology; the name label next to it says the same.
    Accessibility::hide(*appIcon);
    header->addWidget(appIcon);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* appName = label(QString::fromStdString(AppInfo::appDisplayName()),
                          textFont(TextStyle::title3, QFont::DemiBold), Woodland::ink, this);
    appName->setObjectName(QStringLiteral("app-name"));
    names->addWidget(appName);
    names->addWidget(label(QStringLiteral("A little breathing room."), textFont(TextStyle::caption),
                           Woodland::muted, this));
    header->addLayout(names, 1);
    column->addLayout(header);

    list_ = new HeadedListWidget(this);
    list_->setObjectName(QStringLiteral("categories"));
    list_->setAccessibleName(QStringLiteral("Categories"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setSpacing(1);
    Woodland::setColor(*list_, QPalette::Highlight, Woodland::selection);
    Woodland::setColor(*list_, QPalette::HighlightedText, Woodland::ink);

    QWidget* all = rowWidget(list_->viewport());
    all->layout()->addWidget(new SymbolView("square.stack.3d.up", Woodland::ink, iconSize, all));
    all->layout()->addWidget(label(QStringLiteral("All storage found"), font(), Woodland::ink, all));
    // The stretch keeps the icon and label at the left edge of a wide row.
    static_cast<QHBoxLayout*>(all->layout())->addStretch(1);
    addRow(*list_, all, QStringLiteral("all"), QStringLiteral("All storage found"));

    auto* section = new QWidget(list_->viewport());
    auto* sectionLayout = new QHBoxLayout(section);
    sectionLayout->setContentsMargins(8, 12, 8, 2);
    const QFont sectionFont = textFont(TextStyle::caption, QFont::DemiBold);
    sectionLayout->addWidget(label(QStringLiteral("Browse"), sectionFont, Woodland::muted, section));
    addRow(*list_, section, {}, QStringLiteral("Browse"));

    // counts_ is indexed by the kind's integer value, the same index updateCounts uses for the
    // totals.
    for (StorageKind kind : allCases<StorageKind>()) {
        QWidget* row = rowWidget(list_->viewport());
        auto* layout = static_cast<QHBoxLayout*>(row->layout());
        layout->addWidget(new SymbolView(symbol(kind), Woodland::category(kind), iconSize, row), 0,
                          Qt::AlignVCenter);
        auto* title = label(text(sorvane::title(kind)), font(), Woodland::ink, row);
        title->setWordWrap(true);
        // A title wraps to at most two lines; any more would be cut.
        title->setMaximumHeight(2 * title->fontMetrics().lineSpacing());
        layout->addWidget(title, 1);
        auto* count = label(QStringLiteral("0"), textFont(TextStyle::caption), Woodland::muted, row);
        count->setObjectName(QStringLiteral("count-") + text(rawValue(kind)));
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(count);
        counts_[static_cast<std::size_t>(kind)] = count;
        // The raw value is the category key, which colourCounts and updateCounts compare against.
        addRow(*list_, row, text(rawValue(kind)), text(sorvane::title(kind)));
    }
    column->addWidget(list_, 1);

    // The privacy promise and the home volume's free space.
    auto* privacy = new QVBoxLayout;
    privacy->setContentsMargins(16, 16, 16, 16);
    privacy->setSpacing(8);
    auto* promise = new QHBoxLayout;
    promise->setSpacing(6);
    const QFont medium = textFont(TextStyle::caption, QFont::Medium);
    promise->addWidget(new SymbolView("lock.shield", Woodland::ink, 14, this));
    promise->addWidget(label(QStringLiteral("On this computer"), medium, Woodland::ink, this), 1);
    privacy->addLayout(promise);
    auto* stays = label(QStringLiteral("Scans stay on your computer. No telemetry or background cleanup."),
                        textFont(TextStyle::caption), Woodland::muted, this);
    stays->setWordWrap(true);
    privacy->addWidget(stays);
    freeSpace_ = label({}, textFont(TextStyle::caption), Woodland::muted, this);
    freeSpace_->setObjectName(QStringLiteral("free-space"));
    privacy->addWidget(freeSpace_);
    column->addLayout(privacy);

    // Resizes of the viewport reach eventFilter, which refits the row heights.
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListWidget::itemSelectionChanged, this, &Sidebar::selectionChanged);
    connect(&model_, &StorageModel::itemsChanged, this, &Sidebar::updateCounts);
    connect(&model_, &StorageModel::keptChanged, this, &Sidebar::updateCounts);
    connect(&model_, &StorageModel::freeSpaceChanged, this,
            [this] { freeSpace_->setText(QString::fromStdString(model_.freeSpace())); });
    // Filled once here, since the signals only report later changes.
    freeSpace_->setText(QString::fromStdString(model_.freeSpace()));
    updateCounts();
    fitRows();
    // Starts on "all"; setCategory emits no categoryChosen, so the owner hears nothing of this
    // first choice.
    setCategory(std::string("all"));
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize) fitRows();
    // The resize is only observed, never consumed.
    return QWidget::eventFilter(watched, event);
}

// Each row as tall as its title needs at the list's width: a long title wraps to
// a second line instead of being cut.
void Sidebar::fitRows() {
    // The row width leaves room for the list's spacing on both sides; a 200-pixel viewport with
    // spacing 1 gives rows 198 wide.
    const int width = list_->viewport()->width() - 2 * list_->spacing();
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        QWidget* shown = list_->itemWidget(item);
        const int height =
            shown->hasHeightForWidth() ? shown->heightForWidth(width) : shown->sizeHint().height();
        item->setSizeHint(QSize(width, height));
    }
}

void Sidebar::setCategory(const std::optional<std::string>& category) {
    // clearSelection and setSelected both fire itemSelectionChanged; the flag makes
    // selectionChanged ignore them.
    selecting_ = true;
    list_->clearSelection();
    // With no category, or one that matches no row, nothing ends up selected.
    if (category) {
        const QString wanted = QString::fromStdString(*category);
        for (int row = 0; row < list_->count(); ++row) {
            QListWidgetItem* item = list_->item(row);
            if (item->data(categoryRole).toString() != wanted) continue;
            list_->setCurrentItem(item);
            item->setSelected(true);
            break;
        }
    }
    selecting_ = false;
    // Called here because selectionChanged skipped them while selecting_ was set.
    forgetCurrentWhenEmpty();
    colourCounts();
}

std::optional<std::string> Sidebar::selectedCategory() const {
    const QList<QListWidgetItem*> chosen = list_->selectedItems();
    if (chosen.isEmpty()) return std::nullopt;
    // Single selection leaves at most one chosen row.
    return chosen.front()->data(categoryRole).toString().toStdString();
}

void Sidebar::selectionChanged() {
    // Only a change made by the user is reported.
    if (selecting_) return;
    forgetCurrentWhenEmpty();
    colourCounts();
    // When the user clears the choice, nothing is emitted as the category.
    emit categoryChosen(selectedCategory());
}

// The style marks the current row whether or not it is selected: with nothing
// chosen, no row may look chosen.
void Sidebar::forgetCurrentWhenEmpty() {
    if (list_->selectionModel()->hasSelection()) return;
    list_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void Sidebar::colourCounts() {
    const std::optional<std::string> category = selectedCategory();
    for (StorageKind kind : allCases<StorageKind>()) {
        // The chosen kind's count takes the ink colour; every other count is muted.
        const bool chosen = category && *category == rawValue(kind);
        Woodland::setColor(*counts_[static_cast<std::size_t>(kind)], QPalette::WindowText,
                           chosen ? Woodland::ink : Woodland::muted);
    }
}

void Sidebar::updateCounts() {
    // Counted over the visible items only, which is why a change of the kept set also updates
    // them.
    const auto counts = ItemTotals::counts(model_.visibleItems());
    for (std::size_t kind = 0; kind < counts.size(); ++kind)
        counts_[kind]->setText(QString::number(counts[kind]));
    // "Dependencies, 3": the title and count a reader would see.
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const auto kind = fromRaw<StorageKind>(item->data(categoryRole).toString().toStdString());
        // fromRaw finds no kind for the "all" row or the heading, so their spoken text stays as
        // addRow set it.
        if (kind)
            item->setData(Qt::AccessibleTextRole,
                          text(sorvane::title(*kind)) + QStringLiteral(", ") +
                              QString::number(counts[static_cast<std::size_t>(*kind)]));
    }
}

} // namespace sorvane
