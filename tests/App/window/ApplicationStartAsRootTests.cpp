// The application started by root with a user's home (sudo -E): the user
// chooses a folder, saves, scans it, opens the About box and quits, and nothing
// of root's lands in that home.

#include "support/ApplicationStart.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <unistd.h>

// Last: Xlib's macros clash with names in Qt's headers.
#include "support/XUser.h"

using namespace sorvane;
using test::entriesBelow;
using test::giveAway;
using test::OpenWatch;
using test::Start;
using test::stop;
using test::TempDir;
using test::XServer;
using test::XUser;

class ApplicationStartAsRootTests : public QObject {
    Q_OBJECT

  private slots:
    // Root with a user's home (sudo -E) finds the user's data folder, which it
    // leaves alone; nothing else of root's may land in that home either, Qt's
    // own files included: a ~/.config made by root keeps the user's programs
    // from saving their settings. The user picks "Selected folders", confirms
    // the folder chooser, saves the settings, scans just that folder, opens the
    // About box and quits.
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
        // Next to the chosen folder: a scan of the whole computer reads it.
        const std::string elsewhere = dir.makeDir("home/letters");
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
        // The sheet opens with the focus on the chosen scope, "This computer";
        // the scope's two segments are one stop, and Right picks "Selected
        // folders".
        user.focus(sheet);
        user.press(XK_Right);
        user.settle(sheet);
        const Window chooser = openFolderChooser(user, sheet);
        QVERIFY2(chooser, "the folder chooser did not open");
        QVERIFY2(user.dismiss(chooser, XK_Return), "the chooser did not take its folder");
        QVERIFY2(saveLocations(user, sheet), "Save locations did not close the sheet");

        const OpenWatch measured(dependency);
        const OpenWatch beyond(elsewhere);
        QVERIFY2(scan(user, [&measured](int patience) { return measured.opened(patience); }),
                 "the scan did not reach the chosen folder");
        // "Scan settings" opens again only once the scan is over; it kept to
        // the chosen folder.
        const Window settings = openScanSettings(user);
        QVERIFY2(settings, "the scan did not end");
        QVERIFY(user.dismiss(settings, XK_Escape));
        QVERIFY2(!beyond.opened(0), "the scan went beyond the chosen folder");

        const Window main = user.windowTitled(QStringLiteral("Developer storage"));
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
