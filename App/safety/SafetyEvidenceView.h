#pragma once

#include "Core/model/StorageItem.h"

#include <QWidget>

class QVBoxLayout;

namespace sorvane {

// The detail sheet's evidence panel: the verdict headline, a fixed caution, the
// observations worst first and the checks still unverified. Read-only: it
// states observations, never permission.
class SafetyEvidenceView final : public QWidget {
    Q_OBJECT

  public:
    explicit SafetyEvidenceView(StorageItem item, QWidget* parent = nullptr);

    const StorageItem& item() const { return item_; }
    void setItem(StorageItem item);

  private:
    void rebuild();

    StorageItem item_;
    QVBoxLayout* layout_;
};

} // namespace sorvane
