/*
 * Reads the signing key, feed address and version from the information list and builds an
 * UpdateChecker only when all three are valid. The checker's canCheck state is mirrored here, and
 * its results are passed on as checkFinished.
 */
#include "App/state/AppUpdater.h"

#include "App/state/AppInfo.h"
#include "App/state/UpdateFeed.h"

namespace sorvane {

AppUpdater::Configuration AppUpdater::Configuration::fromInfoList() {
    Configuration configuration;
    configuration.publicKey = AppInfo::stringEntry("SorvaneUpdatePublicKey");
    configuration.feedURL = AppInfo::stringEntry("SorvaneUpdateFeedURL");
    configuration.version = AppInfo::stringEntry("CFBundleShortVersionString");
    return configuration;
}

AppUpdater::AppUpdater(QObject* parent) : AppUpdater(Configuration::fromInfoList(), parent) {}

AppUpdater::AppUpdater(const Configuration& configuration, QObject* parent) : QObject(parent) {
    const auto key =
        configuration.publicKey ? UpdateFeed::decodePublicKey(*configuration.publicKey) : std::nullopt;
    const auto feed = configuration.feedURL ? UpdateFeed::httpsURL(*configuration.feedURL) : std::nullopt;
    const QString version = QString::fromStdString(configuration.version.value_or(std::string()));
    // Any missing or invalid entry leaves checker_ null and canCheck_ false for the whole run, so
    // checkForUpdates does nothing.
    if (!key || !feed || !UpdateFeed::isVersion(version)) return;

    checker_ = new UpdateChecker(*key, *feed, version, configuration.options, this);
    connect(checker_, &UpdateChecker::canCheckChanged, this, &AppUpdater::setCanCheck);
    connect(checker_, &UpdateChecker::finished, this, &AppUpdater::checkFinished);
    // Takes the checker's starting state; the connection above carries only later changes.
    setCanCheck(checker_->canCheck());
}

void AppUpdater::checkForUpdates() {
    if (canCheck_ && checker_) checker_->check();
}

void AppUpdater::setCanCheck(bool canCheck) {
    // An unchanged value is dropped, so canCheckChanged fires only on a real change.
    if (canCheck_ == canCheck) return;
    canCheck_ = canCheck;
    emit canCheckChanged(canCheck_);
}

} // namespace sorvane
