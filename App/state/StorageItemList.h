#pragma once

#include "Core/model/StorageItem.h"

#include <QAbstractListModel>

#include <cstddef>
#include <vector>

namespace sorvane {

// The shown results as a list model, so a view redraws only what changed: each
// poll batch of a running scan is one insertion; only a new scan, its result, a
// saved scan and a changed scope or folder list replace the whole list; a
// safety re-check changes its one row.
class StorageItemList final : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { PathRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    const std::vector<StorageItem>& items() const { return items_; }
    const StorageItem& at(std::size_t row) const { return items_[row]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the title; PathRole: the path.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // One reset. Returns the items it replaced, so the caller can let them go
    // where freeing thousands of them does not hold up the window.
    [[nodiscard]] std::vector<StorageItem> replaceAll(std::vector<StorageItem> items);
    // One insertion at the end; nothing for an empty batch.
    void append(std::vector<StorageItem> batch);
    // One row changed in place.
    void replace(std::size_t row, StorageItem item);

  private:
    std::vector<StorageItem> items_;
};

} // namespace sorvane
