#pragma once

#include "App/state/SessionBus.h"

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <functional>
#include <string>

namespace sorvane {

// Shows an item in the desktop's file manager. Views call it; tests hand them a
// recorder.
class FileReveal {
  public:
    virtual ~FileReveal() = default;
    // Returns at once; the file manager opens when it answers.
    virtual void reveal(const std::string& path) = 0;
};

// The freedesktop file-manager interface (ShowItems: a window on the item's
// folder with the item selected). When no file manager answers, or it refuses,
// the item's parent folder opens instead through `openFolder`: never the item
// itself, which could run a program. When that cannot open either, `failed`
// hears of it, so the user is told rather than left waiting.
class SystemFileReveal final : public QObject, public FileReveal {
    Q_OBJECT

  public:
    // True when something took the folder to open.
    using FolderOpener = std::function<bool(const QUrl& folder)>;
    using Failure = std::function<void(const std::string& path)>;

    static constexpr int answerTimeoutMs = 10'000;

    explicit SystemFileReveal(FolderOpener openFolder, QDBusConnection bus = SessionBus::connection(),
                              QObject* parent = nullptr);

    void reveal(const std::string& path) override;
    void onFailure(Failure failed) { failed_ = std::move(failed); }

    // The URI the file manager gets: percent-encoded, so spaces, "#" and "%" in
    // a name survive.
    static QString itemURI(const std::string& path);

  private:
    void openParent(const std::string& path);

    FolderOpener openFolder_;
    Failure failed_;
    QDBusConnection bus_;
};

} // namespace sorvane
