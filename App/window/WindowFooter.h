#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace sorvane {

class StorageModel;

// The bottom of the detail column: what the last scan covered, its notes, the
// status line with the low-space notice and the preview reminder, "View plan…"
// while a plan exists, and the selection bar while items are selected. It
// writes only the selection; the plan and review sheets belong to the window.
class WindowFooter : public QWidget {
    Q_OBJECT

  public:
    explicit WindowFooter(StorageModel& model, QWidget* parent = nullptr);

  signals:
    void viewPlanRequested();
    void reviewRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fitNotes();
    void showCoverage();
    void showNotes();
    void showStatus();
    void showNotice();
    void showPlanButton();
    void showSelection();

    StorageModel& model_;
    QWidget* coverage_;
    QLabel* coverageCounts_;
    QLabel* lastFinished_;
    QWidget* notes_;
    QToolButton* notesToggle_;
    QTextEdit* notesText_;
    QLabel* status_;
    QWidget* lowSpace_;
    QLabel* lowSpaceText_;
    QLabel* capacityUnavailable_;
    QPushButton* viewPlan_;
    QWidget* selectionBar_;
    QLabel* selectionSummary_;
    QPushButton* review_;
};

} // namespace sorvane
