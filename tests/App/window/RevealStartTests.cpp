// "Show in File Manager" in the application itself, under its own X server,
// pressed with keys as a user would, with a stand-in for the desktop's opener.

#include "support/Processes.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSize>
#include <QTest>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;
using test::TempDir;
using test::XServer;

namespace {

// A user at the keyboard and mouse of an X display, through the XTEST
// extension: finds the application's windows by their titles, clicks and types.
class XUser {
  public:
    explicit XUser(const QString& display) : display_(XOpenDisplay(display.toLocal8Bit().constData())) {
        // A window may go between listing and asking about it.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int event = 0, error = 0, major = 0, minor = 0;
        if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
    }
    ~XUser() {
        if (display_) XCloseDisplay(display_);
    }
    XUser(const XUser&) = delete;
    XUser& operator=(const XUser&) = delete;

    bool connected() const { return display_ != nullptr; }

    // The shown top-level windows, by title.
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

    Window windowTitled(const QString& text, int patience = 10'000) const {
        QElapsedTimer timer;
        timer.start();
        do {
            for (const auto& [window, name] : windows())
                if (name.contains(text)) return window;
            QThread::msleep(50);
        } while (timer.elapsed() < patience);
        return 0;
    }

    Window newWindow(const std::set<Window>& known, int patience) const {
        QElapsedTimer timer;
        timer.start();
        do {
            for (const auto& [window, name] : windows())
                if (!known.contains(window)) return window;
            QThread::msleep(50);
        } while (timer.elapsed() < patience);
        return 0;
    }

    std::set<Window> shown() const {
        std::set<Window> result;
        for (const auto& [window, name] : windows())
            result.insert(window);
        return result;
    }

    QSize size(Window window) const {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes)) return {};
        return {attributes.width, attributes.height};
    }

    bool gone(Window window, int patience = 10'000) const {
        QElapsedTimer timer;
        timer.start();
        do {
            if (!shown().contains(window)) return true;
            QThread::msleep(50);
        } while (timer.elapsed() < patience);
        return false;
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

    // Keys go where the focus is; there is no window manager to move it.
    void focus(Window window) {
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        QThread::msleep(100);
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

    Display* display_;
};

// Every entry below `folder` (itself included), or those of one owner.
QStringList entriesBelow(const std::string& folder, std::optional<uid_t> owner = std::nullopt) {
    QStringList result;
    const auto take = [&](const QString& path) {
        struct stat status {};
        if (::lstat(path.toLocal8Bit().constData(), &status) != 0) return;
        if (!owner || status.st_uid == *owner) result.append(path);
    };
    const QString top = QString::fromStdString(folder);
    take(top);
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        take(it.next());
    result.sort();
    return result;
}

void giveAway(const std::string& folder, uid_t user) {
    for (const QString& path : entriesBelow(folder))
        ::lchown(path.toLocal8Bit().constData(), user, user);
}

// Waits until a folder is opened (read by a scan), up to `patience`.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool opened(int patience) const {
        pollfd watch{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&watch, 1, patience) == 1;
    }

  private:
    int fd_;
};

// Opens "Scan settings", the toolbar's first item, found by clicking down the
// window's left edge. It is disabled while a scan runs, so it opens only once
// the scan is over: tried again until then, up to `patience`. The sheet's
// window, or 0.
Window openScanSettings(XUser& user, Window main, int patience) {
    QElapsedTimer timer;
    timer.start();
    do {
        for (int y = 4; y < 124; y += 8) {
            user.focus(main);
            user.click(main, 14, y);
            if (const Window sheet = user.windowTitled(QStringLiteral("Scan settings"), 300)) return sheet;
            user.press(XK_Escape); // a menu the click opened
        }
    } while (timer.elapsed() < patience);
    return 0;
}

// Scans the project the application was started in: the settings open with
// the focus on the scope, where Right picks "Selected folders"; "Add folder…"
// (reached with Tab, pressed with Space) opens the folder chooser in the
// working folder, and Return takes it; "Save locations", then Ctrl+R, and the
// settings opened and closed again once the scan is over. False, with the
// step in `failure`, when one did not happen.
bool scanTheWorkingFolder(XUser& user, const std::string& inside, QString& failure) {
    const Window main = user.windowTitled(QStringLiteral("Developer storage"));
    if (!main) return failure = "the window did not open", false;
    Window sheet = openScanSettings(user, main, 0);
    if (!sheet) return failure = "the scan settings did not open", false;
    user.focus(sheet);
    user.press(XK_Right);
    Window chooser = 0;
    const std::set<Window> known = user.shown();
    for (int step = 0; step < 12 && !chooser; ++step) {
        user.focus(sheet);
        user.press(XK_Tab);
        user.press(XK_space);
        chooser = user.newWindow(known, 500);
    }
    if (!chooser) return failure = "the folder chooser did not open", false;
    user.focus(chooser);
    user.press(XK_Return);
    if (!user.gone(chooser)) return failure = "the chooser did not take its folder", false;
    // "Save locations" ends the sheet's footer, at its right padding.
    const QSize size = user.size(sheet);
    for (int y = size.height() - 26; y > size.height() - 80 && !user.gone(sheet, 300); y -= 4)
        user.click(sheet, size.width() - 36, y);
    if (!user.gone(sheet)) return failure = "Save locations did not close the sheet", false;

    OpenWatch measured(inside);
    user.focus(main);
    user.press(XK_r, XK_Control_L);
    if (!measured.opened(60'000)) return failure = "the scan did not reach the project", false;
    sheet = openScanSettings(user, main, 60'000);
    if (!sheet) return failure = "the scan did not end", false;
    user.focus(sheet);
    user.press(XK_Escape);
    if (!user.gone(sheet)) return failure = "Escape did not close the settings", false;
    return true;
}

// Opens the details of the list's first item: when the scan ends the filter
// field has the focus, and Tab leads from it to the list, where Return opens
// the current item's details. The sheet's window, or 0.
Window openDetails(XUser& user) {
    const Window main = user.windowTitled(QStringLiteral("Developer storage"));
    for (int step = 0; step < 40; ++step) {
        user.focus(main);
        user.press(XK_Tab);
        user.press(XK_Return);
        if (const Window sheet = user.windowTitled(QStringLiteral("Details"), 500)) return sheet;
    }
    return 0;
}

// A stand-in for the desktop's opener, first on the path: it writes who ran
// it, then asks the session bus for its names, as a file manager does at its
// start; libdbus would start a bus for that where it may.
std::string standInOpener(const TempDir& dir) {
    const std::string record = dir / "opened";
    const std::string program = dir.writeFile(
        "bin/xdg-open",
        "#!/bin/sh\necho \"uid=$(id -u) home=$HOME folder=$1\" >> '" + record +
            "'\ndbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
            "org.freedesktop.DBus.ListNames >/dev/null 2>&1\necho asked >> '" +
            record + "'\n");
    QFile::setPermissions(QString::fromStdString(program),
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    ::chmod(dir.path().c_str(), 0755);
    return record;
}

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished();
}

} // namespace

class RevealStartTests : public QObject {
    Q_OBJECT

  private slots:
    void showInFileManager_data() {
        QTest::addColumn<bool>("usersHome");
        QTest::addColumn<bool>("rootsDataFolder");
        QTest::newRow("the user's own run, no bus") << false << false;
        QTest::newRow("root with a user's home") << true << false;
        QTest::newRow("root with its data folder left in a user's home") << true << true;
    }

    // The user scans a project, opens an item's details and presses "Show in
    // File Manager" with the keyboard. A run of the user's own starts the
    // desktop's opener, which cannot start a session bus: none is left after
    // quitting, and no ~/.dbus is made. Root with a user's home (sudo -E),
    // even one where an earlier such run left a data folder of root's, starts
    // nothing and makes nothing of root's there: the sheet says why instead.
    void showInFileManager() {
        QFETCH(bool, usersHome);
        QFETCH(bool, rootsDataFolder);
        if (usersHome && ::geteuid() != 0) QSKIP("needs root to run with the home of another user");
        XServer x;
        if (x.display().isEmpty()) QSKIP(qPrintable(x.problem()));
        TempDir dir;
        const std::string home = dir.makeDir("home");
        dir.writeFile("home/project/package.json", "{}");
        const std::string dependency = dir.makeDir("home/project/node_modules/left-pad");
        dir.writeFile("home/project/node_modules/left-pad/index.js", "module.exports = 1;\n");
        dir.makeDir("home/.local/share");
        if (usersHome) giveAway(home, 65534);
        const QString data = QString::fromStdString(home + "/.local/share/Sorvane");
        if (rootsDataFolder) dir.makeDir("home/.local/share/Sorvane");
        const std::string record = standInOpener(dir);
        const std::string runtime = dir.makeDir("run");
        ::chmod(runtime.c_str(), 0700);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "AT_SPI_BUS_ADDRESS",
                                 "QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY"})
            environment.remove(name);
        environment.insert("HOME", QString::fromStdString(home));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        environment.insert("DISPLAY", x.display());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("PATH", QString::fromStdString(dir / "bin") + ":" + environment.value("PATH"));
        const std::string mark = "SORVANE_REVEAL_TEST=" + dir.path();
        environment.insert("SORVANE_REVEAL_TEST", QString::fromStdString(dir.path()));
        const auto leftovers = qScopeGuard([&mark] {
            for (const pid_t pid : test::processesWithEnvironment(mark))
                ::kill(pid, SIGKILL);
        });

        QProcess app;
        app.setProcessEnvironment(environment);
        // The chooser opens in the working folder.
        app.setWorkingDirectory(QString::fromStdString(dir / "home/project"));
        app.start(QStringLiteral(SORVANE_EXECUTABLE), {});
        const auto running = qScopeGuard([&app] {
            if (app.state() != QProcess::NotRunning) stop(app);
        });

        XUser user(x.display());
        QVERIFY2(user.connected(), "no XTEST on the X server");
        QString failure;
        QVERIFY2(scanTheWorkingFolder(user, dependency, failure), qPrintable(failure));
        const Window sheet = openDetails(user);
        QVERIFY2(sheet, "the item's details did not open");

        // The sheet opens with the focus on "Show in File Manager", the first
        // button of its footer: Space presses it.
        const QSize before = user.size(sheet);
        user.focus(sheet);
        pressShowInFileManager(user);
        if (usersHome) {
            // The sentence under the button makes the sheet taller.
            QTRY_VERIFY2_WITH_TIMEOUT(user.size(sheet).height() > before.height(),
                                      "the sheet did not say why", 10'000);
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(test::contentOf(record).ends_with("asked\n"), "the opener did not run",
                                      30'000);
            QCOMPARE(QString::fromStdString(test::contentOf(record)),
                     QStringLiteral("uid=%1 home=%2 folder=%3\nasked\n")
                         .arg(::geteuid())
                         .arg(QString::fromStdString(home), QString::fromStdString(dir / "home/project")));
        }

        user.focus(sheet);
        user.press(XK_Escape);
        QVERIFY(user.gone(sheet));
        user.focus(user.windowTitled(QStringLiteral("Developer storage")));
        user.press(XK_q, XK_Control_L);
        QVERIFY2(app.waitForFinished(30'000), "Ctrl+Q did not quit");
        QCOMPARE(app.exitCode(), 0);

        QCOMPARE(test::processesLeftWithEnvironment(mark), std::vector<pid_t>{});
        QVERIFY2(!QFile::exists(QString::fromStdString(home + "/.dbus")), "a bus was started for the opener");
        if (usersHome) {
            QCOMPARE(QString::fromStdString(test::contentOf(record)), QString());
            // Root's data folder may hold root's files; nothing else may.
            QStringList roots = entriesBelow(home, 0);
            roots.removeIf([&data](const QString& path) { return path.startsWith(data); });
            QCOMPARE(roots, QStringList());
        }
    }

  private:
    static void pressShowInFileManager(XUser& user) { user.press(XK_space); }
};

QTEST_GUILESS_MAIN(RevealStartTests)
#include "RevealStartTests.moc"
