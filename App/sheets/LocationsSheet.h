#pragma once

#include "Core/model/ScanScope.h"

#include <QDialog>

#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace sorvane {

class FolderChooser;
class StorageModel;

// The scan settings: scope, folders, automatic refresh and the low-space notice.
// The sheet edits a copy of the model's settings and hands it over only on
// "Save locations"; "Cancel" and Escape throw the copy away. "Show all kept
// items" is the one action that changes the model while the sheet stays open.
class LocationsSheet final : public QDialog {
    Q_OBJECT

  public:
    static constexpr int width = 570;
    static constexpr int padding = 24;
    static constexpr int scrollHeight = 520;
    static constexpr int listHeight = 180;
    static constexpr std::string_view foldersHeading = "Folders to scan";
    static constexpr std::string_view additionalHeading = "Additional locations (optional)";

    // The model and the chooser must outlive the sheet.
    LocationsSheet(StorageModel& model, FolderChooser& chooser, QWidget* parent = nullptr);

    // The view state being edited.
    const std::vector<std::string>& draft() const { return draft_; }
    ScanScope scope() const { return scope_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setScope(ScanScope scope);
    void findProjectLocations();
    void addFolders();
    void append(const std::vector<std::string>& chosen);
    void remove(std::size_t position);
    void showAllKept();
    void saveLocations();
    void showDraft();
    void showKeptButton();

    StorageModel& model_;
    FolderChooser& chooser_;

    std::vector<std::string> draft_;
    ScanScope scope_ = ScanScope::mac;

    QAbstractButton* macScope_ = nullptr;
    QAbstractButton* foldersScope_ = nullptr;
    QLabel* heading_ = nullptr;
    QScrollArea* list_ = nullptr;
    // The folder rows, then a stretch.
    QVBoxLayout* rows_ = nullptr;
    QCheckBox* refresh_ = nullptr;
    QCheckBox* lowSpaceWarnings_ = nullptr;
    QPushButton* showKept_ = nullptr;
};

} // namespace sorvane
