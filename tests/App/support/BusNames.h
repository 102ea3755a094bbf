#pragma once

#include <QString>

namespace sorvane::test {

// Gives up `service`, held by the session-bus connection called `connection`,
// closes that connection and waits (a few seconds at most) until the bus says
// the name has no owner. A closed connection's names are freed when the bus
// gets round to it, and a claim of the name before then is refused, so a test
// that claims the same name again calls this in between. False when the name
// still has an owner.
bool releaseBusName(const QString& connection, const QString& service);

} // namespace sorvane::test
