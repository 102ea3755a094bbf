#pragma once

#include "Core/history/StorageGrowthChange.h"
#include "Core/model/StorageItem.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace sorvane {

class FileReveal;
class LabelledValue;
class SafetyEvidenceView;
class SheetScrollArea;
class SymbolView;
class StorageModel;

// Everything known about one found item: where it is, its sizes and how they
// changed, its dates, how to recreate it, its protection and its safety
// evidence. It always shows the model's current version of the item, so a
// re-check started here updates it in place. From it the user re-checks, shows
// the item in the file manager, or keeps it.
class DetailSheet final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int width = 600;
    static constexpr int padding = 26;
    static constexpr int scrollHeight = 520;
    static constexpr int contentSpacing = 16;

    // The model and the reveal must outlive the sheet.
    DetailSheet(StorageItem item, StorageModel& model, FileReveal& reveal, QWidget* parent = nullptr);

    // The model's entry with the item's path, else the item as presented.
    StorageItem current() const;

    // "No change", "+" and the growth, or "−" (U+2212) and the shrinkage, as byte counts.
    static std::string changedSize(std::int64_t delta);
    // A daily rate in the largest decimal unit it reaches, 1 to 3 significant
    // digits: "+2.5 GB/day", "-1.23 KB/day", "0 bytes/day".
    static std::string observedRate(double bytesPerDay);

  private:
    void refresh();
    void display(const StorageItem& item, const std::optional<StorageGrowthChange>& change);
    void showGrowth(const std::optional<StorageGrowthChange>& change);
    void checkSafety();
    void revealItem();
    void keepItem();

    StorageItem item_;
    StorageModel& model_;
    FileReveal& reveal_;

    // What is drawn now; redrawn only when one of them changes.
    std::optional<StorageItem> shown_;
    std::optional<StorageGrowthChange> shownChange_;

    QLabel* title_ = nullptr;
    SymbolView* symbol_ = nullptr;
    QLabel* path_ = nullptr;
    SheetScrollArea* scroll_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QLabel* explanation_ = nullptr;
    LabelledValue* bytes_ = nullptr;
    LabelledValue* logicalBytes_ = nullptr;
    QWidget* growth_ = nullptr;
    LabelledValue* files_ = nullptr;
    LabelledValue* modified_ = nullptr;
    LabelledValue* lastBoot_ = nullptr;
    QLabel* lastBootCaption_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* rebuild_ = nullptr;
    QWidget* protection_ = nullptr;
    QLabel* protectionText_ = nullptr;
    SafetyEvidenceView* evidence_ = nullptr;
    QPushButton* check_ = nullptr;
    QLabel* reviewCaption_ = nullptr;
    QLabel* revealProblem_ = nullptr;
};

} // namespace sorvane
