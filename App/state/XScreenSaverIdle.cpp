#include "App/state/XScreenSaverIdle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <limits>

namespace sorvane::XScreenSaverIdle {

double seconds(const char* display) {
    constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
    if (!display || !*display) return unknown;
    // A connection per reading: one tick every 30 seconds needs no connection
    // kept open across a server that may have gone.
    Display* connection = XOpenDisplay(display);
    if (!connection) return unknown;
    double result = unknown;
    int eventBase = 0;
    int errorBase = 0;
    if (XScreenSaverQueryExtension(connection, &eventBase, &errorBase)) {
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(connection, DefaultRootWindow(connection), info)) {
                result = static_cast<double>(info->idle) / 1000.0;
            }
            XFree(info);
        }
    }
    XCloseDisplay(connection);
    return result;
}

} // namespace sorvane::XScreenSaverIdle
