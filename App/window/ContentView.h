#pragma once

// The main window. Map of this header, in order:
//   what the window is built with
//   the view state it keeps: the results' filters, which sheet shows
//   private: layout (ContentView.cpp), toolbar and sheets (ContentViewActions.cpp)

#include "App/window/ResultsFilter.h"
#include "Core/base/Date.h"
#include "Core/model/StorageItem.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QToolBar;

namespace sorvane {

class ControlsRow;
class DisplaySettings;
class FileReveal;
class FolderChooser;
class ResultsListModel;
class Sidebar;
class StorageModel;
class WoodlandMotion;

// A sidebar of categories beside a detail column (header with the total and the
// storage bar, the controls row, the results and the footer), under a toolbar of
// scan commands. Everything shown comes from the model; the window itself keeps
// only its view state, which is never saved.
class ContentView : public QMainWindow {
    Q_OBJECT

  public:
    // Sheets, in the order their flags are listed.
    enum class Sheet { settings, review, plan, detail };

    // What the window shows and works with besides the model; all of it must
    // outlive the window.
    struct Context {
        const DisplaySettings& display;
        FileReveal& reveal;
        // The date the age filter counts back from.
        std::function<Date()> now;
        // Where the settings sheet asks for folders; null: Qt's folder dialog.
        FolderChooser* folders = nullptr;
    };

    ContentView(StorageModel& model, const Context& context, QWidget* parent = nullptr);
    ~ContentView() override;

    StorageModel& model() const { return model_; }
    // The filtered results; the controls row writes its filters.
    ResultsListModel& results() const { return *results_; }

    // The sidebar's category, the filter text, the order and the age filter.
    const ResultFilters& filters() const;
    // "all", a kind's raw value, or absent (no row chosen: nothing listed).
    void setCategory(const std::optional<std::string>& category);

    bool settings() const { return settings_; }
    void setSettings(bool shown);
    bool review() const { return review_; }
    void setReview(bool shown);
    bool showPlan() const { return showPlan_; }
    void setShowPlan(bool shown);
    const std::optional<StorageItem>& inspecting() const { return inspecting_; }
    void setInspecting(const std::optional<StorageItem>& item);
    // Any of the four sheets is shown.
    bool sheetShown() const;
    // The open dialog of a sheet, if any.
    QDialog* sheet(Sheet which) const { return sheets_[static_cast<std::size_t>(which)]; }

    WoodlandMotion& motion() const { return *motion_; }

  signals:
    void sheetShownChanged(bool shown);

  private:
    // ContentView.cpp
    QWidget* makeSidebar(const DisplaySettings& display);
    QWidget* makeDetail(const Context& context);

    // ContentViewActions.cpp
    void makeToolbar();
    void updateToolbar();
    void present(Sheet which, bool shown);
    QDialog* makeSheet(Sheet which);
    void sheetsChanged();
    void giveFocusBack(Sheet which);

    StorageModel& model_;
    ResultsListModel* results_;
    FileReveal& reveal_;
    std::unique_ptr<FolderChooser> systemFolders_;
    FolderChooser& folders_;

    bool settings_ = false;
    bool review_ = false;
    bool showPlan_ = false;
    std::optional<StorageItem> inspecting_;
    // What the first change handler last saw.
    bool sheetShownBefore_ = false;

    Sidebar* sidebar_ = nullptr;
    WoodlandMotion* motion_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QAction* locations_ = nullptr;
    QAction* pause_ = nullptr;
    QAction* stop_ = nullptr;
    QAction* scan_ = nullptr;
    std::array<QPointer<QDialog>, 4> sheets_{};
    // The control each open sheet was opened from, which the focus goes back to.
    std::array<QPointer<QWidget>, 4> openers_{};
    // The results, where the focus goes back when that control cannot take it.
    QWidget* list_ = nullptr;
};

} // namespace sorvane
