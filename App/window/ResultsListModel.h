#pragma once

// The rows of the results list: the filtered items that are not work folders,
// then one section per work-folder group (a header row and its items).
//
// Map of the class, in order:
//   roles (what the delegate and the tests read of a row)
//   the window's filters and the filtered list ("Select visible" reads it)
//   private: following the state object (arrivals, one replaced item, a reset,
//            the kept set), placing one item, the row layout, the text cache
//
// The filtered list is kept, not recomputed per call: an arrival is inserted at
// its sorted place and only a change of filters or a new result list resets it.

#include "App/window/ResultsFilter.h"
#include "Core/base/Date.h"
#include "Core/base/KeyedHash.h"
#include "Core/model/StorageItem.h"

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorvane {

class StorageModel;
class StorageItemList;

class ResultsListModel final : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        HeaderRole = Qt::UserRole + 1, // bool: a section header, not an item
        PathRole,                      // the item's path
        IdentifierRole,                // "workspace-group-<name>" or "select-<path>"
        SafetyIdentifierRole,          // "safety-status-<path>"
        TitleRole,
        SafetyTextRole,
        RecommendedRole, // bool: the safety line takes the accent colour
        ShortPathRole,
        SizeTextRole,
        CaptionRole,
        KindRole,       // the kind's raw value
        SelectedRole,   // bool
        SelectableRole, // bool
        // The accessible labels of the row's two controls: "Select <title>" and
        // "Details for <title>".
        ToggleLabelRole,
        DetailsLabelRole,
    };

    // `now` gives the date the age filter counts back from.
    ResultsListModel(StorageModel& model, std::function<Date()> now, QObject* parent = nullptr);

    StorageModel& storage() const { return model_; }

    const ResultFilters& filters() const { return filters_; }
    void setFilters(ResultFilters filters);
    void setCategory(std::optional<std::string> category);
    void setQuery(std::string query);
    void setOrder(std::string order);
    void setAge(std::int64_t age);

    // The filtered items in the chosen order, as the list shows them apart from
    // the work folders' sections.
    ResultsFilter::Items filtered() const;
    std::size_t filteredCount() const { return filteredCount_; }
    // Some filtered item may enter a plan.
    bool anySelectable() const;
    // Section names in order.
    std::vector<std::string> workspaceGroups() const;

    // The item of a row; nothing for a header.
    const StorageItem* itemAt(int row) const;
    // The row whose IdentifierRole or SafetyIdentifierRole is `identifier`; -1 when none.
    int rowOf(const QString& identifier) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    // After any change of the filtered list (the count, an item, the order).
    void filteredChanged();

  private:
    struct Section {
        std::string name;
        std::vector<int> rows; // source rows in sorted order
        std::int64_t bytes = 0;
    };
    // Texts of one source row, made when first drawn.
    struct Texts {
        QString title, safety, shortPath, size, caption, select, safetyID;
    };
    struct Source {
        ResultsFilter::ItemKeys keys;
        bool visible = false; // not kept
        bool shown = false;   // visible and passing the filters
        mutable std::optional<Texts> texts;
    };
    // The keys of an item of the list being replaced, with what they were made
    // of: the new list mostly holds the same items again.
    struct Reusable {
        std::string title;
        StorageKind kind;
        std::optional<std::string> group;
        ResultsFilter::ItemKeys keys;
    };
    struct Place {
        int section = -1; // -1: the plain rows
        int index = 0;    // within the plain rows or the section
    };

    const StorageItemList& list() const;
    const StorageItem& source(int row) const;

    void rebuild();
    void keepKeysForReuse();
    ResultsFilter::ItemKeys keysFor(const StorageItem& item);
    void arrived(int first, int last);
    void replaced(int first, int last);
    void keptChanged();

    bool passes(int row) const;
    bool before(int a, int b) const;
    // Inserts or removes one source row with the row signals.
    void show(int row);
    void hide(int row);
    std::optional<Place> placeOf(int row) const;
    void layoutSections();
    int sectionStart(std::size_t section) const { return sectionStarts_[section]; }
    void headerChanged(std::size_t section);

    const Texts& texts(int row) const;
    QString headerText(const Section& section, bool drawn) const;
    // The source row and section of a list row: {row, -1} for an item,
    // {-1, section} for a header.
    std::pair<int, int> locate(int listRow) const;

    StorageModel& model_;
    std::function<Date()> now_;
    ResultFilters filters_;
    std::optional<ResultsFilter::Matcher> matcher_;

    std::vector<Source> sources_;                                   // parallel to the item list
    std::unordered_map<std::string, Reusable, KeyedHash> reusable_; // by path, only across a reset
    std::vector<int> plain_; // source rows of the items outside work folders
    std::vector<Section> sections_;
    std::vector<int> sectionStarts_; // list row of each section's header
    std::size_t filteredCount_ = 0;
};

} // namespace sorvane
