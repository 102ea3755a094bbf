#include "App/sheets/FolderChooser.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFileDialog>

namespace sorvane {

void SystemFolderChooser::choose(QWidget& sheet, Chosen chosen) {
    auto* dialog = new QFileDialog(&sheet);
    dialog->setObjectName(QStringLiteral("folder-chooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    // Qt's own dialog: a desktop's folder dialog picks one folder only, and is not
    // always modal to the sheet. Read-only: Delete, F2 and the menu's Rename,
    // Delete and New Folder, and the new-folder button, do nothing.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    // Read-only leaves drag and drop on: its folder views and places offer to
    // move what they show to whatever takes the drop, a file manager included,
    // and take drops that may be moves. A chooser needs neither.
    for (auto* view : dialog->findChildren<QAbstractItemView*>())
        view->setDragDropMode(QAbstractItemView::NoDragDrop);
    for (auto* widget : dialog->findChildren<QWidget*>())
        widget->setAcceptDrops(false);
    // Its folder views pick one entry unless told otherwise; the places list stays as it is.
    for (const char* name : {"listView", "treeView"})
        if (auto* view = dialog->findChild<QAbstractItemView*>(QLatin1String(name)))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen = std::move(chosen)](const QStringList& files) {
                         std::vector<std::string> paths;
                         paths.reserve(static_cast<std::size_t>(files.size()));
                         // The file system's own bytes, not UTF-8 of them.
                         for (const QString& file : files)
                             paths.push_back(QFile::encodeName(file).toStdString());
                         chosen(paths);
                     });
    // open(): modal to the sheet's window, and the call returns at once.
    dialog->open();
}

} // namespace sorvane
