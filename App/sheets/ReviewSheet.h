#pragma once

#include "Core/model/StorageItem.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;

namespace sorvane {

// The selected items before a preview plan is built: what each is, what a plan
// would propose, and, when a simulator is among them, an acknowledgement asked
// for first. Nothing here changes anything; "Create preview plan" hands the
// acknowledgement to `perform`, which starts the model's plan build.
class ReviewSheet final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int width = 650;
    static constexpr int padding = 26;
    static constexpr int scrollHeight = 280;

    using Perform = std::function<void(bool allowSimulators)>;

    ReviewSheet(std::vector<StorageItem> items, Perform perform, QWidget* parent = nullptr);

    const std::vector<StorageItem>& items() const { return items_; }

  private:
    void confirm();

    std::vector<StorageItem> items_;
    Perform perform_;
    bool acknowledged_ = false;
    QPushButton* confirm_ = nullptr;
};

} // namespace sorvane
