#pragma once

#include <QWidget>

#include <array>
#include <optional>
#include <string>

class QLabel;
class QListWidget;

namespace sorvane {

class StorageModel;

// The window's left column: the application's name, the category list ("All
// storage found" and one row per kind with its count of visible items) and the
// privacy promise with the home volume's free space. It draws on whatever lies
// behind it.
class Sidebar : public QWidget {
    Q_OBJECT

  public:
    explicit Sidebar(StorageModel& model, QWidget* parent = nullptr);

    // Selects the row of "all" or a kind's raw value; absent selects none.
    void setCategory(const std::optional<std::string>& category);

  signals:
    // The user chose a row, or deselected the chosen one (absent).
    void categoryChosen(const std::optional<std::string>& category);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fitRows();
    void updateCounts();
    void selectionChanged();
    void forgetCurrentWhenEmpty();
    void colourCounts();
    std::optional<std::string> selectedCategory() const;

    StorageModel& model_;
    QListWidget* list_;
    std::array<QLabel*, 6> counts_{};
    QLabel* freeSpace_;
    bool selecting_ = false;
};

} // namespace sorvane
