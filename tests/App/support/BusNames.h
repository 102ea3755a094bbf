#pragma once

#include <QDBusConnection>
#include <QString>

#include <chrono>

namespace sorvane::test {

// Gives up `service`, held by the session-bus connection called `connection`,
// closes that connection and waits (a few seconds at most) until the bus says
// the name has no owner. A closed connection's names are freed when the bus
// gets round to it, and a claim of the name before then is refused, so a test
// that claims the same name again calls this in between. False when the name
// still has an owner.
bool releaseBusName(const QString& connection, const QString& service);

// The session-bus connection called `name`, asked for again until the bus
// answers or `patience` has passed: a private bus on a busy machine may be
// slow to take a connection. At once not connected when no bus is named.
QDBusConnection connectToSessionBus(const QString& name,
                                    std::chrono::milliseconds patience = std::chrono::seconds(30));

} // namespace sorvane::test
