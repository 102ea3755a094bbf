// Qt's folder dialog as "Add folder…" opens it, used as a user uses it: keys,
// its context menu, its buttons and drags. None of them may change the disk,
// and folders are still chosen, several at once.
#include "App/sheets/FolderChooser.h"
#include "support/AppTestSupport.h"
#include "support/TempDir.h"

#include <QAbstractItemView>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

using namespace sorvane;
using test::TempDir;

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Every entry below `top`, relative to it, folders marked with a slash, sorted:
// a deletion, a rename, a new folder or a move all show in it.
QStringList treeBelow(const std::string& top) {
    QStringList entries;
    const QDir base(qt(top));
    QDirIterator it(qt(top), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << base.relativeFilePath(it.filePath()) +
                       (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
    }
    entries.sort();
    return entries;
}

// While a route runs, any message box it opens is answered with Alt+Y ("Yes"),
// and any menu gets `menuKeys` (then Escape when it is still open): the nested
// loops of both run this timer.
class Answerer {
  public:
    Answerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }

    void menuKeys(QString keys) { menuKeys_ = std::move(keys); }
    QStringList enabledEntries;      // of the menus that opened
    Qt::DropActions dragOffers = {}; // of the drags that started

  private:
    void answer() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->activateWindow();
            QTest::keyClick(box, Qt::Key_Y, Qt::AltModifier);
            if (box->isVisible()) box->reject(); // the key was not Yes: leave the loop anyway
            return;
        }
        if (QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (menu == seenMenu_) return;
            seenMenu_ = menu;
            for (const QAction* action : menu->actions())
                if (!action->isSeparator() && action->isEnabled()) enabledEntries << action->text();
            // Typed from a timer of its own: an entry's own dialog must find this one free.
            QTimer::singleShot(0, menu, [menu, keys = menuKeys_] {
                if (!keys.isEmpty()) QTest::keyClicks(menu, keys);
                if (menu && menu->isVisible()) QTest::keyClick(menu, Qt::Key_Escape);
            });
        }
    }

    QTimer timer_;
    QString menuKeys_;
    QPointer<QMenu> seenMenu_;
};

// A folder tree and Sorvane's chooser open on it, over a sheet of its own.
class OpenChooser {
  public:
    OpenChooser() {
        dir_.makeDir("pick/one/inside");
        dir_.writeFile("pick/one/notes.txt", "kept\n");
        dir_.makeDir("pick/two");
        dir_.makeDir("pick/three");
        dir_.makeDir("places/mark");
        sheet_.resize(700, 500);
        sheet_.show();
        chooser_.choose(sheet_, [this](const std::vector<std::string>& paths) { answers.push_back(paths); });
        dialog = sheet_.findChild<QFileDialog*>(QStringLiteral("folder-chooser"));
        if (!dialog) return;
        dialog->resize(760, 520);
        dialog->setSidebarUrls({QUrl::fromLocalFile(qt(dir_ / "places/mark"))});
        dialog->setDirectory(qt(dir_ / "pick"));
        list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        tree = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
        sidebar = dialog->findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
        nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }

    std::string operator/(std::string_view relative) const { return dir_ / relative; }
    QStringList disk() const { return treeBelow(dir_.path()); }

    // Whether the dialog lists the three folders of "pick" (it reads them on a thread).
    bool listed() const { return dialog && list && row(*list, QStringLiteral("two")).isValid(); }

    static QModelIndex row(const QAbstractItemView& view, const QString& name) {
        const QAbstractItemModel* model = view.model();
        for (int r = 0; model && r < model->rowCount(view.rootIndex()); ++r) {
            const QModelIndex index = model->index(r, 0, view.rootIndex());
            if (index.data().toString() == name) return index;
        }
        return {};
    }

    // Shows the detail view (its button), as a user would.
    void detailView() {
        if (auto* button = dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton")))
            QTest::mouseClick(button, Qt::LeftButton);
    }

    // The view shown, focused, with `name` made current by typing it.
    QAbstractItemView* focusOn(const QString& name) {
        QAbstractItemView* view = list->isVisible() ? list : tree;
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_Home);
        QTest::keyClicks(view, name);
        return view;
    }

    QPointer<QFileDialog> dialog;
    QAbstractItemView* list = nullptr;
    QAbstractItemView* tree = nullptr;
    QAbstractItemView* sidebar = nullptr;
    QLineEdit* nameEdit = nullptr;
    std::vector<std::vector<std::string>> answers;

  private:
    TempDir dir_;
    QWidget sheet_;
    SystemFolderChooser chooser_;
};

// Types into whatever has the focus now (an editor a route opened, or the view).
void typeIntoFocus(const QString& text) {
    if (QWidget* focused = QApplication::focusWidget()) {
        QTest::keyClicks(focused, text);
        if (QWidget* still = QApplication::focusWidget()) QTest::keyClick(still, Qt::Key_Return);
    }
}

// The context menu a right click on `at` in `view` opens (the event the window
// system sends for it), with `keys` typed into it.
void contextMenu(QAbstractItemView& view, QPoint at, Answerer& answerer, const QString& keys) {
    answerer.menuKeys(keys);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &click);
}

// A mouse drag from `from` in `source` to `to` in `target`, by the events the
// window system sends. What a drag that starts offers whatever takes the drop
// (a file manager, for one) is returned; none when no drag starts.
Qt::DropActions drag(QAbstractItemView& source, QPoint from, QWidget& target, QPoint to) {
    QWidget* viewport = source.viewport();
    bool started = false;
    Qt::DropActions offered;
    // Runs in the drag's own loop when one starts, else right after the move.
    QTimer::singleShot(0, viewport, [&] {
        auto* dragging = source.findChild<QDrag*>();
        if (!dragging) return;
        started = true;
        offered = dragging->supportedActions();
        QWindow* window = target.window()->windowHandle();
        const QPoint there = window->mapFromGlobal(target.mapToGlobal(to));
        QTest::mouseMove(window, there);
        QTest::mouseRelease(window, Qt::LeftButton, {}, there);
    });
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    const int step = QApplication::startDragDistance() + 4;
    QTest::mouseMove(viewport, from + QPoint(step, step / 2));
    QTest::mouseMove(viewport, from + QPoint(2 * step, step));
    QCoreApplication::processEvents();
    if (!started) QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(2 * step, step));
    return offered;
}

using Route = std::function<void(OpenChooser&, Answerer&)>;

} // namespace

Q_DECLARE_METATYPE(Route)

class FolderChooserTests : public QObject {
    Q_OBJECT

  private slots:
    // Qt keeps the dialog's last folder and its places in settings of its own:
    // here in a folder of the test's.
    void initTestCase() {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, qt(settings_.path()));
    }

    void nothingTheUserDoesChangesTheDisk_data() {
        QTest::addColumn<Route>("route");
        const auto deleteThenYes = [](bool detail) {
            return Route([detail](OpenChooser& chooser, Answerer&) {
                if (detail) chooser.detailView();
                QTest::keyClick(chooser.focusOn(QStringLiteral("one")), Qt::Key_Delete);
            });
        };
        const auto renameByF2 = [](bool detail) {
            return Route([detail](OpenChooser& chooser, Answerer&) {
                if (detail) chooser.detailView();
                QTest::keyClick(chooser.focusOn(QStringLiteral("one")), Qt::Key_F2);
                typeIntoFocus(QStringLiteral("renamed"));
            });
        };
        // The menu over a folder, and over the empty space below the folders.
        const auto menuEntry = [](const QString& keys, bool onFolder) {
            return Route([keys, onFolder](OpenChooser& chooser, Answerer& answerer) {
                QAbstractItemView* view = chooser.focusOn(QStringLiteral("one"));
                const QPoint at = onFolder
                                      ? view->visualRect(view->currentIndex()).center()
                                      : QPoint(view->viewport()->width() / 2, view->viewport()->height() - 4);
                contextMenu(*view, at, answerer, keys);
                typeIntoFocus(QStringLiteral("made"));
            });
        };
        const auto dragOnto = [](bool detail) {
            return Route([detail](OpenChooser& chooser, Answerer& answerer) {
                if (detail) chooser.detailView();
                QAbstractItemView* view = chooser.focusOn(QStringLiteral("one"));
                const QPoint from = view->visualRect(view->currentIndex()).center();
                const QPoint to = view->visualRect(OpenChooser::row(*view, QStringLiteral("two"))).center();
                answerer.dragOffers = drag(*view, from, *view->viewport(), to);
            });
        };

        QTest::newRow("Delete, then Yes") << deleteThenYes(false);
        QTest::newRow("Delete, then Yes, in the detail view") << deleteThenYes(true);
        QTest::newRow("F2, a name, Return") << renameByF2(false);
        QTest::newRow("F2, a name, Return, in the detail view") << renameByF2(true);
        QTest::newRow("menu: Rename, a name, Return") << menuEntry(QStringLiteral("r"), true);
        QTest::newRow("menu: Delete, then Yes") << menuEntry(QStringLiteral("d"), true);
        QTest::newRow("menu: New Folder, a name, Return") << menuEntry(QStringLiteral("n"), true);
        QTest::newRow("menu below the folders: New Folder") << menuEntry(QStringLiteral("n"), false);
        QTest::newRow("new folder button, a name, Return") << Route([](OpenChooser& chooser, Answerer&) {
            auto* button = chooser.dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            typeIntoFocus(QStringLiteral("made"));
        });
        QTest::newRow("a folder dragged onto another") << dragOnto(false);
        QTest::newRow("a folder dragged onto another, in the detail view") << dragOnto(true);
        QTest::newRow("a place dragged out of the places") << Route(
            [](OpenChooser& chooser, Answerer& answerer) {
                QAbstractItemView& places = *chooser.sidebar;
                const QModelIndex place = places.model()->index(0, 0);
                const QPoint to =
                    chooser.list->visualRect(OpenChooser::row(*chooser.list, QStringLiteral("two"))).center();
                answerer.dragOffers =
                    drag(places, places.visualRect(place).center(), *chooser.list->viewport(), to);
            });
    }

    // Whatever the user does in the open chooser, the folders below it stay as
    // they were: nothing is deleted, renamed, made or moved.
    void nothingTheUserDoesChangesTheDisk() {
        QFETCH(Route, route);
        OpenChooser chooser;
        QVERIFY(chooser.dialog);
        QTRY_VERIFY_WITH_TIMEOUT(chooser.listed(), 30000);
        const QStringList before = chooser.disk();
        QVERIFY(before.contains(QStringLiteral("pick/one/inside/")));
        {
            Answerer answerer;
            route(chooser, answerer);
            if (QTest::currentTestFailed()) return;
            QCoreApplication::processEvents(); // an editor commits its name from a queued call
            QCOMPARE(chooser.disk(), before);
            // Nor may the chooser offer to: a drag that offers a move lets a file
            // manager move the folder, and these entries change the disk.
            QVERIFY(!answerer.dragOffers.testFlag(Qt::MoveAction));
            for (const char* entry : {"&Rename", "&Delete", "&New Folder"})
                QVERIFY2(!answerer.enabledEntries.contains(QString::fromUtf8(entry)), entry);
        }
    }

    // Folders dropped in from outside (a file manager's, offering to move them)
    // are refused by every part of the chooser, and the disk stays as it was.
    void dropsFromOutsideAreRefused() {
        OpenChooser chooser;
        QVERIFY(chooser.dialog);
        QTRY_VERIFY_WITH_TIMEOUT(chooser.listed(), 30000);
        const QStringList before = chooser.disk();
        QMimeData folder;
        folder.setUrls({QUrl::fromLocalFile(qt(chooser / "pick/three"))});
        const QModelIndex two = OpenChooser::row(*chooser.list, QStringLiteral("two"));
        const std::vector<std::pair<QWidget*, QPoint>> targets{
            {chooser.list->viewport(), chooser.list->visualRect(two).center()},
            {chooser.sidebar->viewport(),
             chooser.sidebar->visualRect(chooser.sidebar->model()->index(0, 0)).center()},
            {chooser.nameEdit, chooser.nameEdit->rect().center()},
        };
        for (const auto& [target, at] : targets) {
            const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
            QDragEnterEvent enter(at, offered, &folder, Qt::LeftButton, {});
            enter.setDropAction(Qt::MoveAction);
            QApplication::sendEvent(target, &enter);
            QDragMoveEvent move(at, offered, &folder, Qt::LeftButton, {});
            move.setDropAction(Qt::MoveAction);
            QApplication::sendEvent(target, &move);
            QDropEvent drop(at, offered, &folder, Qt::LeftButton, {});
            drop.setDropAction(Qt::MoveAction);
            QApplication::sendEvent(target, &drop);
            QVERIFY2(!drop.isAccepted() && !move.isAccepted() && !enter.isAccepted(),
                     qPrintable(target->parentWidget()->objectName() + " takes a drop"));
        }
        QCOMPARE(chooser.disk(), before);
    }

    // The chooser still chooses: into "pick" by a double click, then all its
    // folders at once by keys.
    void severalFoldersAreChosenByKeys() {
        OpenChooser chooser;
        QVERIFY(chooser.dialog);
        chooser.dialog->setDirectory(qt(chooser / ""));
        QTRY_VERIFY_WITH_TIMEOUT(OpenChooser::row(*chooser.list, QStringLiteral("pick")).isValid(), 30000);
        const QModelIndex pick = OpenChooser::row(*chooser.list, QStringLiteral("pick"));
        const QPoint at = chooser.list->visualRect(pick).center();
        QTest::mouseClick(chooser.list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(chooser.list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(chooser.list->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(chooser.listed(), 30000);
        QAbstractItemView* view = chooser.focusOn(QStringLiteral("one"));
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::AltModifier); // "&Choose"
        QTRY_COMPARE(chooser.answers.size(), std::size_t(1));
        QStringList chosen;
        for (const auto& path : chooser.answers.front())
            chosen << qt(path);
        chosen.sort();
        QCOMPARE(chosen, QStringList({qt(chooser / "pick/one"), qt(chooser / "pick/three"),
                                      qt(chooser / "pick/two")}));
    }

  private:
    TempDir settings_;
};

SORVANE_APP_TEST_MAIN(FolderChooserTests)
#include "FolderChooserTests.moc"
