#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace sorvane {

class ResultsListModel;
class StorageModel;

// The row under the headline: the filter field ("search"), the sort and age
// pickers and "Select visible". They write the results' filters and the state
// object's selection. The window gives the row its background.
class ControlsRow final : public QWidget {
    Q_OBJECT

  public:
    explicit ControlsRow(ResultsListModel& results, QWidget* parent = nullptr);

    QLineEdit* search() const { return search_; }

    // Adds every selectable item of the filtered list to the selection; never
    // removes one.
    void selectVisible();

  private:
    void refreshSelectVisible();

    ResultsListModel& results_;
    StorageModel& model_;
    QLineEdit* search_;
    QComboBox* sort_;
    QComboBox* age_;
    QPushButton* selectVisible_;
};

} // namespace sorvane
