#include "App/state/SessionBus.h"
#include "App/state/SingleInstance.h"
#include "App/window/ContentView.h"
#include "App/window/SorvaneApp.h"
#include "Core/platform/DataFolder.h"
#include "Core/platform/UserFolders.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

#include <cstdio>

int main(int argc, char* argv[]) {
    using namespace sorvane;
    // Decided before the window system is reached: a second start only asks the
    // running copy to come forward. The lock sits beside the three files, in the
    // folder they are written to, or beside the socket when it cannot be opened
    // there; a data folder of another user's holds neither.
    const DataFolder::Resolved dataFolder = DataFolder::resolved(DataFolder::current());
    SingleInstance instance(dataFolder);
    if (instance.role() == SingleInstance::Role::second) {
        if (instance.askToRaise()) return 0;
        // A copy that ended instead of answering (its window closed, or it
        // crashed) has left its lock to this start, which carries on as first.
        if (instance.role() == SingleInstance::Role::second) {
            std::fputs("Sorvane is already running.\n", stderr);
            return 0;
        }
    }
    if (instance.role() == SingleInstance::Role::alone && !instance.lockFailure().isEmpty())
        std::fprintf(stderr, "Sorvane could not take its lock (%s); a second copy may run beside this one.\n",
                     instance.lockFailure().toLocal8Bit().constData());

    // Qt keeps settings of its own (the folder chooser's last folder and view)
    // in the home's .config. While the home or the data folder is another
    // user's, as it is for root with the user's home (sudo -E), nothing may be
    // made there: a file or folder of root's locks the user's own programs out.
    // Qt's settings then go nowhere (/dev/null can hold no file) and are not
    // kept. Set before anything reads them, and without touching the
    // environment the commands Sorvane runs inherit.
    if (DataFolder::inAnotherUsersHome(dataFolder, UserFolders::current().home)) {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
    }

    // Without a session bus, nothing the application object loads (Qt's GTK
    // theme, GIO, accessibility bridges) may start one.
    SessionBus::StartupGuard noBus;
    // The folder chooser is Qt's own; the theme's native one (GTK's) would be
    // built all the same, and it asks GIO for a bus, after the guard has ended.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    noBus.end();
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    // Window titles end in the product name: "Developer storage — Sorvane".
    QApplication::setApplicationDisplayName(QStringLiteral("Sorvane"));
    // Matches the installed sorvane.desktop, so docks pair the window with it.
    QApplication::setDesktopFileName(QStringLiteral("sorvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sorvane.svg")));

    // Listening before the saved files are read: a start that comes meanwhile
    // waits in the socket's queue and is answered once the window is up.
    if (instance.role() == SingleInstance::Role::first && !instance.listen())
        std::fputs("Sorvane could not listen for later starts; they will not bring this window forward.\n",
                   stderr);

    SorvaneApp app;
    ContentView& window = app.scene();
    window.show();
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });
    return QApplication::exec();
}
