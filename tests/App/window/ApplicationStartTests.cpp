#include "App/state/SingleInstance.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSize>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace sorvane;
using test::TempDir;
using test::XServer;

namespace {

// The application itself, started as a user would, in a home of its own.
class Start {
  public:
    explicit Start(const TempDir& dir) : dir_(dir) {}

    QProcessEnvironment environment() const {
        QProcessEnvironment result = QProcessEnvironment::systemEnvironment();
        result.insert("HOME", QString::fromStdString(dir_.makeDir("home")));
        result.insert("XDG_DATA_HOME", QString::fromStdString(dir_.makeDir("data")));
        result.insert("XDG_RUNTIME_DIR", runtime());
        result.insert("QT_QPA_PLATFORM", "offscreen");
        return result;
    }

    std::unique_ptr<QProcess> run(const QProcessEnvironment& environment) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(SORVANE_EXECUTABLE), {});
        return process;
    }

    QString runtime() const {
        const QString path = QString::fromStdString(dir_.makeDir("run"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A running first start answers on its socket.
    bool listening() const {
        return !QDir(runtime()).entryList({QStringLiteral("sorvane-*.socket")}, QDir::System).isEmpty();
    }

    // Another process holds the data folder's lock.
    bool locked() const {
        const std::string path = dir_ / "data/Sorvane/sorvane.lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }

  private:
    const TempDir& dir_;
};

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished();
}

// A user at the keyboard and mouse of an X display, through the XTEST
// extension: finds the application's windows by their titles and clicks and
// types into them.
class XUser {
  public:
    explicit XUser(const QString& display) : display_(XOpenDisplay(display.toLocal8Bit().constData())) {
        // A window may go between listing and asking about it; Xlib's own
        // handler would end the test for that.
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

    // The first shown window whose title holds `text`, waiting up to `patience`.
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

    // A shown window that is not one of `known`, waiting up to `patience`.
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

    QSize size(Window window) const {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes)) return {};
        return {attributes.width, attributes.height};
    }

    // Whether a window has gone from the screen, waiting up to `patience`.
    bool gone(Window window, int patience = 10'000) const {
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

// Opens the scan settings as a user would: the toolbar's "Scan settings" (the
// first item under the menu bar, found by clicking down the window's left
// edge). The sheet's window, or 0.
Window openScanSettings(XUser& user) {
    const Window main = user.windowTitled(QStringLiteral("Developer storage"));
    if (!main) return 0;
    Window sheet = 0;
    for (int y = 4; y < 124 && !sheet; y += 8) {
        user.focus(main);
        user.click(main, 14, y);
        sheet = user.windowTitled(QStringLiteral("Scan settings"), 300);
        if (!sheet) user.press(XK_Escape); // a menu the click opened
    }
    return sheet;
}

// Opens "Add folder…" from the open sheet: through its controls with Tab until
// Space opens a new window. The chooser's window, or 0.
Window openFolderChooser(XUser& user, Window sheet) {
    std::set<Window> known = user.shown();
    for (int step = 0; step < 12; ++step) {
        user.focus(sheet);
        user.press(XK_Tab);
        user.press(XK_space);
        if (const Window chooser = user.newWindow(known, 500)) return chooser;
    }
    return 0;
}

Window openFolderChooser(XUser& user) {
    const Window sheet = openScanSettings(user);
    return sheet ? openFolderChooser(user, sheet) : 0;
}

// Every entry below `folder` (itself included) that belongs to root, or the
// whole list of entries when `owner` is not given.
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

// Gives a tree to another user, as a home of theirs would be.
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

} // namespace

class ApplicationStartTests : public QObject {
    Q_OBJECT

  private slots:
    void withoutASessionBusNoneIsStarted_data() {
        QTest::addColumn<bool>("underX");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("desktop");
        QTest::newRow("no display") << false << QString() << QString();
        QTest::newRow("X, GTK theme") << true << QStringLiteral("gtk3") << QString();
        QTest::newRow("X, GTK-family desktop") << true << QString() << QStringLiteral("XFCE");
    }

    // With no session bus, neither Sorvane nor Qt nor the GTK its theme loads
    // may start one: libdbus and GIO would run dbus-launch, whose daemon and
    // accessibility bus outlive the window. A stand-in dbus-launch on the path
    // records what GIO would run; libdbus runs the real one by its full path
    // where dbus-x11 is installed, and under X it succeeds, so nothing the
    // start leaves may carry its environment. Under X the user also opens the
    // folder chooser and quits.
    void withoutASessionBusNoneIsStarted() {
        QFETCH(bool, underX);
        QFETCH(QString, theme);
        QFETCH(QString, desktop);
        std::unique_ptr<XServer> x;
        if (underX) {
            const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
            if (!QFile::exists(plugins + "/platformthemes/libqgtk3.so"))
                QSKIP("no GTK platform theme for Qt (package qt6-gtk-platformtheme)");
            x = std::make_unique<XServer>();
            if (x->display().isEmpty()) QSKIP(qPrintable(x->problem()));
        }
        TempDir dir;
        Start start(dir);
        const std::string launched = dir / "launched";
        const std::string launcher =
            dir.writeFile("bin/dbus-launch", "#!/bin/sh\necho \"$*\" >> '" + launched +
                                                 "'\nsleep 30 </dev/null >/dev/null 2>&1 &\nexit 1\n");
        QFile::setPermissions(QString::fromStdString(launcher), QFile::ReadOwner | QFile::ExeOwner);
        const std::string mark = "SORVANE_START_TEST=" + dir.path();
        const auto leftovers = qScopeGuard([&mark] {
            for (const pid_t pid : test::processesWithEnvironment(mark))
                ::kill(pid, SIGKILL);
        });

        QProcessEnvironment environment = start.environment();
        for (const char* name :
             {"DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE",
              "QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY"})
            environment.remove(name);
        if (underX) {
            environment.insert("DISPLAY", x->display());
            environment.insert("QT_QPA_PLATFORM", "xcb");
        } else {
            environment.insert("DISPLAY", ":97");
            environment.insert("WAYLAND_DISPLAY", "wayland-97");
        }
        if (!theme.isEmpty()) environment.insert("QT_QPA_PLATFORMTHEME", theme);
        if (!desktop.isEmpty()) environment.insert("XDG_CURRENT_DESKTOP", desktop);
        environment.insert("PATH", QString::fromStdString(dir / "bin") + ":" + environment.value("PATH"));
        environment.insert("SORVANE_START_TEST", QString::fromStdString(dir.path()));
        auto first = start.run(environment);
        QTRY_VERIFY_WITH_TIMEOUT(start.listening(), 20'000);
        auto second = start.run(environment);
        QVERIFY(second->waitForFinished(10'000));
        QCOMPARE(second->exitCode(), 0);

        QCOMPARE(test::contentOf(launched), std::string());
        QCOMPARE(test::processesWithEnvironment(mark), std::vector<pid_t>{pid_t(first->processId())});
        if (!underX) {
            stop(*first);
            QCOMPARE(test::processesLeftWithEnvironment(mark), std::vector<pid_t>{});
            return;
        }

        // "Add folder…": the chooser, and whatever the theme would make for it,
        // start no bus either, then or after the user quits.
        const auto running = qScopeGuard([&first] { stop(*first); });
        XUser user(x->display());
        QVERIFY2(user.connected(), "no XTEST on the X server");
        const Window chooser = openFolderChooser(user);
        QVERIFY2(chooser, "the folder chooser did not open");
        QCOMPARE(QString::fromStdString(test::contentOf(launched)), QString());
        QCOMPARE(test::processesWithEnvironment(mark), std::vector<pid_t>{pid_t(first->processId())});
        user.focus(chooser);
        user.press(XK_Escape);
        const Window sheet = user.windowTitled(QStringLiteral("Scan settings"));
        QVERIFY(sheet);
        user.focus(sheet);
        user.press(XK_Escape);
        user.focus(user.windowTitled(QStringLiteral("Developer storage")));
        user.press(XK_q, XK_Control_L);
        QVERIFY2(first->waitForFinished(10'000), "Ctrl+Q did not quit");
        QCOMPARE(first->exitCode(), 0);
        QCOMPARE(QString::fromStdString(test::contentOf(launched)), QString());
        QCOMPARE(test::processesLeftWithEnvironment(mark), std::vector<pid_t>{});
    }

    // Root with a user's home (sudo -E) finds the user's data folder, which it
    // leaves alone; nothing else of root's may land in that home either, Qt's
    // own files included: a ~/.config made by root keeps the user's programs
    // from saving their settings. The user confirms the folder chooser, saves
    // the settings, scans, opens the About box and quits.
    void asRootWithAUsersHomeNothingOfRootsLandsThere_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("Qt's own theme") << QString();
        QTest::newRow("GTK theme") << QStringLiteral("gtk3");
    }

    void asRootWithAUsersHomeNothingOfRootsLandsThere() {
        QFETCH(QString, theme);
        if (::geteuid() != 0) QSKIP("needs root to run with the home of another user");
        if (!theme.isEmpty() &&
            !QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/libqgtk3.so"))
            QSKIP("no GTK platform theme for Qt (package qt6-gtk-platformtheme)");
        XServer x;
        if (x.display().isEmpty()) QSKIP(qPrintable(x.problem()));
        TempDir dir;
        Start start(dir);
        const std::string home = dir.makeDir("home");
        dir.writeFile("home/project/package.json", "{}");
        const std::string dependency = dir.makeDir("home/project/node_modules/left-pad");
        dir.writeFile("home/project/node_modules/left-pad/index.js", "module.exports = 1;\n");
        giveAway(home, 65534);
        const QStringList before = entriesBelow(home);

        QProcessEnvironment environment = start.environment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY"})
            environment.remove(name);
        environment.insert("DISPLAY", x.display());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        if (!theme.isEmpty()) environment.insert("QT_QPA_PLATFORMTHEME", theme);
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
        const Window sheet = openScanSettings(user);
        QVERIFY2(sheet, "the scan settings did not open");
        // The scope's two segments are one stop: Right picks "Selected folders".
        user.focus(sheet);
        user.press(XK_Tab);
        user.press(XK_Right);
        const Window chooser = openFolderChooser(user, sheet);
        QVERIFY2(chooser, "the folder chooser did not open");
        user.focus(chooser);
        user.press(XK_Return);
        QVERIFY2(user.gone(chooser), "the chooser did not take its folder");
        // "Save locations" ends the sheet's footer, at its right padding.
        const QSize size = user.size(sheet);
        for (int y = size.height() - 26; y > size.height() - 80 && !user.gone(sheet, 300); y -= 4)
            user.click(sheet, size.width() - 36, y);
        QVERIFY2(user.gone(sheet), "Save locations did not close the sheet");

        const Window main = user.windowTitled(QStringLiteral("Developer storage"));
        OpenWatch measured(dependency);
        user.focus(main);
        user.press(XK_r, XK_Control_L);
        QVERIFY2(measured.opened(60'000), "the scan did not reach the chosen folder");

        user.focus(main);
        user.press(XK_h, XK_Alt_L);
        user.press(XK_Return);
        const Window about = user.windowTitled(QStringLiteral("About Sorvane"));
        QVERIFY2(about, "the About box did not open");
        user.focus(about);
        user.press(XK_Escape);
        QVERIFY(user.gone(about));

        user.focus(main);
        user.press(XK_q, XK_Control_L);
        QVERIFY2(app.waitForFinished(30'000), "Ctrl+Q did not quit");
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(entriesBelow(home, 0), QStringList());
        QCOMPARE(entriesBelow(home), before);
    }

    // Where no lock can be had, neither in the data folder nor beside the
    // socket, the start runs and says once that a second copy may run too.
    void withoutAnyLockItSaysTwoCopiesMayRun() {
        TempDir dir;
        Start start(dir);
        const std::string data = dir.makeDir("data/Sorvane");
        dir.makeDir("data/Sorvane/sorvane.lock");
        QString beside = SingleInstance::socketPath(data, start.environment());
        QVERIFY(QDir().mkpath(beside.replace(".socket", ".lock")));

        auto first = start.run(start.environment());
        first->setReadChannel(QProcess::StandardError);
        QTRY_VERIFY_WITH_TIMEOUT(first->canReadLine(), 20'000);
        QCOMPARE(first->readLine(),
                 "Sorvane could not take its lock (" + QByteArray::fromStdString(data) +
                     "/sorvane.lock: Is a directory); a second copy may run beside this one.\n");
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
        QVERIFY(!first->readAllStandardError().contains("could not take its lock"));
    }

    void aSecondStartEndsAndAKilledFirstDoesNotBlock() {
        TempDir dir;
        Start start(dir);
        auto first = start.run(start.environment());
        QTRY_VERIFY_WITH_TIMEOUT(start.listening(), 20'000);

        auto second = start.run(start.environment());
        QVERIFY(second->waitForFinished(10'000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        stop(*first); // SIGKILL
        QVERIFY(!start.locked());
        auto next = start.run(start.environment());
        QTRY_VERIFY_WITH_TIMEOUT(start.locked(), 20'000);
        auto another = start.run(start.environment());
        QVERIFY(another->waitForFinished(10'000));
        QCOMPARE(another->exitCode(), 0);
        QCOMPARE(next->state(), QProcess::Running);
        stop(*next);
    }

    // A copy on its way out (its window closed, a crash being dumped) still
    // holds the lock and the socket but answers nobody. A start meanwhile
    // waits for it to go and then runs with a window of its own, instead of
    // ending as if a copy were there to show one.
    void aStartWhileTheCopyEndsRunsInItsPlace() {
        TempDir dir;
        Start start(dir);
        const QProcessEnvironment environment = start.environment();
        const std::string data = dir.makeDir("data/Sorvane");
        const int held = ::open((data + "/sorvane.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        const QString socketPath = SingleInstance::socketPath(data, environment);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = socketPath.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 4), 0);

        auto next = start.run(environment);
        QVERIFY(next->waitForStarted(10'000));
        const auto running = qScopeGuard([&next] { stop(*next); });
        pollfd asking{listener, POLLIN, 0};
        QCOMPARE(::poll(&asking, 1, 20'000), 1); // its request waits, unanswered
        ::close(listener);
        QFile::remove(socketPath);
        ::close(held);
        QTRY_VERIFY_WITH_TIMEOUT(start.listening() || next->state() != QProcess::Running, 20'000);
        QVERIFY2(next->state() == QProcess::Running, next->readAllStandardError().constData());
        QVERIFY(start.locked());
        auto another = start.run(environment);
        QVERIFY(another->waitForFinished(10'000));
        QCOMPARE(another->exitCode(), 0);
        QCOMPARE(another->readAllStandardError(), QByteArray());
        QCOMPARE(next->state(), QProcess::Running);
    }

    void theDataFolderIsUsedOnlyWhenItIsTheUsersOwn_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("privateRuntime");
        QTest::addColumn<QByteArray>("warning"); // what follows "could not take its lock (<dir>/"
        QTest::newRow("own, 0700") << "own 0700" << true << QByteArray();
        QTest::newRow("own, 0755") << "own 0755" << true << QByteArray();
        QTest::newRow("another user's") << "another user's" << true << QByteArray();
        QTest::newRow("another user's, no private runtime folder")
            << "another user's" << false << QByteArray("data/Sorvane belongs to another user");
        QTest::newRow("another user's in a shared folder, locked")
            << "shared, locked" << true << QByteArray();
        QTest::newRow("none") << "none" << true
                              << QByteArray("loop/Sorvane: Too many levels of symbolic links");
    }

    // A folder of another user's (the user's own under sudo -E, one made first
    // in a shared XDG_DATA_HOME) gets no file, and a lock in it is no copy of
    // this user's: the start is never refused. One of the user's own is
    // narrowed to 0700.
    void theDataFolderIsUsedOnlyWhenItIsTheUsersOwn() {
        QFETCH(QString, folder);
        QFETCH(bool, privateRuntime);
        QFETCH(QByteArray, warning);
        const bool others = folder == "another user's" || folder == "shared, locked";
        if (others && ::geteuid() != 0) QSKIP("needs root to make a folder of another user's");
        TempDir dir;
        Start start(dir);
        QProcessEnvironment environment = start.environment();
        const std::string data = dir.makeDir("data/Sorvane");
        ::chmod(data.c_str(), folder == "own 0700" ? 0700 : 0755);
        int held = -1;
        const auto release = qScopeGuard([&held] {
            if (held >= 0) ::close(held);
        });
        if (others) {
            QCOMPARE(::chown(data.c_str(), 65534, 65534), 0);
            if (folder == "shared, locked") {
                ::chmod((dir / "data").c_str(), 01777);
                const std::string lock = dir.writeFile("data/Sorvane/sorvane.lock", "");
                QCOMPARE(::chown(lock.c_str(), 65534, 65534), 0);
                held = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
                QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
            }
        }
        if (folder == "none") {
            dir.symlink(dir / "loop", "loop");
            environment.insert("XDG_DATA_HOME", QString::fromStdString(dir / "loop"));
        }
        if (!privateRuntime) ::chmod(environment.value("XDG_RUNTIME_DIR").toLocal8Bit().constData(), 0755);
        const auto entries = [&] {
            return QDir(QString::fromStdString(data))
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        const QStringList before = entries();

        auto first = start.run(environment);
        QVERIFY(first->waitForStarted(10'000));
        first->setReadChannel(QProcess::StandardError);
        if (warning.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(start.listening() || first->state() != QProcess::Running, 20'000);
            QVERIFY2(first->state() == QProcess::Running, first->readAllStandardError().constData());
            auto second = start.run(environment);
            QVERIFY(second->waitForFinished(10'000));
            QCOMPARE(second->exitCode(), 0);
            QCOMPARE(second->readAllStandardError(), QByteArray());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(first->canReadLine(), 20'000);
            QCOMPARE(first->readLine(), "Sorvane could not take its lock (" +
                                            QByteArray::fromStdString(dir.path()) + '/' + warning +
                                            "); a second copy may run beside this one.\n");
        }
        QCOMPARE(first->state(), QProcess::Running);
        if (others) {
            QCOMPARE(entries(), before);
            QCOMPARE(test::modeOf(data), mode_t(0755)); // another user's folder is not narrowed
        } else if (folder != "none") {
            QCOMPARE(test::modeOf(data), mode_t(0700));
            QVERIFY(start.locked());
        }
        stop(*first);
        QVERIFY(!first->readAllStandardError().contains("already running"));
    }
};

QTEST_GUILESS_MAIN(ApplicationStartTests)
#include "ApplicationStartTests.moc"
