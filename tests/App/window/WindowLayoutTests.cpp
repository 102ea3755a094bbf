// The window at its smallest: whatever page the results area shows gives way
// first, so the header, the footer's texts and the scan notes keep the room
// their texts need.

#include "App/state/AppUpdater.h"
#include "App/state/StorageModel.h"
#include "App/theme/DisplaySettings.h"
#include "App/theme/SymbolView.h"
#include "App/window/ContentView.h"
#include "App/window/ResultsArea.h"
#include "App/window/ResultsView.h"
#include "App/window/SorvaneApp.h"
#include "App/window/StorageHeader.h"
#include "App/window/WindowFooter.h"
#include "support/AppTestSupport.h"
#include "support/ModelHarness.h"
#include "support/NoReveal.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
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

// How `widget` differs from the height its layout asks for at its width: less
// squeezes it, more takes room from the results.
QString misfit(const QWidget& widget, const QString& name) {
    const int needed =
        widget.hasHeightForWidth() ? widget.heightForWidth(widget.width()) : widget.sizeHint().height();
    if (widget.height() != needed)
        return QStringLiteral("%1 %2 of %3 px high; ").arg(name).arg(widget.height()).arg(needed);
    return {};
}

bool inScrollArea(const QWidget& widget, const QWidget& page) {
    for (const QWidget* each = widget.parentWidget(); each && each != page.parentWidget();
         each = each->parentWidget())
        if (qobject_cast<const QScrollArea*>(each)) return true;
    return false;
}

// What the shown page's texts, buttons and symbols lack of their own size, and
// any of them that lies outside the area without a scroll area to reach it.
QString cutPage(const QWidget& area, const QWidget& page) {
    QString found = cutLabels(page);
    for (const QWidget* widget : page.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        const QString name = widget->objectName().isEmpty()
                                 ? QString::fromLatin1(widget->metaObject()->className())
                                 : widget->objectName();
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        if (button || qobject_cast<const SymbolView*>(widget)) {
            const QSize needed = widget->sizeHint();
            if (widget->height() < needed.height() || widget->width() < needed.width())
                found += QStringLiteral("%1 %2×%3 of %4×%5; ")
                             .arg(button ? button->text() : name)
                             .arg(widget->width())
                             .arg(widget->height())
                             .arg(needed.width())
                             .arg(needed.height());
        }
        if (qobject_cast<const QLabel*>(widget) || button || qobject_cast<const SymbolView*>(widget)) {
            const QRect placed(widget->mapTo(&area, QPoint(0, 0)), widget->size());
            if (!area.rect().contains(placed) && !inScrollArea(*widget, page))
                found += QStringLiteral("%1 outside the area and not scrolled; ").arg(name);
        }
    }
    return found;
}

enum class Page { results, noMatches, noMatchesWithKept, empty };

} // namespace

Q_DECLARE_METATYPE(Page)
Q_DECLARE_METATYPE(sorvane::ResultsArea::Shown)

class WindowLayoutTests : public QObject {
    Q_OBJECT

  private slots:
    void everyPageGivesWayFirst_data() {
        QTest::addColumn<Page>("page");
        QTest::addColumn<ResultsArea::Shown>("shown");
        QTest::newRow("results, one selected") << Page::results << ResultsArea::Shown::list;
        QTest::newRow("no matches") << Page::noMatches << ResultsArea::Shown::noMatches;
        QTest::newRow("no matches, one kept") << Page::noMatchesWithKept << ResultsArea::Shown::noMatches;
        QTest::newRow("empty, after new scan folders") << Page::empty << ResultsArea::Shown::empty;
    }

    // At 960×660 after a scan of thirteen results with eight notes, the notes
    // open, on each page the results area shows.
    void everyPageGivesWayFirst() {
        QFETCH(Page, page);
        QFETCH(ResultsArea::Shown, shown);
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
        ScanResult result = ModelHarness::result(items, 8);
        for (int index = 0; index < 8; ++index)
            result.notes.push_back("Permission denied: " + harness.home + "/locked-" + std::to_string(index));
        harness.scanner->setResult(result);
        StorageModel& model = app.model();
        model.scan();
        QVERIFY(QTest::qWaitFor([&] { return !model.busy(); }));
        auto* search = find<QLineEdit>(&window, QStringLiteral("search"));
        QVERIFY(search);
        switch (page) {
        case Page::results:
            model.setSelected({items.front().url});
            break;
        case Page::noMatches:
            model.setSelected({items.front().url});
            search->setText(QStringLiteral("matches nothing"));
            break;
        case Page::noMatchesWithKept:
            model.keep(items.back());
            model.setSelected({items.front().url});
            search->setText(QStringLiteral("matches nothing"));
            break;
        case Page::empty:
            // New scan folders clear the results; the last scan's notes stay.
            model.save(std::vector<std::string>{harness.home}, ScanScope::folders);
            break;
        }
        auto* toggle = find<QToolButton>(&window, QStringLiteral("scan-notes-toggle"));
        auto* notes = find<QTextEdit>(&window, QStringLiteral("scan-notes-text"));
        auto* selection = find<QWidget>(&window, QStringLiteral("selection-bar"));
        auto* list = find<ResultsView>(&window, QStringLiteral("results"));
        auto* results = find<ResultsArea>(&window, QStringLiteral("results-area"));
        auto* header = window.findChild<StorageHeader*>();
        auto* footer = window.findChild<WindowFooter*>();
        QVERIFY(toggle && notes && selection && list && results && header && footer);
        QCOMPARE(results->shown(), shown);
        auto* showKept = find<QPushButton>(&window, QStringLiteral("no-matches-show-kept"));
        QVERIFY(showKept);
        QCOMPARE(showKept->isVisibleTo(results), page == Page::noMatchesWithKept);
        auto* stack = results->findChild<QStackedWidget*>();
        QVERIFY(stack);
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Selected items stay selected under a filter; new scan folders clear them.
        QTRY_VERIFY(notes->isVisible() && selection->isVisible() == (page != Page::empty));
        QCOMPARE(window.size(), QSize(SorvaneApp::minimumWidth, SorvaneApp::minimumHeight));

        QString found;
        // Laid out over a few passes of the event loop, until the header and
        // footer have just their height and the rest goes to the page.
        QTRY_VERIFY2((found = misfit(*header, QStringLiteral("header")) + cutLabels(*header) +
                              misfit(*footer, QStringLiteral("footer")) + cutLabels(*footer) +
                              cutPage(*results, *stack->currentWidget()))
                         .isEmpty(),
                     qPrintable(found));
        // Eight notes need more than the notes' 95 px; they get all 95.
        QCOMPARE(notes->height(), 95);
        // The page starts right under the controls: no padding stays behind
        // for the hidden progress bar.
        QCOMPARE(stack->currentWidget()->mapTo(results, QPoint(0, 0)).y(), 0);
        if (page == Page::results) {
            QVERIFY(list->isVisible() && list->viewport()->height() > 0);
            return;
        }
        // A page that scrolls brings each of its buttons into sight as it
        // takes the focus.
        auto* scroll = qobject_cast<QScrollArea*>(stack->currentWidget());
        QVERIFY(scroll);
        for (QPushButton* button : scroll->findChildren<QPushButton*>()) {
            if (!button->isVisible()) continue;
            button->setFocus(Qt::TabFocusReason);
            const QRect place(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
            QVERIFY2(scroll->viewport()->rect().contains(place), qPrintable(button->text()));
        }
    }
};

SORVANE_APP_TEST_MAIN(WindowLayoutTests)
#include "WindowLayoutTests.moc"
