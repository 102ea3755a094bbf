// The application started with no session bus, as from a bare X session or a
// console: it starts none, nor does Qt or the GTK its theme loads, even when
// the user opens the folder chooser.

#include "support/ApplicationStart.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <memory>

// Last: Xlib's macros clash with names in Qt's headers.
#include "support/XUser.h"

using namespace sorvane;
using test::hangMilliseconds;
using test::Start;
using test::stop;
using test::TempDir;
using test::XServer;
using test::XUser;

class ApplicationStartWithoutBusTests : public QObject {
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
        QTRY_VERIFY_WITH_TIMEOUT(start.listening(), hangMilliseconds);
        auto second = start.run(environment);
        QVERIFY(second->waitForFinished(hangMilliseconds));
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
        QVERIFY2(user.dismiss(chooser, XK_Escape), "Escape did not close the folder chooser");
        const Window sheet = user.windowTitled(QStringLiteral("Scan settings"));
        QVERIFY(sheet);
        QVERIFY2(user.dismiss(sheet, XK_Escape), "Escape did not close the scan settings");
        QVERIFY2(quit(user, *first), "Ctrl+Q did not quit");
        QCOMPARE(first->exitCode(), 0);
        QCOMPARE(QString::fromStdString(test::contentOf(launched)), QString());
        QCOMPARE(test::processesLeftWithEnvironment(mark), std::vector<pid_t>{});
    }
};

QTEST_GUILESS_MAIN(ApplicationStartWithoutBusTests)
#include "ApplicationStartWithoutBusTests.moc"
