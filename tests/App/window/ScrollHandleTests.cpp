// The window's scroll handles, the only sign that the results list or the scan
// notes hold more than they show, stand out from their grooves as drawn.

#include "App/theme/Woodland.h"
#include "App/window/ResultsView.h"
#include "support/AppTestSupport.h"
#include "support/WindowFixture.h"

#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <string>

using namespace sorvane;
using test::contrast;
using test::ModelHarness;

namespace {

// The rectangle of one part of `bar`, in the bar's own coordinates, asked of the bar's own style
// with an option built from the bar's current range, steps and value.
QRect part(const QScrollBar& bar, QStyle::SubControl control) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    // Position and value both follow the bar, so the handle's rectangle is where it is drawn now.
    option.sliderPosition = option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.subControls = QStyle::SC_All;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, control, &bar);
}

// Handle against groove in what the window shows: the handle's middle, and the
// groove's middle half way along the longer part the handle leaves free.
double handleContrast(QWidget& window, const QImage& shown, const QScrollBar& bar) {
    const QRect handle = part(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = part(bar, QStyle::SC_ScrollBarGroove);
    // Zero when either part has no area; the test's threshold of 2 then fails.
    if (handle.isEmpty() || groove.isEmpty()) return 0;
    const int above = handle.top() - groove.top();
    const int below = groove.bottom() - handle.bottom();
    // Vertical bars only: for a groove from 0 to 199 and a handle from 20 to 79, above is 20 and
    // below is 120, so the groove is sampled at 79 + 60 = 139.
    const QPoint inGroove(groove.center().x(),
                          above > below ? groove.top() + above / 2 : handle.bottom() + below / 2);
    // mapTo puts both points in the window's coordinates, the ones the grab `shown` is in.
    const QColor handleColour = shown.pixelColor(bar.mapTo(&window, handle.center()));
    const QColor grooveColour = shown.pixelColor(bar.mapTo(&window, inGroove));
    return contrast(handleColour, grooveColour);
}

} // namespace

class ScrollHandleTests : public QObject {
    Q_OBJECT

  private slots:
    // Each row ends by setting the light palette back, so the next row or test does not start in
    // another appearance.
    void cleanup() { QApplication::setPalette(Woodland::palette(ColorScheme::light)); }

    void handlesStandOutFromTheirGrooves_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("increasedContrast");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("light, increased contrast") << false << true;
        QTest::newRow("dark, increased contrast") << true << true;
    }

    void handlesStandOutFromTheirGrooves() {
        QFETCH(bool, dark);
        QFETCH(bool, increasedContrast);
        test::WindowFixture window;
        window.display.setDesktop(
            {.dark = dark, .increasedContrast = increasedContrast, .reducedMotion = {}});
        // The palette follows the scheme the display settings work out from the desktop's dark and
        // contrast flags.
        QApplication::setPalette(Woodland::palette(window.display.scheme()));
        window.view->resize(960, 660);

        std::vector<StorageItem> items;
        // Thirteen items of 1 MB to 13 MB, with twelve notes below, meant to fill more than the
        // list and the notes show; the maximum() check confirms it for each bar.
        for (int index = 0; index < 13; ++index)
            items.push_back(
                window.harness.item("p" + std::to_string(index) + "/build", 1'000'000 * (index + 1)));
        ScanResult result = ModelHarness::result(items, 1);
        for (int index = 0; index < 12; ++index)
            result.notes.push_back("Location " + std::to_string(index) + " could not be read.");
        QVERIFY(window.scan(result));
        auto* toggle = test::find<QToolButton>(window.view.get(), QStringLiteral("scan-notes-toggle"));
        auto* notes = test::find<QTextEdit>(window.view.get(), QStringLiteral("scan-notes-text"));
        auto* list = test::find<ResultsView>(window.view.get(), QStringLiteral("results"));
        QVERIFY(toggle && notes && list);
        toggle->click();
        QVERIFY(QTest::qWaitForWindowExposed(window.view.get()));
        QCoreApplication::sendPostedEvents(); // the layout of the opened notes

        // One grab serves both bars.
        const QImage shown = window.view->grab().toImage();
        const std::pair<const char*, QScrollBar*> bars[] = {{"results", list->verticalScrollBar()},
                                                            {"notes", notes->verticalScrollBar()}};
        for (const auto& [name, bar] : bars) {
            // A bar that is hidden or has no range has no handle to measure.
            QVERIFY2(bar->isVisible() && bar->maximum() > 0, name);
            const double measured = handleContrast(*window.view, shown, *bar);
            // The handle must reach a contrast of at least 2 against its groove, as test::contrast
            // measures it.
            QVERIFY2(measured >= 2, qPrintable(QStringLiteral("%1: %2").arg(name).arg(measured)));
        }
    }
};

SORVANE_APP_TEST_MAIN(ScrollHandleTests)
#include "ScrollHandleTests.moc"
