#pragma once

#include <QWidget>

class QLabel;

namespace sorvane {

class StorageBar;
class StorageModel;

// The headline over the results: the motto, the total of every visible item with
// its count, and the storage bar. Filters never change what it shows.
class StorageHeader : public QWidget {
    Q_OBJECT

  public:
    explicit StorageHeader(StorageModel& model, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    StorageModel& model_;
    QLabel* total_;
    QLabel* count_;
    StorageBar* bar_;
};

} // namespace sorvane
