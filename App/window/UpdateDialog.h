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
    // Told, now or later, why the page did not open: the dialog shows it under
    // the link, whose address stays there to copy.
    using Failed = std::function<void(const QString& sentence)>;
    using LinkOpener = std::function<void(const QUrl& page, const Failed& failed)>;

    static constexpr const char* othersHomeSentence =
        "This copy of Sorvane runs as another user, so it cannot open your browser; copy the address above.";
    static constexpr const char* notOpenedSentence =
        "Could not open the page in a browser; copy the address above.";

    // Without an opener, links go to the desktop's opener.
    explicit UpdateDialog(const UpdateOutcome& outcome, QWidget* parent = nullptr, LinkOpener openLink = {});

    // Opens a dialog over window for every check the updater finishes.
    static void follow(AppUpdater& updater, QWidget* window);
};

} // namespace sorvane
