#include "App/window/ContentView.h"
#include "App/window/SorvaneApp.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    // Window titles end in the product name: "Developer storage — Sorvane".
    QApplication::setApplicationDisplayName(QStringLiteral("Sorvane"));
    QApplication::setDesktopFileName(QStringLiteral("sorvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sorvane.svg")));

    sorvane::SorvaneApp app;
    app.scene().show();
    return QApplication::exec();
}
