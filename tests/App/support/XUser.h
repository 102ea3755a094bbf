#pragma once

// A user at the keyboard and mouse of an X display, for the test executables
// that drive the real binary under their own X server (linked with Xtst).
// Include it after Qt's headers: Xlib's macros clash with names in them.

#include <QElapsedTimer>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>
#include <set>
#include <utility>
#include <vector>

namespace sorvane::test {

// Through the XTEST extension: finds the application's windows by their titles
// and clicks and types into them. Every wait ends on what it waits for; the
// caps are for a hang only.
class XUser {
  public:
    static constexpr int hangMilliseconds = 300'000;

    explicit XUser(const QString& display) : display_(XOpenDisplay(display.toLocal8Bit().constData())) {
        // A window may go between listing and asking about it; Xlib's own
        // handler would end the test for that.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int event = 0, error = 0, major = 0, minor = 0;
        if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
        // Answers to pings come to the root window (see `settle`), for those
        // who listen to its structure (Qt) or its children's (GTK).
        if (display_)
            XSelectInput(display_, DefaultRootWindow(display_), StructureNotifyMask | SubstructureNotifyMask);
    }
    ~XUser() {
        if (display_) XCloseDisplay(display_);
    }
    XUser(const XUser&) = delete;
    XUser& operator=(const XUser&) = delete;

    bool connected() const { return display_ != nullptr; }

    // The shown top-level windows a window manager would manage (no menus or
    // tooltips), by title.
    std::vector<std::pair<Window, QString>> windows() const {
        std::vector<std::pair<Window, QString>> result;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return result;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable || attributes.override_redirect)
                continue;
            result.emplace_back(children[i], title(children[i]));
        }
        if (children) XFree(children);
        return result;
    }

    // Waits until the program showing `window` has handled all that was sent
    // to it so far, and what that made it do on the turn after: it answers a
    // _NET_WM_PING (as Qt and GTK do) in the order of its events, so a click
    // followed by two answered pings has had its effect, a window it opens
    // included. How a probe tells "nothing came of it" without guessing at
    // the machine's speed. False when the window is gone or a hang is reached.
    bool settle(Window window) {
        for (int round = 0; round < 2; ++round) {
            const long stamp = ++pings_;
            XEvent ping{};
            ping.xclient.type = ClientMessage;
            ping.xclient.window = window;
            ping.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
            ping.xclient.format = 32;
            ping.xclient.data.l[0] = long(XInternAtom(display_, "_NET_WM_PING", False));
            ping.xclient.data.l[1] = stamp;
            ping.xclient.data.l[2] = long(window);
            if (!XSendEvent(display_, window, False, NoEventMask, &ping)) return false;
            XFlush(display_);
            if (!answered(stamp, window)) return false;
        }
        return true;
    }

    // The first shown window whose title holds `text`, waiting up to `patience`.
    Window windowTitled(const QString& text, int patience = hangMilliseconds) const {
        QElapsedTimer timer;
        timer.start();
        do {
            for (const auto& [window, name] : windows())
                if (name.contains(text)) return window;
            QThread::msleep(50);
        } while (timer.elapsed() < patience);
        return 0;
    }

    // A shown window that is not one of `known`, waiting up to `patience`.
    Window newWindow(const std::set<Window>& known, int patience = hangMilliseconds) const {
        QElapsedTimer timer;
        timer.start();
        do {
            for (const auto& [window, name] : windows())
                if (!known.contains(window)) return window;
            QThread::msleep(50);
        } while (timer.elapsed() < patience);
        return 0;
    }

    QSize size(Window window) const {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes)) return {};
        return {attributes.width, attributes.height};
    }

    // The shown windows by title, for a failure's message.
    QString described() const {
        QStringList titles;
        for (const auto& [window, name] : windows())
            titles << QLatin1Char('"') + name + QLatin1Char('"');
        return titles.isEmpty() ? QStringLiteral("no window shown")
                                : QStringLiteral("shown: ") + titles.join(", ");
    }

    // Whether a window has gone from the screen, waiting up to `patience`.
    bool gone(Window window, int patience = hangMilliseconds) const {
        QElapsedTimer timer;
        timer.start();
        do {
            if (!shown().contains(window)) return true;
            QThread::msleep(50);
        } while (timer.elapsed() < patience);
        return false;
    }

    std::set<Window> shown() const {
        std::set<Window> result;
        for (const auto& [window, name] : windows())
            result.insert(window);
        return result;
    }

    void click(Window window, int x, int y) {
        Window child = 0;
        int atX = 0, atY = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &atX, &atY, &child);
        XTestFakeMotionEvent(display_, -1, atX, atY, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    // Keys go where the focus is; there is no window manager to move it. The
    // program has taken the focus once it has settled.
    void focus(Window window) {
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        settle(window);
    }

    // Presses `key` in `window` until the window goes: a program still busy
    // (a chooser reading its folder) may let a key go by, and the user presses
    // it again, though only once the program has handled the first. False
    // only at the hang cap.
    bool dismiss(Window window, KeySym key) {
        QElapsedTimer waited;
        waited.start();
        do {
            focus(window);
            press(key);
            settle(window);
            if (gone(window, 2'000)) return true;
        } while (waited.elapsed() < hangMilliseconds);
        return false;
    }

    void press(KeySym key, KeySym modifier = NoSymbol) {
        const KeyCode held = modifier == NoSymbol ? 0 : XKeysymToKeycode(display_, modifier);
        const KeyCode code = XKeysymToKeycode(display_, key);
        if (held) XTestFakeKeyEvent(display_, held, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (held) XTestFakeKeyEvent(display_, held, False, CurrentTime);
        XSync(display_, False);
    }

  private:
    QString title(Window window) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        QString result;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(display_, "UTF8_STRING", False), &type, &format, &items, &left,
                               &data) == Success &&
            data) {
            result = QString::fromUtf8(reinterpret_cast<const char*>(data), int(items));
            XFree(data);
        }
        return result;
    }

    // The answer to ping `stamp`, sent back to the root window; false once the
    // window has gone (it will not answer) or at the hang cap.
    bool answered(long stamp, Window window) {
        const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < hangMilliseconds) {
            while (XPending(display_)) {
                XEvent event{};
                XNextEvent(display_, &event);
                if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                    event.xclient.data.l[1] == stamp)
                    return true;
            }
            // Asking for the windows may have queued the answer already.
            if (!shown().contains(window)) return false;
            if (XPending(display_)) continue;
            pollfd readable{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&readable, 1, 100);
        }
        return false;
    }

    Display* display_;
    long pings_ = 0;
};

// Opens the scan settings as a user would: the toolbar's "Scan settings" (the
// first item under the menu bar, found by clicking up the window's left
// edge). Each click has had its effect once the window has settled; a window
// still starting may not take clicks yet, so the user goes up the edge
// again. The sheet's window, or 0.
inline Window openScanSettings(XUser& user) {
    QElapsedTimer waited;
    waited.start();
    do {
        // Looked up on every pass: a window of an earlier copy may still be
        // on its way out when the first look is taken.
        const Window main = user.windowTitled(QStringLiteral("Developer storage"));
        if (!main) return 0;
        // Upward from below the toolbar: the toolbar comes before the menu
        // bar, whose open menu a later click could choose from (Quit).
        for (int y = 124; y > 0; y -= 8) {
            user.focus(main);
            user.click(main, 14, y);
            user.settle(main);
            if (const Window sheet = user.windowTitled(QStringLiteral("Scan settings"), 0)) return sheet;
            user.press(XK_Escape); // a menu the click opened
        }
    } while (waited.elapsed() < XUser::hangMilliseconds);
    return 0;
}

// Opens "Add folder…" from the open sheet: through its controls with Tab until
// Space opens a new window. The chooser's window, or 0.
inline Window openFolderChooser(XUser& user, Window sheet) {
    std::set<Window> known = user.shown();
    for (int step = 0; step < 12; ++step) {
        user.focus(sheet);
        user.press(XK_Tab);
        user.press(XK_space);
        user.settle(sheet);
        if (const Window chooser = user.newWindow(known, 0)) return chooser;
    }
    return 0;
}

inline Window openFolderChooser(XUser& user) {
    const Window sheet = openScanSettings(user);
    return sheet ? openFolderChooser(user, sheet) : 0;
}

// "Save locations" in the open sheet: it ends the sheet's footer, at its right
// padding, found by clicking up from the bottom; each click has had its effect
// once the sheet has settled. False when the sheet stays.
inline bool saveLocations(XUser& user, Window sheet) {
    const QSize size = user.size(sheet);
    for (int y = size.height() - 26; y > size.height() - 80 && !user.gone(sheet, 0); y -= 4) {
        user.click(sheet, size.width() - 36, y);
        user.settle(sheet);
    }
    return user.gone(sheet);
}

// Ctrl+R in the main window until `reached(patience)` holds. The key goes
// unheeded while a sheet is on its way out, and does nothing while a scan
// runs, so the user presses it again, though only once the program has
// handled the first. False only at the hang cap.
template <typename Reached> bool scan(XUser& user, Reached reached) {
    const Window main = user.windowTitled(QStringLiteral("Developer storage"));
    QElapsedTimer waited;
    waited.start();
    do {
        user.focus(main);
        user.press(XK_r, XK_Control_L);
        user.settle(main);
        if (reached(2'000)) return true;
    } while (waited.elapsed() < XUser::hangMilliseconds);
    return false;
}

// Ctrl+Q in the main window until the program ends; a key pressed while a
// sheet is on its way out may go unheeded. False only at the hang cap.
inline bool quit(XUser& user, QProcess& program) {
    const Window main = user.windowTitled(QStringLiteral("Developer storage"));
    QElapsedTimer waited;
    waited.start();
    do {
        user.focus(main);
        user.press(XK_q, XK_Control_L);
        if (program.waitForFinished(2'000)) return true;
    } while (waited.elapsed() < XUser::hangMilliseconds);
    return false;
}

} // namespace sorvane::test
