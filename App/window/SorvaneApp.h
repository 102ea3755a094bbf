#pragma once

#include "Core/base/Date.h"

#include <functional>
#include <memory>

namespace sorvane {

class AppUpdater;
class ContentView;
class DisplaySettings;
class FileReveal;
class FolderChooser;
class StorageModel;

// The application: the one model of the run, made at once, and the window scene
// with its menus, made with the updater when first installed.
class SorvaneApp {
  public:
    static constexpr int minimumWidth = 960;
    static constexpr int minimumHeight = 660;
    static constexpr int firstWidth = 1100;
    static constexpr int firstHeight = 760;

    using UpdaterFactory = std::function<std::unique_ptr<AppUpdater>()>;

    // What the application is made of; tests hand in their own.
    struct Parts {
        std::unique_ptr<DisplaySettings> display;
        std::unique_ptr<StorageModel> model;
        // Called once, when the scene is first installed.
        UpdaterFactory makeUpdater;
        std::unique_ptr<FileReveal> reveal;
        std::function<Date()> now;
        // Where the settings sheet asks for folders; null: Qt's folder dialog.
        FolderChooser* folders = nullptr;
    };

    // This machine: its model, the desktop's appearance and file manager, the
    // information list's updater and the system clock.
    SorvaneApp();
    explicit SorvaneApp(Parts parts);
    ~SorvaneApp();

    StorageModel& model() const { return *parts_.model; }
    // Absent until the scene is installed.
    AppUpdater* updater() const { return updater_.get(); }

    // The window "storage", built on the first call: the main window for the
    // model at its first size, with the Help menu's update item.
    ContentView& scene();

  private:
    Parts parts_;
    std::unique_ptr<AppUpdater> updater_;
    std::unique_ptr<ContentView> window_;
};

} // namespace sorvane
