// "Show in File Manager" in the application itself, under its own X server,
// pressed with keys as a user would, with a stand-in for the desktop's opener.

#include "support/ApplicationStart.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSize>
#include <QTest>

#include <chrono>
#include <csignal>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

// Last: Xlib's macros clash with names in Qt's headers.
#include "support/XUser.h"

using namespace sorvane;
using test::entriesBelow;
using test::giveAway;
using test::hangMilliseconds;
using test::OpenWatch;
using test::stop;
using test::TempDir;
using test::XServer;
using test::XUser;

namespace {

// Scans the project the application was started in: the settings open with
// the focus on the scope, where Right picks "Selected folders"; "Add folder…"
// opens the folder chooser in the working folder, and Return takes it; "Save
// locations", then Ctrl+R, and the settings opened and closed again once the
// scan is over ("Scan settings" is disabled while it runs). False, with the
// step in `failure`, when one did not happen.
bool scanTheWorkingFolder(XUser& user, const std::string& inside, QString& failure) {
    const Window main = user.windowTitled(QStringLiteral("Developer storage"));
    if (!main) return failure = "the window did not open", false;
    Window sheet = openScanSettings(user);
    if (!sheet)
        return failure = QStringLiteral("the scan settings did not open") + " (" + user.described() + ")",
               false;
    user.focus(sheet);
    user.press(XK_Right);
    user.settle(sheet);
    const Window chooser = openFolderChooser(user, sheet);
    if (!chooser)
        return failure = QStringLiteral("the folder chooser did not open") + " (" + user.described() + ")",
               false;
    if (!user.dismiss(chooser, XK_Return)) return failure = "the chooser did not take its folder", false;
    if (!saveLocations(user, sheet)) return failure = "Save locations did not close the sheet", false;

    const OpenWatch measured(inside);
    if (!scan(user, [&measured](int patience) { return measured.opened(patience); }))
        return failure = "the scan did not reach the project", false;
    sheet = openScanSettings(user);
    if (!sheet)
        return failure = QStringLiteral("the scan did not end") + " (" + user.described() + ")", false;
    if (!user.dismiss(sheet, XK_Escape)) return failure = "Escape did not close the settings", false;
    return true;
}

// Opens the details of the list's first item: when the scan ends the filter
// field has the focus, and Tab leads from it to the list, where Return opens
// the current item's details. Each key has had its effect once the window has
// settled. The sheet's window, or 0.
Window openDetails(XUser& user) {
    const Window main = user.windowTitled(QStringLiteral("Developer storage"));
    for (int step = 0; step < 40; ++step) {
        user.focus(main);
        user.press(XK_Tab);
        user.press(XK_Return);
        user.settle(main);
        if (const Window sheet = user.windowTitled(QStringLiteral("Details"), 0)) return sheet;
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
        if (!scanTheWorkingFolder(user, dependency, failure)) {
            // A window that went names how its program ended.
            // Its state is current only once its end has been read.
            if (app.waitForFinished(0) || app.state() == QProcess::NotRunning)
                failure += QStringLiteral("; the program ended: %1 %2, %3")
                               .arg(app.exitStatus() == QProcess::CrashExit ? "crash" : "exit")
                               .arg(app.exitCode())
                               .arg(QString::fromLocal8Bit(app.readAllStandardError().right(2000)));
            QFAIL(qPrintable(failure));
        }
        const Window sheet = openDetails(user);
        QVERIFY2(sheet, "the item's details did not open");

        // The sheet opens with the focus on "Show in File Manager", the first
        // button of its footer: Space presses it.
        const QSize before = user.size(sheet);
        user.focus(sheet);
        pressShowInFileManager(user);
        user.settle(sheet);
        if (usersHome) {
            // The sentence under the button makes the sheet taller.
            QTRY_VERIFY2_WITH_TIMEOUT(user.size(sheet).height() > before.height(),
                                      "the sheet did not say why", hangMilliseconds);
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(test::contentOf(record).ends_with("asked\n"), "the opener did not run",
                                      hangMilliseconds);
            QCOMPARE(QString::fromStdString(test::contentOf(record)),
                     QStringLiteral("uid=%1 home=%2 folder=%3\nasked\n")
                         .arg(::geteuid())
                         .arg(QString::fromStdString(home), QString::fromStdString(dir / "home/project")));
        }

        QVERIFY(user.dismiss(sheet, XK_Escape));
        QVERIFY2(quit(user, app), "Ctrl+Q did not quit");
        QCOMPARE(app.exitCode(), 0);

        // A bus started for the opener would outlive it; the opener itself
        // ends once it has asked, however long that takes to show.
        QCOMPARE(test::processesLeftWithEnvironment(mark, std::chrono::milliseconds(hangMilliseconds)),
                 std::vector<pid_t>{});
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
