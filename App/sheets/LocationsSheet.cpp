#include "App/sheets/LocationsSheet.h"

#include "App/sheets/ElidedLabel.h"
#include "App/sheets/FolderChooser.h"
#include "App/sheets/SheetLayout.h"
#include "App/sheets/SheetScrollArea.h"
#include "App/state/StorageModel.h"
#include "App/theme/SymbolIcons.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandButtons.h"
#include "Core/base/UnicodeText.h"
#include "Core/platform/SysCalls.h"
#include "Core/scan/ProjectLocations.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_set>

namespace sorvane {

using SheetLayout::qt;

namespace {

// The folder with its symbolic links resolved; a folder gone since it was chosen
// stays as chosen.
std::string resolved(const std::string& chosen) {
    const std::unique_ptr<char, decltype(&std::free)> real(sys::realpath(chosen.c_str(), nullptr),
                                                           &std::free);
    return real ? std::string(real.get()) : chosen;
}

QCheckBox* toggle(const QString& title, const char* id) {
    auto* box = new QCheckBox(title);
    box->setObjectName(QLatin1String(id));
    return box;
}

constexpr const char* groupProperty = "sorvaneAccessibleGroup";

// The scope picker as a group named by its title, which a screen reader says
// as the focus comes to its options.
QAccessibleInterface* groupRole(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || widget->metaObject() != &QWidget::staticMetaObject ||
        className != QLatin1String("QWidget") || !widget->property(groupProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Grouping);
}

void installGroupRole() {
    static const bool installed = [] {
        QAccessible::installFactory(groupRole);
        return true;
    }();
    (void)installed;
}

} // namespace

LocationsSheet::LocationsSheet(StorageModel& model, FolderChooser& chooser, QWidget* parent)
    : QDialog(parent), model_(model), chooser_(chooser) {
    setWindowTitle(QStringLiteral("Scan settings"));
    QVBoxLayout* column = SheetLayout::column(*this, width, padding);
    const QFont caption = textFont(TextStyle::caption);
    const auto captionText = [&caption](const char* text) {
        return SheetLayout::text(QString::fromUtf8(text), caption, &Woodland::muted);
    };

    column->addWidget(
        SheetLayout::text(QStringLiteral("Scan settings"), textFont(TextStyle::title2, QFont::DemiBold)));

    QVBoxLayout* content = nullptr;
    column->addWidget(SheetLayout::scrollArea(*this, scrollHeight, SheetLayout::spacing, content));
    content->addWidget(SheetLayout::text(
        QStringLiteral(
            "Scan this computer discovers accessible local storage automatically. Choose folders for a "
            "focused scan or to include another local drive."),
        textFont(TextStyle::body), &Woodland::muted));

    auto* picker = new QWidget;
    picker->setObjectName(QStringLiteral("scan-scope"));
    // Before its name: naming it makes its accessible interface when a reader listens.
    installGroupRole();
    picker->setProperty(groupProperty, true);
    picker->setAccessibleName(QStringLiteral("Scan scope"));
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    pickerRow->addWidget(new QLabel(QStringLiteral("Scan scope")));
    pickerRow->addSpacing(10);
    for (auto [title, scope] :
         {std::pair{"This computer", ScanScope::mac}, {"Selected folders", ScanScope::folders}}) {
        QPushButton* segment = SheetLayout::button(QString::fromUtf8(title));
        segment->setCheckable(true);
        // One choice of two: checked one at a time, and read as radio buttons.
        segment->setAutoExclusive(true);
        WoodlandButtons::segment(*segment);
        segment->installEventFilter(this);
        pickerRow->addWidget(segment);
        connect(segment, &QPushButton::clicked, this, [this, scope] { setScope(scope); });
        (scope == ScanScope::mac ? macScope_ : foldersScope_) = segment;
    }
    pickerRow->addStretch(1);
    content->addWidget(picker);

    heading_ = SheetLayout::text(QString(), textFont(TextStyle::headline));
    content->addWidget(heading_);

    // A framed list on the text background; rows take its width, their paths shorten.
    list_ = new QScrollArea;
    // Its remove buttons take the focus, and Tab scrolls them into view.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFixedHeight(listHeight);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setBackgroundRole(QPalette::Base);
    auto* rows = new QWidget;
    rows->setBackgroundRole(QPalette::Base);
    rows_ = new QVBoxLayout(rows);
    rows_->setContentsMargins(0, 2, 0, 2);
    rows_->setSpacing(0);
    rows_->addStretch(1);
    list_->setWidget(rows);
    content->addWidget(list_);

    auto* finders = new QHBoxLayout;
    QPushButton* find =
        SheetLayout::button(QStringLiteral("Find project locations"), "find-project-locations");
    QPushButton* add = SheetLayout::button(QStringLiteral("Add folder…"));
    finders->addWidget(find);
    finders->addWidget(add);
    finders->addStretch(1);
    content->addLayout(finders);
    connect(find, &QPushButton::clicked, this, &LocationsSheet::findProjectLocations);
    connect(add, &QPushButton::clicked, this, &LocationsSheet::addFolders);

    content->addWidget(captionText("Recognized caches appear first. Deep scans stop after five minutes or "
                                   "500,000 discovery entries; individual "
                                   "measurements have their own file limit. Partial results are labelled."));
    // What the walk leaves out here: cloud drives come as FUSE mounts, skipped
    // with every FUSE and network file system.
    content->addWidget(
        captionText("Protected system folders, the trash, FUSE mounts and network drives are "
                    "skipped. Known developer locations are checked separately. Coverage notes "
                    "show inaccessible locations."));
    refresh_ = toggle(QStringLiteral("Refresh while idle and charging"), "automatic-refresh");
    content->addWidget(refresh_);
    content->addWidget(
        captionText("While Sorvane is running: at most every six hours, after two minutes idle and on "
                    "external power. A full reconciliation runs at least daily. No background cleanup "
                    "or login item."));
    lowSpaceWarnings_ =
        toggle(QStringLiteral("Show a low-space notice for my home drive"), "low-space-warnings");
    content->addWidget(lowSpaceWarnings_);
    content->addWidget(
        captionText("Below 20 GB, checked after scans. Shown here in Sorvane; no system notifications."));

    QHBoxLayout* footer = SheetLayout::footer();
    showKept_ = SheetLayout::button(QStringLiteral("Show all kept items"), "show-kept");
    QPushButton* cancel = SheetLayout::button(QStringLiteral("Cancel"), "locations-cancel");
    QPushButton* save = SheetLayout::button(QStringLiteral("Save locations"), "locations-save");
    WoodlandButtons::prominent(*save);
    save->setDefault(true);
    footer->addWidget(showKept_);
    footer->addStretch(1);
    footer->addWidget(cancel);
    footer->addWidget(save);
    column->addLayout(footer);
    connect(showKept_, &QPushButton::clicked, this, &LocationsSheet::showAllKept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &LocationsSheet::saveLocations);
    connect(&model_, &StorageModel::keptChanged, this, &LocationsSheet::showKeptButton);

    // The model's settings, copied once: from here on they are the sheet's own.
    draft_ = model_.roots();
    setScope(model_.scope());
    refresh_->setChecked(model_.automaticRefresh());
    lowSpaceWarnings_->setChecked(model_.lowSpaceWarnings());
    showDraft();
    showKeptButton();
    SheetLayout::fit(*this);
}

void LocationsSheet::setScope(ScanScope scope) {
    scope_ = scope;
    QAbstractButton* chosen = scope == ScanScope::mac ? macScope_ : foldersScope_;
    chosen->setChecked(true);
    // Tab enters the choice on the chosen option; the arrows move it.
    for (QAbstractButton* segment : {macScope_, foldersScope_})
        segment->setFocusPolicy(segment == chosen ? Qt::StrongFocus : Qt::ClickFocus);
    heading_->setText(qt(scope == ScanScope::folders ? foldersHeading : additionalHeading));
}

// Left and Up choose the option before, Right and Down the one after, as in a
// group of radio buttons; the focus goes with the choice. Qt's own buttons
// move only along the row, and leave Up and Down to scroll the sheet.
bool LocationsSheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != macScope_ && watched != foldersScope_))
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    switch (key->key()) {
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Left:
        step = mirrored ? 1 : -1;
        break;
    case Qt::Key_Right:
        step = mirrored ? -1 : 1;
        break;
    default:
        return false;
    }
    // The first option or the last keeps the choice where it is.
    QAbstractButton* next = step < 0 ? macScope_ : foldersScope_;
    if (next != watched) {
        next->click();
        next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    }
    return true;
}

// The suggestions joined to the list, each path once, in path order. Nothing is saved.
void LocationsSheet::findProjectLocations() {
    std::vector<std::string> joined = draft_;
    for (auto& suggestion : ProjectLocations::suggested(model_.home()))
        joined.push_back(std::move(suggestion));
    std::unordered_set<std::string> seen;
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(joined.size());
    for (auto& path : joined)
        if (seen.insert(path).second) keyed.emplace_back(UnicodeText::composed(path), std::move(path));
    // UTF-8 bytes sort as their scalar values do.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    draft_.clear();
    for (auto& [key, path] : keyed)
        draft_.push_back(std::move(path));
    showDraft();
}

void LocationsSheet::addFolders() {
    chooser_.choose(*this, [sheet = QPointer<LocationsSheet>(this)](const std::vector<std::string>& chosen) {
        if (sheet) sheet->append(chosen);
    });
}

// Appended as chosen: a folder already listed gets a second row, which the save
// keeps once.
void LocationsSheet::append(const std::vector<std::string>& chosen) {
    for (const auto& path : chosen)
        draft_.push_back(resolved(path));
    showDraft();
}

void LocationsSheet::remove(std::size_t position) {
    if (position >= draft_.size()) return;
    draft_.erase(draft_.begin() + static_cast<std::ptrdiff_t>(position));
    showDraft();
}

void LocationsSheet::showAllKept() {
    model_.setKept({});
    model_.save();
}

void LocationsSheet::saveLocations() {
    model_.save(draft_, scope_, refresh_->isChecked(), lowSpaceWarnings_->isChecked());
    accept();
}

// One row per entry, the remove buttons numbered by position and taken by Tab
// in the list's order, before the buttons under it.
void LocationsSheet::showDraft() {
    // The old rows go later: one of them may hold the button being clicked.
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        QWidget* old = item->widget();
        delete item;
        old->hide();
        old->deleteLater();
    }
    // After the picker's options: Qt places nothing after a widget that takes
    // no focus, as the list takes none.
    QWidget* previous = foldersScope_;
    for (std::size_t position = 0; position < draft_.size(); ++position) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 2, 4, 2);
        const QString shown = SheetLayout::marked(draft_[position]);
        layout->addWidget(new ElidedLabel(shown), 1);
        auto* removal = new QToolButton;
        removal->setObjectName(QStringLiteral("remove-root-%1").arg(position));
        removal->setAutoRaise(true);
        removal->setIcon(SymbolIcons::icon("minus.circle", Woodland::muted));
        removal->setToolTip(QStringLiteral("Remove"));
        removal->setAccessibleName(QStringLiteral("Remove ") + shown);
        WoodlandButtons::focusRing(*removal);
        layout->addWidget(removal);
        connect(removal, &QToolButton::clicked, this, [this, position] { remove(position); });
        rows_->insertWidget(static_cast<int>(position), row);
        // A new row would otherwise join the chain at its end, after "Save locations".
        QWidget::setTabOrder(previous, removal);
        previous = removal;
    }
}

void LocationsSheet::showKeptButton() {
    showKept_->setVisible(!model_.kept().empty());
}

} // namespace sorvane
