// The application started by root with a user's home (sudo -E): the user
// chooses a folder, saves, scans, opens the About box and quits, and nothing
// of root's lands in that home.

#include "support/ApplicationStart.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// Last: Xlib's macros clash with names in Qt's headers.
#include "support/XUser.h"

using namespace sorvane;
using test::hangMilliseconds;
using test::Start;
using test::stop;
using test::TempDir;
using test::XServer;
using test::XUser;

namespace {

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

class ApplicationStartAsRootTests : public QObject {
    Q_OBJECT

  private slots:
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
        QVERIFY2(user.dismiss(chooser, XK_Return), "the chooser did not take its folder");
        // "Save locations" ends the sheet's footer, at its right padding.
        const QSize size = user.size(sheet);
        for (int y = size.height() - 26; y > size.height() - 80 && !user.gone(sheet, 0); y -= 4) {
            user.click(sheet, size.width() - 36, y);
            user.settle(sheet);
        }
        QVERIFY2(user.gone(sheet), "Save locations did not close the sheet");

        const Window main = user.windowTitled(QStringLiteral("Developer storage"));
        OpenWatch measured(dependency);
        // Ctrl+R goes unheeded while the sheet is on its way out or a scan
        // runs; the user presses it again until the scan reaches the folder.
        bool reached = false;
        QElapsedTimer waited;
        waited.start();
        while (!reached && waited.elapsed() < hangMilliseconds) {
            user.focus(main);
            user.press(XK_r, XK_Control_L);
            reached = measured.opened(2'000);
        }
        QVERIFY2(reached, "the scan did not reach the chosen folder");

        user.focus(main);
        user.press(XK_h, XK_Alt_L);
        user.press(XK_Return);
        const Window about = user.windowTitled(QStringLiteral("About Sorvane"));
        QVERIFY2(about, "the About box did not open");
        QVERIFY(user.dismiss(about, XK_Escape));

        QVERIFY2(quit(user, app), "Ctrl+Q did not quit");
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(entriesBelow(home, 0), QStringList());
        QCOMPARE(entriesBelow(home), before);
    }
};

QTEST_GUILESS_MAIN(ApplicationStartAsRootTests)
#include "ApplicationStartAsRootTests.moc"
