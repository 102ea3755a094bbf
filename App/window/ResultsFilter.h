#pragma once

#include "Core/base/Date.h"
#include "Core/model/StorageItem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// The window's choices that decide which results show and in which order.
struct ResultFilters {
    // "all", a kind's raw value, or absent when no sidebar row is selected (then
    // nothing passes).
    std::optional<std::string> category = std::string("all");
    std::string query;          // as typed: never trimmed
    std::string order = "size"; // "size", "age" or "name"
    std::int64_t age = 0;       // days: 0, 30 or 90

    friend bool operator==(const ResultFilters&, const ResultFilters&) = default;
};

// The rules behind the results list, free of Qt so that the list model, the
// "Select visible" command and the tests share them.
namespace ResultsFilter {

inline constexpr std::string_view allCategories = "all";
inline constexpr std::string_view otherGroup = "Other developer folders";

using Items = std::vector<std::reference_wrapper<const StorageItem>>;

// What filtering and ordering need of one item, made once per item: ICU work per
// comparison would dominate a sort of thousands of rows.
struct ItemKeys {
    std::string name;  // the title's sort key in the standard name order
    std::string text;  // title and path joined, case-folded
    std::string group; // a work folder's section name, composed; empty for other kinds
};

ItemKeys keys(const StorageItem& item);

// The section a work folder is listed in: its group, or the fallback, composed so
// that canonically equivalent names make one section.
std::string sectionName(const StorageItem& item);

// The filters made ready for many items: the folded query and the age cutoff.
class Matcher {
  public:
    Matcher(const ResultFilters& filters, Date now);
    bool passes(const StorageItem& item, const ItemKeys& keys) const;

  private:
    std::optional<std::string> category_;
    bool anyText_ = true;
    std::string foldedQuery_;
    std::optional<Date> cutoff_;
};

// `a` goes strictly before `b` in `order`. Equal items keep their arrival order,
// so a stable sort or an insertion after its equals places an item.
bool sortsBefore(const StorageItem& a, const ItemKeys& keysA, const StorageItem& b, const ItemKeys& keysB,
                 std::string_view order);

// `visibleItems` that pass `filters` at `now`, in the chosen order.
Items filtered(const Items& visibleItems, const ResultFilters& filters, Date now);

// The section names of the work folders in `filtered`, each once, in Unicode
// scalar order (so "Zeta" before "alpha").
std::vector<std::string> workspaceGroups(const Items& filtered);

} // namespace ResultsFilter

} // namespace sorvane
