#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <functional>

namespace sorvane {

// The desktop's opener (xdg-open) for a folder or a web page: the program the
// user's desktop says opens it, started for the user to see. It starts
// detached, in a session of its own, so it outlives the window as a file
// manager or browser should, with the user's environment except that without a
// session bus it cannot start one (SessionBus::withoutAutolaunch).
//
// A copy running in another user's home (root under sudo -E) starts nothing: a
// file manager or browser of root's would leave root's files there.
class DesktopOpener final : public QObject {
    Q_OBJECT

  public:
    // Told on this thread when the opener ended with a failure, as xdg-open
    // does when nothing on the desktop can open the target.
    using Failed = std::function<void()>;

    // `program`: an absolute path; empty looks xdg-open up on the
    // environment's PATH at each open, as the desktop's own launchers do.
    explicit DesktopOpener(bool inAnotherUsersHome,
                           QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                           QString program = {}, QObject* parent = nullptr);
    ~DesktopOpener() override;

    // This process's opener, decided from its home and data folder. Made on
    // first use, after the application object.
    static DesktopOpener& forThisProcess();

    bool inAnotherUsersHome() const { return othersHome_; }

    // False, with nothing started, in another user's home, without an opener,
    // or when it could not be started; `failed` is then not called.
    bool open(const QUrl& target, Failed failed = {});

  private:
    void watch(int pid, Failed failed);

    bool othersHome_;
    QProcessEnvironment environment_;
    QString program_;
};

} // namespace sorvane
