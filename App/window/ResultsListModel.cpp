// The results list model, in order: row captions; construction and the controls'
// settings (filters, category, query, order, age) with what the controls ask of
// the rows; the filtered rows rebuilt whole or kept up to date as items arrive,
// are replaced or kept; showing and hiding one row at its sorted place within its
// section; looking rows up; and the Qt model interface (row count, texts, data).

#include "App/window/ResultsListModel.h"

#include "App/safety/SafetyPresentation.h"
#include "App/state/StorageItemList.h"
#include "App/state/StorageModel.h"
#include "Core/base/Formatting.h"
#include "Core/base/Saturating.h"
#include "Core/base/UnicodeText.h"
#include "Core/paths/PathText.h"

#include <algorithm>

namespace sorvane {

namespace {

// Converts from UTF-8 using the view's explicit length, so the text need not end with a null
// character.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The first case that applies wins. A protection note beats a partial measurement, which beats a
// missing date; only a complete, dated item shows its change date.
std::string caption(const StorageItem& item) {
    if (item.protection) return *item.protection;
    if (!item.measurement.complete) return "Partial estimate · see scan notes";
    if (!item.measurement.modified) return "Change date unknown";
    return "Changed " + Formatting::date(*item.measurement.modified);
}

} // namespace

ResultsListModel::ResultsListModel(StorageModel& model, std::function<Date()> now, QObject* parent)
    : QAbstractListModel(parent), model_(model), now_(std::move(now)) {
    const auto* items = model_.itemList();
    // Rows appended to the item list are placed one by one, and changed rows are placed again.
    // Every other structural change rebuilds everything.
    connect(items, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { arrived(first, last); });
    connect(items, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                replaced(topLeft.row(), bottomRight.row());
            });
    // A new result list, or anything the list never does today: start over.
    const auto startOver = [this] {
        // Clearing sources_ makes its size differ from the list's, so rebuild() makes every item's
        // keys again. Keys saved by keepKeysForReuse are still taken through keysFor.
        sources_.clear();
        rebuild();
    };
    // Runs before the reset while the old items still exist, so their keys can be saved under
    // their urls.
    connect(items, &QAbstractItemModel::modelAboutToBeReset, this, &ResultsListModel::keepKeysForReuse);
    connect(items, &QAbstractItemModel::modelReset, this, startOver);
    connect(items, &QAbstractItemModel::layoutChanged, this, startOver);
    connect(items, &QAbstractItemModel::rowsRemoved, this, startOver);
    connect(items, &QAbstractItemModel::rowsMoved, this, startOver);
    connect(&model_, &StorageModel::keptChanged, this, &ResultsListModel::keptChanged);
    connect(&model_, &StorageModel::selectedChanged, this, [this] {
        // A selection change can touch any row, so every row's SelectedRole is refreshed.
        if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
    });
    // Builds the first rows and creates matcher_, which passes() needs before any item arrives.
    rebuild();
}

const StorageItemList& ResultsListModel::list() const {
    return *model_.itemList();
}

const StorageItem& ResultsListModel::source(int row) const {
    // A source row is an index into the state object's item list, not a row of this model.
    return list().at(static_cast<std::size_t>(row));
}

// Filters ----------------------------------------------------------------------

void ResultsListModel::setFilters(ResultFilters filters) {
    // Equal filters change nothing, so there is no reset and no filteredChanged.
    if (filters == filters_) return;
    filters_ = std::move(filters);
    rebuild();
}

void ResultsListModel::setCategory(std::optional<std::string> category) {
    // Each setter changes one field of a copy and goes through setFilters, so any change of a
    // field rebuilds.
    auto changed = filters_;
    changed.category = std::move(category);
    setFilters(std::move(changed));
}

void ResultsListModel::setQuery(std::string query) {
    auto changed = filters_;
    changed.query = std::move(query);
    setFilters(std::move(changed));
}

void ResultsListModel::setOrder(std::string order) {
    auto changed = filters_;
    changed.order = std::move(order);
    setFilters(std::move(changed));
}

void ResultsListModel::setAge(std::int64_t age) {
    auto changed = filters_;
    changed.age = age;
    setFilters(std::move(changed));
}

ResultsFilter::Items ResultsListModel::filtered() const {
    // The rows are gathered from plain_ and every section, then sorted again as one list, because
    // sections split the list by group rather than by the chosen order.
    std::vector<int> rows(plain_);
    for (const auto& section : sections_)
        rows.insert(rows.end(), section.rows.begin(), section.rows.end());
    // Equal items in arrival order, which is the order of the visible items.
    std::sort(rows.begin(), rows.end(),
              [this](int a, int b) { return before(a, b) || (!before(b, a) && a < b); });
    ResultsFilter::Items items;
    items.reserve(rows.size());
    for (const int row : rows)
        items.push_back(std::cref(source(row)));
    return items;
}

bool ResultsListModel::anySelectable() const {
    const auto selectable = [this](int row) { return source(row).selectable(); };
    // Checks plain_ first and stops at the first selectable item.
    return std::any_of(plain_.begin(), plain_.end(), selectable) ||
           std::any_of(sections_.begin(), sections_.end(), [&](const Section& section) {
               return std::any_of(section.rows.begin(), section.rows.end(), selectable);
           });
}

std::vector<std::string> ResultsListModel::workspaceGroups() const {
    // Names come in section order, which rebuild() and show() keep sorted by name.
    std::vector<std::string> names;
    for (const auto& section : sections_)
        names.push_back(section.name);
    return names;
}

// Following the state object -----------------------------------------------------

void ResultsListModel::rebuild() {
    // The reset brackets the whole rebuild, so views never see plain_ and sections_ part-way
    // through the change.
    beginResetModel();
    const auto& items = list().items();
    // Keys are made again only when the item count changed. With an equal count, the existing keys
    // are taken to belong to the same items. The saved keys are dropped once they have been used.
    if (sources_.size() != items.size()) {
        sources_.clear();
        sources_.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            sources_[i].keys = keysFor(items[i]);
        reusable_.clear();
    }
    // The matcher is made again on every rebuild, so the age cutoff follows now_() at that moment.
    matcher_.emplace(filters_, now_());

    std::vector<int> shown;
    const auto& kept = model_.kept();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto& each = sources_[i];
        // An item is visible unless its url is kept. Only visible items that pass the filters are
        // shown.
        each.visible = !kept.contains(items[i].url);
        each.shown = each.visible && passes(static_cast<int>(i));
        if (each.shown) shown.push_back(static_cast<int>(i));
    }
    // Shown rows are sorted before grouping, so plain_ and each section's rows come out in the
    // chosen order.
    std::stable_sort(shown.begin(), shown.end(), [this](int a, int b) { return before(a, b); });

    plain_.clear();
    sections_.clear();
    for (const int row : shown) {
        const auto& keys = sources_[static_cast<std::size_t>(row)].keys;
        if (source(row).kind != StorageKind::workspaces) {
            plain_.push_back(row);
            continue;
        }
        // Sections are looked up by their composed group name, and a new one is appended in the
        // order its first row appears.
        auto found = std::find_if(sections_.begin(), sections_.end(),
                                  [&](const Section& section) { return section.name == keys.group; });
        if (found == sections_.end()) found = sections_.insert(sections_.end(), Section{keys.group, {}, 0});
        found->rows.push_back(row);
        // Byte totals saturate instead of overflowing when folder sizes are very large.
        Saturating::add(found->bytes, source(row).measurement.bytes);
    }
    // Sections are then put in name order; show() relies on this order for its binary search.
    std::sort(sections_.begin(), sections_.end(),
              [](const Section& a, const Section& b) { return a.name < b.name; });
    filteredCount_ = shown.size();
    // Section start rows must be current before endResetModel, because views ask for rowCount and
    // data right after it.
    layoutSections();
    endResetModel();
    emit filteredChanged();
}

void ResultsListModel::keepKeysForReuse() {
    reusable_.clear();
    const auto& items = list().items();
    if (items.size() != sources_.size()) return;
    // Keys are moved out of sources_, which are rebuilt after the reset anyway. try_emplace keeps
    // the first item for a url that appears more than once.
    reusable_.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        reusable_.try_emplace(items[i].url, Reusable{items[i].title, items[i].kind, items[i].workspaceGroup,
                                                     std::move(sources_[i].keys)});
}

ResultsFilter::ItemKeys ResultsListModel::keysFor(const StorageItem& item) {
    const auto found = reusable_.find(item.url);
    // A saved key is used only if the title, kind and group still match, since the sort key,
    // search text and section name come from these and the url.
    if (found != reusable_.end() && found->second.title == item.title && found->second.kind == item.kind &&
        found->second.group == item.workspaceGroup)
        return std::move(found->second.keys);
    return ResultsFilter::keys(item);
}

void ResultsListModel::arrived(int first, int last) {
    // Only rows appended at the end can be followed one by one. An insertion anywhere else would
    // shift every later index, so the model starts over.
    if (static_cast<std::size_t>(first) != sources_.size()) {
        sources_.clear();
        rebuild();
        return;
    }
    const auto& kept = model_.kept();
    bool changed = false;
    for (int row = first; row <= last; ++row) {
        Source added;
        // New keys are made directly; saved keys only apply right after a reset.
        added.keys = ResultsFilter::keys(source(row));
        added.visible = !kept.contains(source(row).url);
        sources_.push_back(std::move(added));
        // A passing row is inserted at its sorted place; the others are recorded but not shown.
        if (sources_.back().visible && passes(row)) {
            show(row);
            changed = true;
        }
    }
    if (changed) emit filteredChanged();
}

void ResultsListModel::replaced(int first, int last) {
    const auto& kept = model_.kept();
    // Rows past the end of sources_ are skipped, and a negative first row is raised to 0.
    for (int row = std::max(first, 0); row <= last && static_cast<std::size_t>(row) < sources_.size();
         ++row) {
        // A shown row is removed first, so that its new title, size or group can place it
        // somewhere else.
        if (sources_[static_cast<std::size_t>(row)].shown) hide(row);
        auto& each = sources_[static_cast<std::size_t>(row)];
        each.keys = ResultsFilter::keys(source(row));
        // Drops the cached texts so that data() makes them again from the changed item.
        each.texts.reset();
        each.visible = !kept.contains(source(row).url);
        if (each.visible && passes(row)) show(row);
    }
    // Emitted even when no row was shown or hidden.
    emit filteredChanged();
}

void ResultsListModel::keptChanged() {
    const auto& kept = model_.kept();
    bool changed = false;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const int row = static_cast<int>(i);
        const bool visible = !kept.contains(source(row).url);
        // Only items whose kept state actually changed are touched.
        if (visible == sources_[i].visible) continue;
        sources_[i].visible = visible;
        if (!visible && sources_[i].shown) {
            hide(row);
            changed = true;
        } else if (visible && passes(row)) {
            show(row);
            changed = true;
        }
    }
    if (changed) emit filteredChanged();
}

// Placing one item -----------------------------------------------------------------

bool ResultsListModel::passes(int row) const {
    // Needs matcher_, which the constructor's rebuild() sets before any other call.
    return matcher_->passes(source(row), sources_[static_cast<std::size_t>(row)].keys);
}

bool ResultsListModel::before(int a, int b) const {
    return ResultsFilter::sortsBefore(source(a), sources_[static_cast<std::size_t>(a)].keys, source(b),
                                      sources_[static_cast<std::size_t>(b)].keys, filters_.order);
}

// Inserts one row where a full rebuild would put it. plain_ and each section's rows must already
// be sorted by before(), and sections_ by name.
void ResultsListModel::show(int row) {
    auto& each = sources_[static_cast<std::size_t>(row)];
    const auto sorted = [this, row](const std::vector<int>& rows) {
        // After every equal item: an arrival comes last in the visible order.
        return static_cast<int>(
            std::upper_bound(rows.begin(), rows.end(), row, [this](int a, int b) { return before(a, b); }) -
            rows.begin());
    };
    std::optional<std::size_t> grownSection;
    if (source(row).kind != StorageKind::workspaces) {
        const int at = sorted(plain_);
        beginInsertRows({}, at, at);
        plain_.insert(plain_.begin() + at, row);
    } else {
        // sections_ is sorted by name, so a binary search finds either the row's section or the
        // place for a new one.
        const auto found = std::lower_bound(
            sections_.begin(), sections_.end(), each.keys.group,
            [](const Section& section, const std::string& name) { return section.name < name; });
        const auto s = static_cast<std::size_t>(found - sections_.begin());
        if (found == sections_.end() || found->name != each.keys.group) {
            // A new section: its header and its first row.
            const int at = s < sections_.size() ? sectionStart(s) : rowCount();
            beginInsertRows({}, at, at + 1);
            sections_.insert(found, Section{each.keys.group, {row}, source(row).measurement.bytes});
        } else {
            const int at = sorted(found->rows);
            // The list row is the section's header row, plus one for the header, plus the row's
            // place among the section's rows.
            beginInsertRows({}, sectionStart(s) + 1 + at, sectionStart(s) + 1 + at);
            found->rows.insert(found->rows.begin() + at, row);
            Saturating::add(found->bytes, source(row).measurement.bytes);
            grownSection = s;
        }
    }
    // Section start rows are refreshed before endInsertRows, so rowCount and locate() agree with
    // the inserted rows.
    layoutSections();
    each.shown = true;
    ++filteredCount_;
    endInsertRows();
    // A grown section's header shows its folder count and total size, so it is repainted after the
    // insertion ends.
    if (grownSection) headerChanged(*grownSection);
}

void ResultsListModel::hide(int row) {
    // placeOf searches plain_ and every section in turn.
    const auto place = placeOf(row);
    sources_[static_cast<std::size_t>(row)].shown = false;
    // A row that was not placed anywhere only has its shown flag cleared; the count is left as it
    // was.
    if (!place) return;
    --filteredCount_;
    if (place->section < 0) {
        beginRemoveRows({}, place->index, place->index);
        plain_.erase(plain_.begin() + place->index);
        layoutSections();
        endRemoveRows();
        return;
    }
    const auto s = static_cast<std::size_t>(place->section);
    auto& section = sections_[s];
    const int header = sectionStart(s);
    // Removing a section's only row also removes its header, so two list rows go.
    if (section.rows.size() == 1) {
        beginRemoveRows({}, header, header + 1);
        sections_.erase(sections_.begin() + place->section);
        layoutSections();
        endRemoveRows();
        return;
    }
    beginRemoveRows({}, header + 1 + place->index, header + 1 + place->index);
    section.rows.erase(section.rows.begin() + place->index);
    // Summed afresh: a saturated sum cannot be taken apart.
    section.bytes = 0;
    for (const int each : section.rows)
        Saturating::add(section.bytes, source(each).measurement.bytes);
    layoutSections();
    endRemoveRows();
    headerChanged(s);
}

// A section of -1 means the row is in plain_, and index is its position there.
std::optional<ResultsListModel::Place> ResultsListModel::placeOf(int row) const {
    if (const auto at = std::find(plain_.begin(), plain_.end(), row); at != plain_.end())
        return Place{-1, static_cast<int>(at - plain_.begin())};
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& rows = sections_[s].rows;
        if (const auto at = std::find(rows.begin(), rows.end(), row); at != rows.end())
            return Place{static_cast<int>(s), static_cast<int>(at - rows.begin())};
    }
    return std::nullopt;
}

// Row layout -------------------------------------------------------------------------

void ResultsListModel::layoutSections() {
    sectionStarts_.resize(sections_.size());
    // Plain rows come first, and each section then takes a header row plus its rows. With 3 plain
    // rows and sections of 2 and 1 rows, the starts are 3 and 6.
    int start = static_cast<int>(plain_.size());
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        sectionStarts_[s] = start;
        start += 1 + static_cast<int>(sections_[s].rows.size());
    }
}

void ResultsListModel::headerChanged(std::size_t section) {
    const auto at = index(sectionStart(section));
    emit dataChanged(at, at, {Qt::DisplayRole});
}

std::pair<int, int> ResultsListModel::locate(int listRow) const {
    // The row must be within rowCount(). The result is an item's source row with -1, or -1 with a
    // section's index for a header.
    if (listRow < static_cast<int>(plain_.size())) return {plain_[static_cast<std::size_t>(listRow)], -1};
    // With starts 3 and 6, list row 6 finds section 1 at offset 0, which is its header. List row 5
    // finds section 0 at offset 2, which is that section's second row.
    const auto after = std::upper_bound(sectionStarts_.begin(), sectionStarts_.end(), listRow);
    const auto s = static_cast<std::size_t>(after - sectionStarts_.begin() - 1);
    const int offset = listRow - sectionStarts_[s];
    if (offset == 0) return {-1, static_cast<int>(s)};
    return {sections_[s].rows[static_cast<std::size_t>(offset - 1)], -1};
}

const StorageItem* ResultsListModel::itemAt(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    const auto [item, section] = locate(row);
    return item >= 0 ? &source(item) : nullptr;
}

int ResultsListModel::rowOf(const QString& identifier) const {
    // A linear scan over the rows; an identifier matches either a row's select identifier or its
    // safety identifier.
    for (int row = 0; row < rowCount(); ++row) {
        const auto at = index(row);
        if (at.data(IdentifierRole).toString() == identifier ||
            at.data(SafetyIdentifierRole).toString() == identifier)
            return row;
    }
    return -1;
}

int ResultsListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // With no sections, the list is just plain_. Otherwise the last section's start, its header
    // and its rows end the list; with the starts 3 and 6 and a last section of 1 row, that is 8
    // rows.
    return sectionStarts_.empty()
               ? static_cast<int>(plain_.size())
               : sectionStarts_.back() + 1 + static_cast<int>(sections_.back().rows.size());
}

// Texts --------------------------------------------------------------------------------

const ResultsListModel::Texts& ResultsListModel::texts(int row) const {
    const auto& each = sources_[static_cast<std::size_t>(row)];
    // Texts are made on first request and cached per source row; replaced() drops them when the
    // item changes.
    if (!each.texts) {
        const auto& item = source(row);
        // A name may hold a line break: a row draws and speaks each text on one
        // line. Right-to-left names are put in their order when drawn, after eliding.
        each.texts = Texts{
            .title = qt(UnicodeText::onOneLine(item.title)),
            .safety = qt(safetyTitle(item)),
            .shortPath = qt(UnicodeText::onOneLine(PathText::homeReplacedPath(item.url, model_.home()))),
            .size = qt(Formatting::byteCount(item.measurement.bytes)),
            .caption = qt(caption(item)),
            .select = QStringLiteral("select-") + qt(item.url),
            .safetyID = QStringLiteral("safety-status-") + qt(item.url),
        };
    }
    return *each.texts;
}

// Drawn, a right-to-left name is isolated, so the counts stay after it; screen
// readers get the letters' order.
QString ResultsListModel::headerText(const Section& section, bool drawn) const {
    // The header reads, for example, "name · 2 folders · size estimated". The size is the
    // section's saturated byte total.
    const auto name = UnicodeText::onOneLine(section.name);
    return qt((drawn ? UnicodeText::namesInOrder(name) : name) + " · " +
              Formatting::counted(static_cast<std::int64_t>(section.rows.size()), "folder", "folders") +
              " · " + Formatting::byteCount(section.bytes) + " estimated");
}

QVariant ResultsListModel::data(const QModelIndex& index, int role) const {
    // Only valid top-level indexes give data; anything else returns an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto [row, section] = locate(index.row());
    // A header answers display, accessible text, header and identifier roles, and gives nothing
    // for the rest.
    if (row < 0) {
        const auto& header = sections_[static_cast<std::size_t>(section)];
        switch (role) {
        case Qt::DisplayRole:
            return headerText(header, true);
        case Qt::AccessibleTextRole:
            return headerText(header, false);
        case HeaderRole:
            return true;
        case IdentifierRole:
            // A header's identifier is built from the composed section name.
            return QStringLiteral("workspace-group-") + qt(header.name);
        default:
            return {};
        }
    }
    const auto& item = source(row);
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return texts(row).title;
    // What a screen reader says of a row: the title, size and safety line,
    // then where it is and the caption.
    case Qt::AccessibleTextRole:
        // Screen readers hear the title, size and safety line as the text, with the path and
        // caption given as the description.
        return texts(row).title + QStringLiteral(", ") + texts(row).size + QStringLiteral(", ") +
               texts(row).safety;
    case Qt::AccessibleDescriptionRole:
        return texts(row).shortPath + QStringLiteral(", ") + texts(row).caption;
    case HeaderRole:
        return false;
    case PathRole:
        return qt(item.url);
    case IdentifierRole:
        return texts(row).select;
    case SafetyIdentifierRole:
        return texts(row).safetyID;
    case SafetyTextRole:
        return texts(row).safety;
    case RecommendedRole:
        return safetyRecommended(item);
    case ShortPathRole:
        return texts(row).shortPath;
    case SizeTextRole:
        return texts(row).size;
    case CaptionRole:
        return texts(row).caption;
    case KindRole:
        return qt(rawValue(item.kind));
    case SelectedRole:
        // Read live from the state object's selection, so it needs no cache; the selectedChanged
        // connection repaints every row.
        return model_.selected().contains(item.url);
    case SelectableRole:
        return item.selectable();
    case ToggleLabelRole:
        return QStringLiteral("Select ") + texts(row).title;
    case DetailsLabelRole:
        return QStringLiteral("Details for ") + texts(row).title;
    default:
        return {};
    }
}

QHash<int, QByteArray> ResultsListModel::roleNames() const {
    // The added names extend, and do not replace, the default role names.
    auto names = QAbstractListModel::roleNames();
    names.insert({{HeaderRole, "header"},
                  {PathRole, "path"},
                  {IdentifierRole, "identifier"},
                  {SafetyIdentifierRole, "safetyIdentifier"},
                  {TitleRole, "title"},
                  {SafetyTextRole, "safety"},
                  {RecommendedRole, "recommended"},
                  {ShortPathRole, "shortPath"},
                  {SizeTextRole, "size"},
                  {CaptionRole, "caption"},
                  {KindRole, "kind"},
                  {SelectedRole, "selected"},
                  {SelectableRole, "selectable"},
                  {ToggleLabelRole, "toggleLabel"},
                  {DetailsLabelRole, "detailsLabel"}});
    return names;
}

} // namespace sorvane
