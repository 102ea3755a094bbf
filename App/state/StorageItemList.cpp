/*
 * Implements the list model over a vector of StorageItem: rows read `items_`, with the title under
 * the display role and the url under the "path" role. Each mutator wraps its change in the
 * matching Qt notification (a reset, a row insertion or a dataChanged for one row), so a view
 * attached to the model redraws only the rows that actually changed.
 */
#include "App/state/StorageItemList.h"

#include <iterator>

namespace sorvane {

int StorageItemList::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so any valid parent yields zero rows.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant StorageItemList::data(const QModelIndex& index, int role) const {
    // Rejects indexes of another model or out of range, so the row can index `items_` directly.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& item = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(item.title);
    case PathRole:
        return QString::fromStdString(item.url);
    default:
        return {};
    }
}

QHash<int, QByteArray> StorageItemList::roleNames() const {
    auto names = QAbstractListModel::roleNames();
    names.insert(PathRole, "path");
    return names;
}

std::vector<StorageItem> StorageItemList::replaceAll(std::vector<StorageItem> items) {
    beginResetModel();
    std::swap(items_, items);
    endResetModel();
    // After the swap `items` holds the old contents, handed back to the caller to free.
    return items;
}

void StorageItemList::append(std::vector<StorageItem> batch) {
    if (batch.empty()) return;
    const auto first = static_cast<int>(items_.size());
    // With 10 rows and a batch of 3, this announces rows 10 through 12.
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    items_.insert(items_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    endInsertRows();
}

void StorageItemList::replace(std::size_t row, StorageItem item) {
    // `row` must be below the size; it is not checked here.
    items_[row] = std::move(item);
    const auto changed = index(static_cast<int>(row));
    emit dataChanged(changed, changed);
}

} // namespace sorvane
