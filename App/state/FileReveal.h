#pragma once

#include "App/state/SessionBus.h"

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sorvane {

// Shows an item in the desktop's file manager. Views call it; tests hand them a
// recorder.
class FileReveal {
  public:
    // A sentence for the user, said where they asked.
    using Failed = std::function<void(const std::string& sentence)>;

    virtual ~FileReveal() = default;
    // Returns at once; the file manager opens when it answers. When the item
    // cannot be shown, `failed` hears why, now or later: it must check that
    // whatever it shows the sentence in is still there.
    virtual void reveal(const std::string& path, Failed failed) = 0;
};

// The freedesktop file-manager interface (ShowItems: a window on the item's
// folder with the item selected). When no file manager answers, or it refuses,
// the item's parent folder opens instead through `openFolder`: never the item
// itself, which could run a program. When that cannot open either, the caller
// and `onFailure` hear of it, so the user is told rather than left waiting.
//
// A copy running in another user's home (root under sudo -E) asks no file
// manager and starts nothing: it says why at once.
class SystemFileReveal final : public QObject, public FileReveal {
    Q_OBJECT

  public:
    // True when something took the folder to open; `failedLater` when that
    // then ended without opening it.
    using FolderOpener = std::function<bool(const QUrl& folder, std::function<void()> failedLater)>;
    // The path, and the sentence for the window's status line.
    using Failure = std::function<void(const std::string& path, const std::string& sentence)>;

    static constexpr int answerTimeoutMs = 10'000;
    // Under the button that was pressed, below the item's path; the status
    // line says it without the path.
    static constexpr std::string_view othersHomeSentence =
        "This copy of Sorvane runs as another user, so it cannot open your file manager; copy the path "
        "above.";
    static constexpr std::string_view othersHomeStatus =
        "This copy of Sorvane runs as another user, so it cannot open your file manager.";

    explicit SystemFileReveal(FolderOpener openFolder, QDBusConnection bus = SessionBus::connection(),
                              QObject* parent = nullptr);
    // The system's: the file manager over the session bus, else the
    // desktop's opener, neither in another user's home.
    static std::unique_ptr<SystemFileReveal> forThisProcess();

    void reveal(const std::string& path, Failed failed) override;
    void onFailure(Failure failed) { failure_ = std::move(failed); }
    void refuseAll() { refused_ = true; }

    // The URI the file manager gets: percent-encoded, so spaces, "#" and "%" in
    // a name survive.
    static QString itemURI(const std::string& path);

  private:
    void openParent(const std::string& path, const Failed& failed);
    void fail(const std::string& path, const std::string& status, const std::string& sentence,
              const Failed& failed);

    FolderOpener openFolder_;
    Failure failure_;
    QDBusConnection bus_;
    bool refused_ = false;
};

} // namespace sorvane
