// The window at its smallest: the results list gives way first, so the header,
// the footer's texts and the scan notes keep the room their texts need.

#include "App/state/AppUpdater.h"
#include "App/state/StorageModel.h"
#include "App/theme/DisplaySettings.h"
#include "App/window/ContentView.h"
#include "App/window/ResultsView.h"
#include "App/window/SorvaneApp.h"
#include "App/window/StorageHeader.h"
#include "App/window/WindowFooter.h"
#include "support/AppTestSupport.h"
#include "support/ModelHarness.h"
#include "support/NoReveal.h"

#include <QLabel>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

using namespace sorvane;
using test::find;
using test::ModelHarness;

namespace {

// What `label` lacks of the room its text needs, or empty when it has it all.
QString cut(const QLabel& label) {
    const QString name = label.objectName().isEmpty() ? label.text().left(24) : label.objectName();
    const QMargins margins = label.contentsMargins();
    if (label.wordWrap()) {
        const int needed = label.heightForWidth(label.width());
        if (label.height() < needed)
            return QStringLiteral("%1 %2 of %3 px high; ").arg(name).arg(label.height()).arg(needed);
        return {};
    }
    const QFontMetrics metrics(label.font());
    const int width = metrics.horizontalAdvance(label.text()) + margins.left() + margins.right();
    const int height = label.sizeHint().height();
    if (label.width() < width || label.height() < height)
        return QStringLiteral("%1 %2×%3 of %4×%5; ")
            .arg(name)
            .arg(label.width())
            .arg(label.height())
            .arg(width)
            .arg(height);
    return {};
}

QString cutLabels(const QWidget& area) {
    QString found;
    for (const QLabel* label : area.findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty()) found += cut(*label);
    return found;
}

} // namespace

class WindowLayoutTests : public QObject {
    Q_OBJECT

  private slots:
    // At 960×660 with thirteen results, one selected and seven notes open.
    void theListGivesWayFirst() {
        ModelHarness harness;
        SorvaneApp app(SorvaneApp::Parts{
            .display = std::make_unique<DisplaySettings>(QProcessEnvironment()),
            .model = harness.makeModel(),
            .makeUpdater = [] { return std::make_unique<AppUpdater>(AppUpdater::Configuration{}); },
            .reveal = std::make_unique<test::NoReveal>(),
            .now = [&harness] { return harness.now(); }});
        ContentView& window = app.scene();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(SorvaneApp::minimumWidth, SorvaneApp::minimumHeight);

        std::vector<StorageItem> items;
        for (int index = 0; index < 13; ++index)
            items.push_back(harness.item("project-" + std::to_string(index) + "/build",
                                         1'000'000'000 + 10'000'000 * index));
        ScanResult result = ModelHarness::result(items, 7);
        for (int index = 0; index < 7; ++index)
            result.notes.push_back("Permission denied: " + harness.home + "/locked-" + std::to_string(index));
        harness.scanner->setResult(result);
        app.model().scan();
        QVERIFY(QTest::qWaitFor([&] { return !app.model().busy(); }));
        app.model().setSelected({items.front().url});
        auto* toggle = find<QToolButton>(&window, QStringLiteral("scan-notes-toggle"));
        auto* notes = find<QTextEdit>(&window, QStringLiteral("scan-notes-text"));
        auto* selection = find<QWidget>(&window, QStringLiteral("selection-bar"));
        auto* list = find<ResultsView>(&window, QStringLiteral("results"));
        auto* results = find<QWidget>(&window, QStringLiteral("results-area"));
        auto* header = window.findChild<StorageHeader*>();
        auto* footer = window.findChild<WindowFooter*>();
        QVERIFY(toggle && notes && selection && list && results && header && footer);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(notes->isVisible() && selection->isVisible());
        QCOMPARE(window.size(), QSize(SorvaneApp::minimumWidth, SorvaneApp::minimumHeight));

        QString found;
        // Laid out on the next pass of the event loop.
        QTRY_VERIFY2((found = cutLabels(*header) + cutLabels(*footer)).isEmpty(), qPrintable(found));
        // Seven notes need more than the notes' 95 px; they get all 95.
        QCOMPARE(notes->height(), 95);
        // What is left goes to the list, from right under the controls: no
        // padding stays behind for the hidden progress bar.
        QVERIFY(list->isVisible() && list->viewport()->height() > 0);
        QCOMPARE(list->mapTo(results, QPoint(0, 0)).y(), 0);
    }
};

SORVANE_APP_TEST_MAIN(WindowLayoutTests)
#include "WindowLayoutTests.moc"
