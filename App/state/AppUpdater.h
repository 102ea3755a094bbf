#pragma once

#include "App/state/UpdateChecker.h"

#include <QObject>

#include <optional>
#include <string>

namespace sorvane {

// The one update checker of the run. It exists only when the information list
// names a valid signing key and an https feed; otherwise checks stay disabled
// for the whole run and nothing is reported.
class AppUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)

  public:
    // The entries the updater reads from the information list.
    struct Configuration {
        std::optional<std::string> publicKey; // "SorvaneUpdatePublicKey"
        std::optional<std::string> feedURL;   // "SorvaneUpdateFeedURL"
        std::optional<std::string> version;   // "CFBundleShortVersionString"
        UpdateChecker::Options options;

        static Configuration fromInfoList();
    };

    explicit AppUpdater(QObject* parent = nullptr);
    explicit AppUpdater(const Configuration& configuration, QObject* parent = nullptr);

    bool canCheck() const { return canCheck_; }
    // A user-initiated check; does nothing unless canCheck.
    void checkForUpdates();

  signals:
    void canCheckChanged(bool canCheck);
    void checkFinished(const sorvane::UpdateOutcome& outcome);

  private:
    void setCanCheck(bool canCheck);

    bool canCheck_ = false;
    UpdateChecker* checker_ = nullptr;
};

} // namespace sorvane
