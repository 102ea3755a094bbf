#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace sorvane {

// Asks the user for folders. The settings sheet calls it; tests hand it a fake.
class FolderChooser {
  public:
    using Chosen = std::function<void(const std::vector<std::string>& paths)>;

    virtual ~FolderChooser() = default;
    // Opens over `sheet` and returns at once. `chosen` runs once with the chosen
    // folders in the chooser's order when the user confirms, never on a cancel.
    virtual void choose(QWidget& sheet, Chosen chosen) = 0;
};

// Qt's own folder dialog, modal to the sheet so the sheet cannot be saved while
// it is open; several folders may be chosen at once. Nothing in it deletes,
// renames, makes or moves a file or folder, nor lets a drop elsewhere move one.
class SystemFolderChooser final : public FolderChooser {
  public:
    void choose(QWidget& sheet, Chosen chosen) override;
};

} // namespace sorvane
