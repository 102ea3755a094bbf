#include "App/state/AppInfo.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setApplicationDisplayName(QString::fromStdString(sorvane::AppInfo::appDisplayName()));
    QApplication::setDesktopFileName(QStringLiteral("sorvane"));
    return 0;
}
