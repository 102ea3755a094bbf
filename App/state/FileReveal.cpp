#include "App/state/FileReveal.h"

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

void SystemFileReveal::reveal(const std::string& path) {
    if (!bus_.isConnected()) {
        openParent(path);
        return;
    }
    auto call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{itemURI(path)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, answerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        if (watcher->isError()) openParent(path);
    });
}

void SystemFileReveal::openParent(const std::string& path) {
    if (openFolder_ && openFolder_(fileURL(PathText::parentOf(path)))) return;
    if (failed_) failed_(path);
}

} // namespace sorvane
