/*
 * Builds the row of controls over the results: a filter field, sort and age pickers and a "Select
 * visible" button. Each control is first set from the results model's current filters and only
 * then connected, so later edits write straight back into that model. The button's enabling
 * follows both the filtered list and the state object's busy flag. When busy clears, the row
 * queues a move of the focus to the filter field. Selection only ever grows: selectVisible merges
 * the selectable filtered items into the existing set and hands the whole set back.
 */
#include "App/window/ControlsRow.h"

#include "App/state/StorageModel.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandButtons.h"
#include "App/window/Accessibility.h"
#include "App/window/ResultsListModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace sorvane {

namespace {

// Each option's label becomes the item's text, and its QVariant the item data that the change
// handlers read back with currentData. The sort picker carries strings and the age picker carries
// ints.
QComboBox* picker(const QString& name, const QString& title, int width,
                  std::initializer_list<std::pair<const char*, QVariant>> options, QWidget* parent) {
    auto* made = new TitledComboBox(title, parent);
    made->setObjectName(name);
    made->setFixedWidth(width);
    for (const auto& [label, value] : options)
        made->addItem(QString::fromUtf8(label), value);
    WoodlandButtons::tinted(*made, Woodland::ink);
    return made;
}

} // namespace

ControlsRow::ControlsRow(ResultsListModel& results, QWidget* parent)
    : QWidget(parent), results_(results), model_(results.storage()) {
    setObjectName(QStringLiteral("controls"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 14, 24, 14);
    layout->setSpacing(10);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    // The field shows no title: its placeholder says what it is.
    search_->setPlaceholderText(QStringLiteral("Filter by project or path"));
    search_->setAccessibleName(search_->placeholderText());
    search_->setClearButtonEnabled(true);
    // Qt leaves the clear button it adds without a name.
    if (auto* clear = search_->findChild<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear filter"));
    layout->addWidget(search_, 1);

    sort_ = picker(QStringLiteral("sort"), QStringLiteral("Sort"), 130,
                   {{"Largest first", QStringLiteral("size")},
                    {"Oldest change", QStringLiteral("age")},
                    {"Name", QStringLiteral("name")}},
                   this);
    layout->addWidget(sort_);
    age_ = picker(QStringLiteral("age"), QStringLiteral("Age"), 165,
                  {{"Any age", 0}, {"Unchanged 30+ days", 30}, {"Unchanged 90+ days", 90}}, this);
    layout->addWidget(age_);

    selectVisible_ = new QPushButton(QStringLiteral("Select visible"), this);
    selectVisible_->setObjectName(QStringLiteral("select-visible"));
    selectVisible_->setAutoDefault(false);
    WoodlandButtons::tinted(*selectVisible_, Woodland::ink);
    layout->addWidget(selectVisible_);

    // Seeding happens before the connects below, so the textChanged and currentIndexChanged
    // signals emitted here reach no handler and write nothing back.
    const auto& filters = results_.filters();
    search_->setText(QString::fromStdString(filters.query));
    // findData gives -1 for a stored value that matches no option, and std::max turns that into
    // index 0. For example, a stored age of 60 shows "Any age" while the stored filter stays 60.
    sort_->setCurrentIndex(std::max(sort_->findData(QString::fromStdString(filters.order)), 0));
    age_->setCurrentIndex(std::max(age_->findData(QVariant::fromValue(static_cast<int>(filters.age))), 0));

    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { results_.setQuery(text.toStdString()); });
    connect(sort_, &QComboBox::currentIndexChanged, this,
            [this] { results_.setOrder(sort_->currentData().toString().toStdString()); });
    connect(age_, &QComboBox::currentIndexChanged, this,
            [this] { results_.setAge(age_->currentData().toInt()); });
    connect(selectVisible_, &QPushButton::clicked, this, &ControlsRow::selectVisible);

    connect(&results_, &ResultsListModel::filteredChanged, this, &ControlsRow::refreshSelectVisible);
    connect(&model_, &StorageModel::busyChanged, this, [this] {
        refreshSelectVisible();
        // When an operation ends with results shown, typing filters them at once.
        // Looked at once the state object has finished its update: it may mark
        // the results shown after it clears busy.
        if (!model_.busy())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Busy is checked again because a new operation may have started before this
                    // queued call runs. In that case, or when no scan has been done yet, the focus
                    // stays where it is.
                    if (!model_.busy() && model_.didScan()) search_->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
    });
    refreshSelectVisible();
}

void ControlsRow::refreshSelectVisible() {
    // The button is enabled only while the state object is idle and the filtered list has at least
    // one selectable row.
    selectVisible_->setEnabled(!model_.busy() && results_.anySelectable());
}

void ControlsRow::selectVisible() {
    // The method is public, so it repeats the button's busy guard for callers that bypass the
    // button.
    if (model_.busy()) return;
    // The loop starts from a copy of the current selection, so items already selected, including
    // ones now filtered out, stay selected. Inserting a url that is already present changes
    // nothing.
    auto selected = model_.selected();
    for (const StorageItem& item : results_.filtered())
        if (item.selectable()) selected.insert(item.url);
    model_.setSelected(std::move(selected));
}

} // namespace sorvane
