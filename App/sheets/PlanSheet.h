#pragma once

#include "Core/plan/CleanupPlan.h"

#include <QDialog>

#include <string>
#include <string_view>

class QClipboard;

namespace sorvane {

// A built preview plan, item by item, with its JSON for the clipboard. Nothing
// here changes anything on disk.
class PlanSheet final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int width = 650;
    static constexpr int padding = 26;
    static constexpr int scrollHeight = 300;

    // `home` shortens the paths shown; the clipboard must outlive the sheet.
    PlanSheet(CleanupPlan plan, std::string home, QClipboard& clipboard, QWidget* parent = nullptr);

    const CleanupPlan& plan() const { return plan_; }

    // What a plan proposes for an item, in words.
    static std::string_view operationText(PlannedOperation operation);

  private:
    void copyJSON();

    CleanupPlan plan_;
    std::string home_;
    QClipboard& clipboard_;
};

} // namespace sorvane
