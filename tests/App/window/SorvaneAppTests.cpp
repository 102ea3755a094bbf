/*
 * Checks the application object built from its parts: a harness model, a reveal that does nothing,
 * display settings over an empty environment and an updater made from a given configuration.
 * Asking for the scene creates the window and the updater together and hands back that same window
 * on later calls. The tests cover its first and minimum sizes, the absence of any "New" item and
 * the end of the run when it closes. They also cover the Help menu's update check, turned off
 * without a configuration and turned off again while a check against a silent local server runs,
 * and the about box's room for its title and text.
 */
#include "App/state/AppUpdater.h"
#include "App/state/StorageModel.h"
#include "App/theme/DisplaySettings.h"
#include "App/window/ContentView.h"
#include "App/window/SorvaneApp.h"
#include "support/AppTestSupport.h"
#include "support/ModelHarness.h"
#include "support/NoReveal.h"

#include <QAction>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTcpServer>
#include <QTimer>

#include <memory>

using namespace sorvane;
using test::ModelHarness;

using test::NoReveal;

namespace {

// The public key of RFC 8032's first Ed25519 test vector.
constexpr const char* validKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

// The `now` lambda captures `harness` by reference, so the harness must outlive the app; each test
// declares it first, so it is destroyed last.
std::unique_ptr<SorvaneApp> makeApp(const ModelHarness& harness, AppUpdater::Configuration updates) {
    return std::make_unique<SorvaneApp>(
        SorvaneApp::Parts{.display = std::make_unique<DisplaySettings>(QProcessEnvironment()),
                          .model = harness.makeModel(),
                          .makeUpdater = [updates] { return std::make_unique<AppUpdater>(updates); },
                          .reveal = std::make_unique<NoReveal>(),
                          .now = [&harness] { return harness.now(); }});
}

// Items of each top-level menu, one level deep, without separators.
QList<QAction*> menuItems(const QMainWindow& window) {
    QList<QAction*> items;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu())
            for (QAction* item : menu->menu()->actions())
                if (!item->isSeparator()) items << item;
    return items;
}

} // namespace

class SorvaneAppTests : public QObject {
    Q_OBJECT

  private slots:
    void oneWindowAtItsFirstSizeThatStaysAboveTheMinimum() {
        ModelHarness harness;
        const auto app = makeApp(harness, {});
        // No updater exists until the scene has been asked for.
        QVERIFY(!app->updater());
        ContentView& window = app->scene();
        QVERIFY(app->updater());
        QCOMPARE(&app->scene(), &window);
        QCOMPARE(&window.model(), &app->model());
        QCOMPARE(window.objectName(), QString("storage"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first size is 1100 by 760; a request for 500 by 400 ends at the minimum, 960 by 660.
        QCOMPARE(window.size(), QSize(1100, 760));
        window.resize(500, 400);
        QCOMPARE(window.size(), QSize(960, 660));

        for (QAction* item : menuItems(window))
            QVERIFY2(!item->text().contains(QLatin1String("New"), Qt::CaseInsensitive),
                     qPrintable(item->text()));

        // Closing the only window ends the run; the fallback exit says it did not.
        QTimer::singleShot(0, &window, &QWidget::close);
        QTimer fallback;
        fallback.setSingleShot(true);
        // After 30 seconds the loop exits with 1, so a window that never closes fails the
        // comparison instead of hanging.
        connect(&fallback, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        fallback.start(30'000);
        QCOMPARE(QApplication::exec(), 0);
    }

    void checkForUpdatesFollowsAfterAboutAndOnlyWhileAllowed() {
        ModelHarness harness;
        // An empty configuration has no key or feed, so the check is shown but stays off.
        const auto withoutKey = makeApp(harness, {});
        auto* help = withoutKey->scene().findChild<QMenu*>(QStringLiteral("help-menu"));
        QVERIFY(help);
        const QList<QAction*> items = help->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->objectName(), QString("about"));
        QCOMPARE(items[1]->text(), QString("Check for Updates…"));
        QVERIFY(items[1]->shortcut().isEmpty());
        QVERIFY(!items[1]->isEnabled());

        // A feed nobody answers at: the check runs until the short time-out ends it.
        QTcpServer silent;
        // The server listens on a local port but never answers, so the HTTPS request waits until
        // its 300 ms time-out.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        AppUpdater::Configuration updates{
            .publicKey = validKey,
            .feedURL =
                QStringLiteral("https://127.0.0.1:%1/feed.json").arg(silent.serverPort()).toStdString(),
            .version = "0.1",
            .options = {.timeout = std::chrono::milliseconds(300), .caCertificates = std::nullopt}};
        const auto app = makeApp(harness, updates);
        ContentView& window = app->scene();
        QAction* check = window.findChild<QAction*>(QStringLiteral("check-for-updates"));
        QVERIFY(check && check->isEnabled());
        check->trigger();
        // While a check runs, the updater refuses another and the item is off; both come back once
        // the time-out ends it.
        QVERIFY(!app->updater()->canCheck());
        QVERIFY(!check->isEnabled());
        QTRY_VERIFY(app->updater()->canCheck());
        QVERIFY(check->isEnabled());
        // The answer comes over the window.
        QTRY_VERIFY(window.findChild<QDialog*>());
    }

    // A window manager draws the title between the window's icon and its
    // buttons, often centred, in a bold font: the box leaves room for that and
    // shows its text whole.
    void aboutBoxHoldsItsTitleAndText() {
        ModelHarness harness;
        const auto app = makeApp(harness, {});
        ContentView& window = app->scene();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* about = window.findChild<QAction*>(QStringLiteral("about"));
        QVERIFY(about);
        about->trigger();
        QDialog* box = nullptr;
        // The box is a child dialog of the window, created when the action runs.
        QTRY_VERIFY((box = window.findChild<QDialog*>()) && box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("About Sorvane"));
        QVERIFY(QTest::qWaitForWindowExposed(box));

        QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        titleFont.setBold(true);
        // Three buttons and a margin on either side of a centred title.
        const int beside = 3 * 24 + 8;
        const int title = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle());
        QVERIFY2(box->width() >= title + 2 * beside,
                 qPrintable(QStringLiteral("%1 wide for a title of %2").arg(box->width()).arg(title)));

        QLabel* text = nullptr;
        // When several visible labels begin with "Sorvane", the last one found is checked.
        for (auto* label : box->findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(QLatin1String("Sorvane"))) text = label;
        QVERIFY(text);
        const QRect shown(text->mapTo(box, QPoint(0, 0)), text->size());
        // The text must lie wholly inside the box and have room for its advance and its line
        // height.
        QVERIFY(box->rect().contains(shown));
        QVERIFY(text->width() >= text->fontMetrics().horizontalAdvance(text->text()));
        QVERIFY(text->height() >= text->fontMetrics().height());
    }
};

SORVANE_APP_TEST_MAIN(SorvaneAppTests)
#include "SorvaneAppTests.moc"
