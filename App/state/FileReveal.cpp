/*
 * Asks the freedesktop FileManager1 service on the session bus to show an item. When there is no
 * bus connection or the call returns an error, it falls back to opening the item's parent folder
 * through the injected opener. Failures go to both the per-call callback and the shared onFailure
 * handler. In refused mode it reports at once and starts nothing.
 */
#include "App/state/FileReveal.h"

#include "App/state/DesktopOpener.h"
#include "App/state/StorageModel.h"
#include "Core/paths/PathText.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace sorvane {

namespace {

QUrl fileURL(std::string_view path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

} // namespace

SystemFileReveal::SystemFileReveal(FolderOpener openFolder, QDBusConnection bus, QObject* parent)
    : QObject(parent), openFolder_(std::move(openFolder)), bus_(std::move(bus)) {}

QString SystemFileReveal::itemURI(const std::string& path) {
    return fileURL(path).toString(QUrl::FullyEncoded);
}

std::unique_ptr<SystemFileReveal> SystemFileReveal::forThisProcess() {
    DesktopOpener& opener = DesktopOpener::forThisProcess();
    auto reveal = std::make_unique<SystemFileReveal>(
        [&opener](const QUrl& folder, std::function<void()> failedLater) {
            return opener.open(folder, std::move(failedLater));
        },
        opener.inAnotherUsersHome() ? QDBusConnection(QString()) : SessionBus::connection());
    // With the refusal set, reveal returns before reaching either the bus or the opener.
    if (opener.inAnotherUsersHome()) reveal->refuseAll();
    return reveal;
}

void SystemFileReveal::reveal(const std::string& path, Failed failed) {
    if (refused_) {
        fail(path, std::string(othersHomeStatus), std::string(othersHomeSentence), failed);
        return;
    }
    if (!bus_.isConnected()) {
        openParent(path, failed);
        return;
    }
    auto call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    // The arguments are the list of item URIs and an empty startup id.
    call << QStringList{itemURI(path)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, answerTimeoutMs), this);
    // path and failed are captured by value because the answer comes after reveal returns; any
    // error reply, including one after the ten-second timeout, falls back to the parent folder.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, path, failed] {
        watcher->deleteLater();
        if (watcher->isError()) openParent(path, failed);
    });
}

void SystemFileReveal::openParent(const std::string& path, const Failed& failed) {
    // For /home/a/notes.txt the sentence is revealFailedStart, then notes.txt, then
    // revealFailedEnd.
    const std::string sentence = std::string(StorageModel::revealFailedStart) +
                                 std::string(PathText::lastComponent(path)) +
                                 std::string(StorageModel::revealFailedEnd);
    // The opener may end after this object: the later failure holds no pointer to it.
    std::function<void()> failedLater;
    if (failed || failure_)
        failedLater = [path, sentence, failed, failure = failure_] {
            if (failure) failure(path, sentence);
            if (failed) failed(sentence);
        };
    // Once the opener accepts the folder, failure is reported only if it later calls failedLater;
    // otherwise the same sentence goes out now as both the status and the caller's message.
    if (openFolder_ && openFolder_(fileURL(PathText::parentOf(path)), failedLater)) return;
    fail(path, sentence, sentence, failed);
}

void SystemFileReveal::fail(const std::string& path, const std::string& status, const std::string& sentence,
                            const Failed& failed) {
    // The status line and the caller can get different texts: the refused case sends the shorter
    // status without the hint about the path.
    if (failure_) failure_(path, status);
    if (failed) failed(sentence);
}

} // namespace sorvane
