/*
 * Decides, without Qt, which stored items show in the results list and in what order. keys()
 * derives each item's name sort key, folded search text and section name once. A Matcher readies
 * the filters once and then tests each item against those keys. sortsBefore compares two items in
 * the chosen order. filtered() runs these over a list, and workspaceGroups() names the work-folder
 * sections of a filtered result.
 */
#include "App/window/ResultsFilter.h"

#include "Core/base/StandardOrder.h"
#include "Core/base/UnicodeText.h"

#include <algorithm>

namespace sorvane::ResultsFilter {

std::string sectionName(const StorageItem& item) {
    return UnicodeText::composed(item.workspaceGroup ? *item.workspaceGroup : otherGroup);
}

ItemKeys keys(const StorageItem& item) {
    ItemKeys made;
    made.name = StandardOrder::sortKey(item.title);
    // The url is appended with no separator, so a query can match across the end of the title and
    // the start of the path.
    made.text = UnicodeText::caseFolded(item.title + item.url);
    if (item.kind == StorageKind::workspaces) made.group = sectionName(item);
    return made;
}

Matcher::Matcher(const ResultFilters& filters, Date now)
    : category_(filters.category), anyText_(filters.query.empty()),
      foldedQuery_(UnicodeText::caseFolded(filters.query)) {
    // An age of 0 sets no cutoff. Any other age passes only items whose change date lies before
    // the cutoff, so undated items fail.
    if (filters.age != 0) cutoff_ = daysBefore(now, filters.age);
}

bool Matcher::passes(const StorageItem& item, const ItemKeys& keys) const {
    if (!category_) return false;
    if (*category_ != allCategories && *category_ != rawValue(item.kind)) return false;
    // An empty query skips the search. Otherwise the folded query must occur somewhere in the
    // folded title and path.
    if (!anyText_ && keys.text.find(foldedQuery_) == std::string::npos) return false;
    if (cutoff_ && !(item.measurement.modified && *item.measurement.modified < *cutoff_)) return false;
    return true;
}

bool sortsBefore(const StorageItem& a, const ItemKeys& keysA, const StorageItem& b, const ItemKeys& keysB,
                 std::string_view order) {
    // Oldest first. A dated item goes before an undated one, and two undated items are equal.
    if (order == "age") {
        const auto& dateA = a.measurement.modified;
        const auto& dateB = b.measurement.modified;
        // An absent date counts as the distant future.
        return dateA && (!dateB || *dateA < *dateB);
    }
    if (order == "name") return keysA.name < keysB.name;
    // Any order other than "age" or "name" sorts by size, largest first.
    return a.measurement.bytes > b.measurement.bytes;
}

Items filtered(const Items& visibleItems, const ResultFilters& filters, Date now) {
    const Matcher matcher(filters, now);
    struct Entry {
        const StorageItem* item;
        ItemKeys keys;
    };
    // Keys are made once per item and kept beside it, so the sort compares ready keys.
    std::vector<Entry> kept;
    for (const StorageItem& item : visibleItems) {
        auto itemKeys = keys(item);
        if (matcher.passes(item, itemKeys)) kept.push_back({&item, std::move(itemKeys)});
    }
    // A stable sort, so items that are equal in the chosen order keep their order from
    // visibleItems.
    std::stable_sort(kept.begin(), kept.end(), [&](const Entry& a, const Entry& b) {
        return sortsBefore(*a.item, a.keys, *b.item, b.keys, filters.order);
    });
    Items result;
    result.reserve(kept.size());
    for (const auto& entry : kept)
        result.push_back(std::cref(*entry.item));
    return result;
}

std::vector<std::string> workspaceGroups(const Items& filtered) {
    std::vector<std::string> groups;
    for (const StorageItem& item : filtered)
        if (item.kind == StorageKind::workspaces) groups.push_back(sectionName(item));
    // Composed UTF-8 in byte order is Unicode scalar order of the composed text.
    std::sort(groups.begin(), groups.end());
    // unique only drops adjacent repeats, so the sort must come first; after it each name is left
    // once.
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

} // namespace sorvane::ResultsFilter
