#pragma once

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>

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

// With no bus, makes every later QDBusConnection::sessionBus() in this process
// (Qt's accessibility bridge and platform theme ask for it) fail at once
// instead of starting a bus. Call once, right after the application object is
// made and before any window; children still get the environment unchanged.
void refuseToStartOne(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace sorvane::SessionBus
