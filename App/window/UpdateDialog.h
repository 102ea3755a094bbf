#pragma once

#include "App/state/UpdateChecker.h"

#include <QDialog>
#include <QUrl>

#include <functional>

class QWidget;

namespace sorvane {

class AppUpdater;

// The answer of one update check. A newer release's page opens only when its
// link is clicked.
class UpdateDialog : public QDialog {
    Q_OBJECT

  public:
    using LinkOpener = std::function<void(const QUrl&)>;

    // Without an opener, links go to the desktop's browser.
    explicit UpdateDialog(const UpdateOutcome& outcome, QWidget* parent = nullptr, LinkOpener openLink = {});

    // Opens a dialog over window for every check the updater finishes.
    static void follow(AppUpdater& updater, QWidget* window);
};

} // namespace sorvane
