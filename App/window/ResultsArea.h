#pragma once

#include "Core/model/StorageItem.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace sorvane {

class FileReveal;
class ResultsListModel;
class ResultsView;
class StorageModel;

// The detail column's results: a progress bar while the state object is busy,
// above one of three states: the empty state before anything was scanned or
// loaded, the list, or "no matches" when filters or kept items leave nothing.
class ResultsArea final : public QWidget {
    Q_OBJECT

  public:
    enum class Shown { empty, list, noMatches };

    ResultsArea(ResultsListModel& results, FileReveal& reveal, QWidget* parent = nullptr);

    ResultsView* view() const { return view_; }
    Shown shown() const;

    // The empty state's caption for a scope and its folders.
    static QString suggestedLocations(const StorageModel& model);

  signals:
    // The empty state's "Scan settings…".
    void settingsRequested();
    void detailsRequested(const sorvane::StorageItem& item);

  private:
    QWidget* makeEmptyState();
    QWidget* makeNoMatches();
    void showPage(QWidget* page);
    void refresh();

    ResultsListModel& results_;
    StorageModel& model_;
    ResultsView* view_;
    QWidget* progressRow_;
    QStackedWidget* stack_;
    QWidget* empty_;
    QWidget* noMatches_;
    QLabel* caption_;
    QPushButton* startScan_;
    QLabel* noMatchesTitle_;
    QLabel* noMatchesText_;
    QPushButton* showKept_;
};

} // namespace sorvane
