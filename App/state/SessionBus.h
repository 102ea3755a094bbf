#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>

#include <vector>

namespace sorvane::SessionBus {

// The address of the user's session bus when one is already running: the
// DBUS_SESSION_BUS_ADDRESS variable, else "$XDG_RUNTIME_DIR/bus" when that is a
// socket. An address that would start a bus ("autolaunch:") is passed over.
// Empty when there is none.
QString existingAddress(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The one connection of this process to that bus, opened by address; a
// connection that is not connected when there is no bus. Qt's own session-bus
// connection is never used: without an address it starts dbus-launch and a
// daemon that outlive the window.
QDBusConnection connection(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The environment for a program Sorvane starts for the user to see (the
// desktop's opener): the user's, and without a bus an address that connects to
// nothing, so neither the opener nor the file manager or browser it runs can
// start a bus that outlives the window. The commands whose output is read (ps,
// lsof, git) keep the user's environment unchanged.
QProcessEnvironment withoutAutolaunch(const QProcessEnvironment& environment);

// With no bus, keeps this process from starting one while the application
// object is built: Qt's GTK platform theme brings GTK, whose GIO and
// accessibility bridge would run dbus-launch, and its daemon and accessibility
// bus outlive the window. Make one right before QApplication and end() it
// right after.
class StartupGuard {
  public:
    explicit StartupGuard(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~StartupGuard();
    StartupGuard(const StartupGuard&) = delete;
    StartupGuard& operator=(const StartupGuard&) = delete;

    // Every later QDBusConnection::sessionBus() in this process (Qt's
    // accessibility bridge and platform theme ask for it) keeps failing at
    // once; the user's variables come back, so the commands Sorvane runs get
    // the environment unchanged.
    void end();

  private:
    struct Saved {
        QByteArray name;
        bool had = false;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

} // namespace sorvane::SessionBus
