/*
 * Checks the Woodland theme: colour values in each scheme, the application palette following
 * DisplaySettings, the decorated background and its sprig layout, and the symbol icons. Some tests
 * switch the application palette, and `cleanup` puts the light palette back so that each test
 * starts from light. Pixel checks compare rendered or grabbed images against resolved theme
 * colours, with `near` allowing small rounding in painted pixels.
 */
#include "App/theme/DisplaySettings.h"
#include "App/theme/SymbolIcons.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandBackground.h"
#include "App/theme/WoodlandPanel.h"
#include "support/AppTestSupport.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <set>

using namespace sorvane;
using Surface = WoodlandBackground::Surface;

namespace {

// Only the listed variables are set; every other variable is absent, not inherited from the test's
// process.
QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    QProcessEnvironment result;
    for (const auto& [name, value] : values)
        result.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return result;
}

// Per-channel distance with alpha ignored: with the default of 2, (10,20,30) is near (12,19,30)
// but not (13,20,30).
bool near(QColor a, QColor b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of `image` that differ from `color`.
int differing(const QImage& image, QColor color) {
    // QColor::rgb() gives the colour as opaque, so pixels that differ only in alpha count as
    // equal.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).rgb() != color.rgb()) ++count;
    return count;
}

} // namespace

class ThemeTests : public QObject {
    Q_OBJECT

  private slots:
    // Runs after each test, so a test that switched to the dark palette cannot leak it into the
    // next one.
    void cleanup() { QApplication::setPalette(Woodland::palette(ColorScheme::light)); }

    void inkInEachAppearance() {
        QCOMPARE(Woodland::ink.resolved(ColorScheme::light), QColor(0x21, 0x3A, 0x2B));
        QCOMPARE(Woodland::ink.resolved(ColorScheme::dark), QColor(0xEE, 0xF3, 0xE1));
        QCOMPARE(Woodland::ink.resolved(ColorScheme::dark).alpha(), 255);

        // Increased contrast keeps the dark values; the application's text follows.
        DisplaySettings display(
            environment({{"SORVANE_APPEARANCE", "dark"}, {"SORVANE_CONTRAST", "increased"}}));
        // `follow` makes the application palette track `display`; with increased contrast in dark,
        // window text keeps the plain dark ink value.
        Woodland::follow(display);
        QCOMPARE(QApplication::palette().color(QPalette::WindowText), QColor(0xEE, 0xF3, 0xE1));
        QCOMPARE(Woodland::scheme(QApplication::palette()), ColorScheme::dark);
    }

    void sharedAndKindColours() {
        // Two kinds reuse shared colours; accent and art coincide in dark but differ in light.
        QCOMPARE(Woodland::category(StorageKind::workspaces), Woodland::accent);
        QCOMPARE(Woodland::category(StorageKind::review), Woodland::warning);
        QCOMPARE(Woodland::category(StorageKind::builds).resolved(ColorScheme::light),
                 QColor(0x92, 0x72, 0x42));
        QCOMPARE(Woodland::accent.resolved(ColorScheme::dark), Woodland::art.resolved(ColorScheme::dark));
        QVERIFY(Woodland::accent.resolved(ColorScheme::light) != Woodland::art.resolved(ColorScheme::light));
        std::set<QRgb> lightKinds;
        for (auto kind : {StorageKind::dependencies, StorageKind::builds, StorageKind::caches,
                          StorageKind::simulators, StorageKind::workspaces, StorageKind::review})
            lightKinds.insert(Woodland::category(kind).resolved(ColorScheme::light).rgb());
        // Six kinds with six distinct light colours: no two of these kinds share a shade in light.
        QCOMPARE(lightKinds.size(), 6u);
    }

    // The desktop turns dark while the window is up: the surface, a sheet's
    // panel and its text all repaint in the dark values.
    void liveDarkSwitchRepaints() {
        // An empty environment and no desktop yet, so the window starts light.
        DisplaySettings display{QProcessEnvironment()};
        Woodland::follow(display);
        WoodlandBackground window(Surface::main, display);
        window.resize(400, 300);
        auto* layout = new QVBoxLayout(&window);
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("sheet"));
        WoodlandPanel::apply(*sheet);
        auto* label = new QLabel(QStringLiteral("Preview only. Nothing changed."));
        (new QVBoxLayout(sheet))->addWidget(label);
        layout->addStretch();
        layout->addWidget(sheet);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The sheet sits below the stretch, at the bottom, so this point shows the background
        // surface.
        const QPoint middle(200, 60);
        QVERIFY(
            near(test::shownPixels(window).pixelColor(middle), Woodland::main.resolved(ColorScheme::light)));
        QCOMPARE(label->palette().color(QPalette::WindowText), Woodland::ink.resolved(ColorScheme::light));

        // Only dark changes; QTRY waits for the repaint that follows.
        display.setDesktop({.dark = true, .increasedContrast = {}, .reducedMotion = {}});
        QTRY_VERIFY(
            near(test::shownPixels(window).pixelColor(middle), Woodland::main.resolved(ColorScheme::dark)));
        QCOMPARE(label->palette().color(QPalette::WindowText), Woodland::ink.resolved(ColorScheme::dark));
        // Both the panel's palette and its painted pixel must switch to the dark panel colour.
        QCOMPARE(sheet->palette().color(QPalette::Window), Woodland::panel.resolved(ColorScheme::dark));
        QVERIFY(
            near(test::shownPixels(*sheet).pixelColor(2, 2), Woodland::panel.resolved(ColorScheme::dark)));
    }

    // Each row sets one variable; `flat` means the background must paint only its plain surface
    // colour.
    void decorationOnlyWithStandardContrastAndTransparency_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("flat");
        QTest::newRow("standard") << "SORVANE_CONTRAST"
                                  << "standard" << false;
        QTest::newRow("reduced transparency") << "SORVANE_REDUCE_TRANSPARENCY"
                                              << "1" << true;
        QTest::newRow("increased contrast") << "SORVANE_CONTRAST"
                                            << "increased" << true;
    }

    void decorationOnlyWithStandardContrastAndTransparency() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(bool, flat);
        QProcessEnvironment env;
        env.insert(variable, value);
        DisplaySettings display(env);
        WoodlandBackground main(Surface::main, display);
        test::FakeClock clock;
        // Motion that is working is added so that decoration would show. The standard row must
        // change more than 1000 of its 1000×700 pixels, and the other rows none.
        main.addMotion(clock.monotonic()).setWorking(true);
        main.resize(1000, 700);
        const QImage pixels = main.grab().toImage();
        const int changed = differing(pixels, Woodland::main.resolved(ColorScheme::light));
        if (flat)
            QCOMPARE(changed, 0);
        else
            QVERIFY2(changed > 1000, qPrintable(QString::number(changed)));
    }

    void sprigGrid() {
        std::set<int> rows, columns;
        // For a 1000×700 main surface the sprigs fill 3 rows by 5 columns, 15 in all.
        const auto sprigs = WoodlandBackground::sprigs(Surface::main, QSizeF(1000, 700), ColorScheme::light);
        for (const auto& sprig : sprigs)
            rows.insert(sprig.row), columns.insert(sprig.column);
        QCOMPARE(rows, (std::set<int>{0, 1, 2}));
        QCOMPARE(columns, (std::set<int>{0, 1, 2, 3, 4}));
        QCOMPARE(sprigs.size(), 15u);
        // On the main surface sprigs fade out towards the leading edge and the top.
        QVERIFY(sprigs.front().opacity < sprigs.back().opacity / 10);
        QVERIFY(sprigs.back().opacity <= 0.028);

        const auto sidebar =
            WoodlandBackground::sprigs(Surface::sidebar, QSizeF(250, 700), ColorScheme::dark);
        QCOMPARE(sidebar.size(), 8u); // rows 0-3, columns 0-1 at spacing 190
        // The last sprig is at row 3, column 1; its place and opacity are checked against the
        // values written out here.
        QCOMPARE(sidebar.back().at, QPointF(190 + 105, 3 * 190 + 100));
        QCOMPARE(sidebar.back().opacity, 0.32 * 0.026);
        // A panel of zero size still yields exactly one sprig.
        QVERIFY(WoodlandBackground::sprigs(Surface::panel, QSizeF(0, 0), ColorScheme::light).size() == 1);
    }

    void everySymbolRendersInItsTint() {
        const QColor tint(0xC0, 0x20, 0x30);
        for (auto name : SymbolIcons::names) {
            // At 24×24 and scale 2 the image is 48×48; each pixel with alpha of at least 200 must
            // be near the tint, and more than 40 such pixels must exist.
            const QImage image = SymbolIcons::pixmap(name, QSize(24, 24), 2, tint).toImage();
            QCOMPARE(image.size(), QSize(48, 48));
            int inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() < 200) continue;
                    ++inked;
                    QVERIFY2(near(pixel, tint), name.data());
                }
            QVERIFY2(inked > 40, name.data());
        }
        // An unknown name gives a fully transparent pixmap and a null icon rather than failing.
        const QImage unknown = SymbolIcons::pixmap("no.such.symbol", QSize(16, 16), 1, tint).toImage();
        QCOMPARE(differing(unknown.convertToFormat(QImage::Format_ARGB32), QColor(Qt::transparent)), 0);
        QVERIFY(SymbolIcons::icon("no.such.symbol", Woodland::ink).isNull());
    }

    void iconsFollowTheAppearance() {
        // The icon is rendered against the application palette each time it is drawn, so after the
        // palette switch the same icon paints in the dark warning colour.
        const QIcon icon = SymbolIcons::icon("lock.fill", Woodland::warning);
        const auto inkOf = [&icon] {
            const QImage image = icon.pixmap(QSize(24, 24)).toImage();
            return image.pixelColor(12, 17).rgb(); // inside the lock's body
        };
        QCOMPARE(inkOf(), Woodland::warning.resolved(ColorScheme::light).rgb());
        QApplication::setPalette(Woodland::palette(ColorScheme::dark));
        QCOMPARE(inkOf(), Woodland::warning.resolved(ColorScheme::dark).rgb());
    }
};

SORVANE_APP_TEST_MAIN(ThemeTests)
#include "ThemeTests.moc"
