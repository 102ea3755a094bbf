// The sidebar as drawn: the chosen row's count in ink, every other count and the
// "Browse" heading muted, in both appearances and across a live switch.

#include "App/state/StorageModel.h"
#include "App/theme/Woodland.h"
#include "App/window/Sidebar.h"
#include "support/AppTestSupport.h"
#include "support/ModelHarness.h"

#include <QLabel>
#include <QListWidget>

#include <cstdlib>

using namespace sorvane;
using test::find;
using test::ModelHarness;

namespace {

int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The colour of `label`'s text as `pixels` (a grab of `top`) show it: the pixel
// farthest from the ground at the label's corner. A small digit may cover no
// pixel whole, so it comes a little short of the text colour.
QColor inkOf(const QImage& pixels, const QWidget& top, const QLabel& label) {
    const QRect area(label.mapTo(&top, QPoint(0, 0)), label.size());
    const QColor ground = pixels.pixelColor(area.topLeft());
    QColor farthest = ground;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor at = pixels.pixelColor(x, y);
            if (distance(at, ground) > distance(farthest, ground)) farthest = at;
        }
    return farthest;
}

} // namespace

class SidebarTests : public QObject {
    Q_OBJECT

  private slots:
    void countsAndHeadingFollowTheChoice_data() {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void countsAndHeadingFollowTheChoice() {
        QFETCH(ColorScheme, scheme);
        QApplication::setPalette(Woodland::palette(ColorScheme::light));
        ModelHarness harness;
        const auto model = harness.makeModel();
        Sidebar sidebar(*model);
        sidebar.resize(220, 620);
        sidebar.setCategory(std::string("builds"));
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        // The appearance changes while the window is open.
        QApplication::setPalette(Woodland::palette(scheme));

        auto* builds = find<QLabel>(&sidebar, QStringLiteral("count-builds"));
        auto* caches = find<QLabel>(&sidebar, QStringLiteral("count-caches"));
        QLabel* heading = test::withText<QLabel>(sidebar, QStringLiteral("Browse"));
        QVERIFY(builds && caches && heading);
        const QColor ink = Woodland::ink.resolved(scheme);
        const QColor muted = Woodland::muted.resolved(scheme);
        struct Expected {
            const QLabel* label;
            QColor colour;
            QColor other;
        };
        // What differs from the expectations in one grab; empty when nothing does.
        const auto mismatches = [&](std::initializer_list<Expected> expected) {
            const QImage pixels = sidebar.grab().toImage();
            QString found;
            for (const auto& [label, colour, other] : expected) {
                const QColor shown = inkOf(pixels, sidebar, *label);
                if (distance(shown, colour) <= 40 && distance(shown, colour) < distance(shown, other))
                    continue;
                found += QStringLiteral("%1 drawn %2, expected %3; ")
                             .arg(label->objectName().isEmpty() ? label->text() : label->objectName(),
                                  shown.name(), colour.name());
            }
            return found;
        };
        QString found;
        // The new appearance reaches the widgets through the event loop.
        QTRY_VERIFY2((found = mismatches({{builds, ink, muted}, {caches, muted, ink}, {heading, muted, ink}}))
                         .isEmpty(),
                     qPrintable(found));

        // A click moves the ink to the newly chosen row.
        auto* list = find<QListWidget>(&sidebar, QStringLiteral("categories"));
        QVERIFY(list);
        QListWidgetItem* cachesRow = nullptr;
        for (int row = 0; row < list->count(); ++row)
            if (list->itemWidget(list->item(row)) == caches->parentWidget()) cachesRow = list->item(row);
        QVERIFY(cachesRow);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(cachesRow).center());
        QVERIFY(cachesRow->isSelected());
        QVERIFY2((found = mismatches({{caches, ink, muted}, {builds, muted, ink}})).isEmpty(),
                 qPrintable(found));

        QApplication::setPalette(Woodland::palette(ColorScheme::light));
    }
};

SORVANE_APP_TEST_MAIN(SidebarTests)
#include "SidebarTests.moc"
