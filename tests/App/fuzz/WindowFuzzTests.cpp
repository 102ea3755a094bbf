// The random-input runner, started as a developer starts it: in a home of its
// own, with no session bus and dbus-launch at hand, on an X display or off
// screen beside one. Like the application, it may start no bus: libdbus and
// GIO would run dbus-launch, whose daemon outlives the run.
#include "support/Processes.h"
#include "support/TempDir.h"
#include "support/XServer.h"

#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <vector>

using namespace sorvane;
using test::TempDir;
using test::XServer;

class WindowFuzzTests : public QObject {
    Q_OBJECT

  private slots:
    // Three rows: the xcb platform alone, xcb with the gtk3 platform theme, and the offscreen
    // platform while DISPLAY still names the X server. An empty theme means QT_QPA_PLATFORMTHEME
    // stays unset in the child.
    void withoutASessionBusNoneIsStarted_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("theme");
        QTest::newRow("X") << QStringLiteral("xcb") << QString();
        QTest::newRow("X, GTK theme") << QStringLiteral("xcb") << QStringLiteral("gtk3");
        QTest::newRow("off screen beside X") << QStringLiteral("offscreen") << QString();
    }

    void withoutASessionBusNoneIsStarted() {
        QFETCH(QString, platform);
        QFETCH(QString, theme);
        // Without dbus-launch on the PATH nothing could start a bus, so a pass would prove
        // nothing, and the row skips instead.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty())
            QSKIP("no dbus-launch (package dbus-x11): nothing could start a bus");
        // The GTK row means something only if Qt can load the gtk3 theme, so the plugin file is
        // looked for under Qt's plugins path.
        if (!theme.isEmpty() &&
            !QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/libqgtk3.so"))
            QSKIP("no GTK platform theme for Qt (package qt6-gtk-platformtheme)");
        XServer x;
        // An empty display name means no X server could be had; problem() supplies the skip
        // reason.
        if (x.display().isEmpty()) QSKIP(qPrintable(x.problem()));

        TempDir dir;
        // Every process started by the run inherits SORVANE_FUZZ_TEST set to this directory, so
        // this exact environment entry picks out the run's descendants, including any daemon that
        // outlives it.
        const std::string mark = "SORVANE_FUZZ_TEST=" + dir.path();
        // The guard runs on every exit from the test, failed checks included, and sends SIGKILL to
        // each process still carrying the mark, so nothing from one row lingers into the next.
        const auto leftovers = qScopeGuard([&mark] {
            for (const pid_t pid : test::processesWithEnvironment(mark))
                ::kill(pid, SIGKILL);
        });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Inherited bus addresses, the accessibility switches, theme, desktop name, Wayland
        // display and the seed and event overrides are dropped, so only the arguments below choose
        // the seed and the event count.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "AT_SPI_BUS_ADDRESS",
                                 "NO_AT_BRIDGE", "QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP",
                                 "WAYLAND_DISPLAY", "SORVANE_FUZZ_SEED", "SORVANE_FUZZ_EVENTS"})
            environment.remove(name);
        // A fresh home means any .dbus folder that dbus-launch writes lands inside the temp
        // directory, where the final search looks.
        environment.insert("HOME", QString::fromStdString(dir.makeDir("home")));
        const QString runtime = QString::fromStdString(dir.makeDir("run"));
        // The runtime directory is made owner-only, as the XDG base-directory rules require of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        // The runner's own sandbox lands here too, where the test can look.
        environment.insert("TMPDIR", QString::fromStdString(dir.makeDir("tmp")));
        environment.insert("DISPLAY", x.display());
        environment.insert("QT_QPA_PLATFORM", platform);
        if (!theme.isEmpty()) environment.insert("QT_QPA_PLATFORMTHEME", theme);
        // This value must match the text after "=" in mark, or the leftover search finds nothing.
        environment.insert("SORVANE_FUZZ_TEST", QString::fromStdString(dir.path()));

        QProcess fuzz;
        fuzz.setProcessEnvironment(environment);
        // Merged channels put stderr into the same buffer, so a failure message shows all of the
        // runner's output.
        fuzz.setProcessChannelMode(QProcess::MergedChannels);
        // Seed 1 with 60 events keeps the run repeatable and short.
        fuzz.start(QStringLiteral(SORVANE_WINDOW_FUZZ), {"--seed", "1", "--events", "60"});
        // Waits up to 100 seconds. A run still going after that fails the row, and the guard then
        // kills whatever carries the mark.
        QVERIFY2(fuzz.waitForFinished(100'000), "the run did not end");
        const QByteArray output = fuzz.readAll();
        // Both a crash and a nonzero exit code fail, with the combined output as the message.
        QVERIFY2(fuzz.exitStatus() == QProcess::NormalExit && fuzz.exitCode() == 0, output.constData());

        // Any pid reported for the mark after the runner has exited, such as a bus daemon, fails
        // the comparison and is listed in its output.
        QCOMPARE(test::processesLeftWithEnvironment(mark), std::vector<pid_t>{});
        QStringList dbusFolders;
        // Searches the whole temp directory recursively, including home, run and tmp, for hidden
        // directories named .dbus. dbus-launch records the session buses it starts in such a
        // folder, so any hit means a bus was launched.
        QDirIterator it(QString::fromStdString(dir.path()), {QStringLiteral(".dbus")},
                        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            dbusFolders << it.next();
        QCOMPARE(dbusFolders, QStringList());
    }
};

// The test process itself opens no windows. Only the child runner uses the X display or the
// offscreen platform.
QTEST_GUILESS_MAIN(WindowFuzzTests)
#include "WindowFuzzTests.moc"
