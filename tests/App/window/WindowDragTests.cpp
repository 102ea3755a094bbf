// Drags out of the window and its sheets, where a file manager may take the
// drop: none may offer to move what it carries, so no drop there moves a folder.
#include "support/AppTestSupport.h"
#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QDrag>
#include <QLabel>
#include <QTimer>

using namespace sorvane;
using test::ModelHarness;

namespace {

// A mouse drag from `at` in `widget`, by the events the window system sends.
// What a drag that starts offers the drop's taker; none when no drag starts.
Qt::DropActions dragFrom(QWidget& widget, QPoint at) {
    bool started = false;
    Qt::DropActions offered;
    // Runs in the drag's own loop when one starts, else right after the moves.
    QTimer::singleShot(0, &widget, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dragging = window->findChild<QDrag*>()) {
                started = true;
                offered = dragging->supportedActions();
                QDrag::cancel();
                return;
            }
    });
    QTest::mousePress(&widget, Qt::LeftButton, {}, at);
    const int step = QApplication::startDragDistance() + 4;
    QTest::mouseMove(&widget, at + QPoint(step, step / 2));
    QTest::mouseMove(&widget, at + QPoint(2 * step, step));
    QCoreApplication::processEvents();
    if (!started) QTest::mouseRelease(&widget, Qt::LeftButton, {}, at + QPoint(2 * step, step));
    return offered;
}

} // namespace

class WindowDragTests : public QObject {
    Q_OBJECT

  private slots:
    // A row of the results list, of the sidebar and any other list, pressed and dragged.
    void listRowsOfferNoMove() {
        test::WindowFixture window;
        QVERIFY(window.scan(ModelHarness::result({window.harness.item("a/build", 500'000'000),
                                                  window.harness.item("b/node_modules", 300'000'000)})));
        int rows = 0;
        for (QAbstractItemView* list : window.view->findChildren<QAbstractItemView*>()) {
            if (!list->isVisible() || !list->model()) continue;
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QRect shown = list->visualRect(list->model()->index(row, 0));
                if (shown.isEmpty()) continue;
                ++rows;
                // Left of the row's controls, which sit at its right end.
                const QPoint at(shown.left() + std::min(40, shown.width() / 3), shown.center().y());
                QVERIFY2(!dragFrom(*list->viewport(), at).testFlag(Qt::MoveAction),
                         qPrintable(list->objectName() + " row " + QString::number(row)));
                QTest::keyClick(list, Qt::Key_Escape); // whatever the press opened or chose
            }
        }
        QVERIFY(rows >= 2);
    }

    // Text chosen in the detail sheet (its path, among others) and dragged out
    // is offered as a copy only.
    void sheetTextOffersNoMove() {
        test::WindowFixture window;
        const StorageItem item = window.harness.item("a/build", 500'000'000);
        QVERIFY(window.scan(ModelHarness::result({item})));
        window.view->setInspecting(item);
        QDialog* sheet = window.view->sheet(ContentView::Sheet::detail);
        QVERIFY(sheet && sheet->isVisible());
        int dragged = 0;
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty() ||
                !(label->textInteractionFlags() & Qt::TextSelectableByMouse))
                continue;
            // Somewhere along the label lies its text, whatever its alignment.
            const QRect inside = label->contentsRect();
            for (const int x : {inside.left() + 3, inside.center().x(), inside.right() - 3}) {
                label->setSelection(0, static_cast<int>(label->text().size()));
                const Qt::DropActions offered = dragFrom(*label, QPoint(x, inside.top() + 6));
                if (offered == Qt::DropActions{}) continue;
                ++dragged;
                QVERIFY2(!offered.testFlag(Qt::MoveAction), qPrintable(label->text()));
                break;
            }
        }
        QVERIFY(dragged >= 1);
    }
};

SORVANE_APP_TEST_MAIN(WindowDragTests)
#include "WindowDragTests.moc"
