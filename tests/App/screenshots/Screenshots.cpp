// Renders the application's surfaces from fixed data into PNGs, light and dark:
//   theme-surfaces-<appearance>.png  sidebar, main area and a sheet panel with
//                                    the palette, the kind colours and every icon
//   theme-motion-<appearance>.png    the main area with its leaves mid-drift while busy
// Run offscreen (make screenshots); nothing of the host (home, clock, files) is read.
#include "screenshots/Screenshots.h"
#include "App/theme/DisplaySettings.h"
#include "App/theme/SymbolIcons.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandBackground.h"
#include "App/theme/WoodlandPanel.h"
#include "Core/model/StorageKind.h"
#include "support/AppTestSupport.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

using namespace sorvane;
using Surface = WoodlandBackground::Surface;

namespace {

// A string_view need not end in a null character, so its size is passed explicitly.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The tinted icon is rendered to a square pixmap of the given size, 18 pixels unless a size is
// passed.
QLabel* iconLabel(std::string_view symbol, const AdaptiveColor& tint, int size = 18) {
    auto* label = new QLabel;
    label->setPixmap(SymbolIcons::icon(symbol, tint).pixmap(QSize(size, size)));
    return label;
}

// A pixelSize of 0 keeps the label's default size. Bold is always set, so false clears any
// inherited boldness.
QLabel* textLabel(const QString& value, const AdaptiveColor& color, int pixelSize = 0, bool bold = false) {
    auto* label = new QLabel(value);
    Woodland::setColor(*label, QPalette::WindowText, color);
    QFont font = label->font();
    if (pixelSize > 0) font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// A swatch of each palette colour with its name.
QWidget* swatches() {
    // Twelve colours, laid out six to a row.
    const std::pair<const char*, const AdaptiveColor*> colours[] = {
        {"main", &Woodland::main},
        {"sidebar", &Woodland::sidebar},
        {"panel", &Woodland::panel},
        {"row", &Woodland::row},
        {"selection", &Woodland::selection},
        {"ink", &Woodland::ink},
        {"muted", &Woodland::muted},
        {"accent", &Woodland::accent},
        {"actionFill", &Woodland::actionFill},
        {"rule", &Woodland::rule},
        {"art", &Woodland::art},
        {"warning", &Woodland::warning},
    };
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    // The scheme is read from the application palette, which main and render set before this runs,
    // so the chips match the appearance being drawn.
    const ColorScheme scheme = Woodland::scheme(QApplication::palette());
    int index = 0;
    for (const auto& [name, colour] : colours) {
        QPixmap chip(28, 28);
        chip.fill(Qt::transparent);
        QPainter painter(&chip);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Woodland::rule.resolved(scheme), 1));
        painter.setBrush(colour->resolved(scheme));
        // The half-pixel offset with a 27-pixel square keeps the 1-pixel outline aligned to pixels
        // inside the 28-pixel chip.
        painter.drawRoundedRect(QRectF(0.5, 0.5, 27, 27), 6, 6);
        painter.end();
        auto* chipLabel = new QLabel;
        chipLabel->setPixmap(chip);
        // Each colour takes two grid rows, the chip above its name. For example, index 7 goes to
        // rows 2 and 3 in column 1.
        grid->addWidget(chipLabel, (index / 6) * 2, index % 6, Qt::AlignHCenter);
        grid->addWidget(textLabel(QString::fromLatin1(name), Woodland::muted, 11), (index / 6) * 2 + 1,
                        index % 6, Qt::AlignHCenter);
        ++index;
    }
    return box;
}

QWidget* iconGrid() {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    int index = 0;
    for (auto name : SymbolIcons::names) {
        auto* cell = new QVBoxLayout;
        cell->addWidget(iconLabel(name, Woodland::accent, 24), 0, Qt::AlignHCenter);
        // Long names break after their dots.
        auto* caption =
            textLabel(text(name).replace(QLatin1Char('.'), QStringLiteral(".\u200B")), Woodland::muted, 10);
        caption->setAlignment(Qt::AlignHCenter);
        caption->setWordWrap(true);
        caption->setFixedWidth(100);
        cell->addWidget(caption);
        // Five icons to a row, so index 7 lands in row 1, column 2.
        grid->addLayout(cell, index / 5, index % 5);
        ++index;
    }
    return box;
}

QWidget* sidebar(const DisplaySettings& display) {
    auto* side = new WoodlandBackground(Surface::sidebar, display);
    side->setFixedWidth(250);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(14, 20, 14, 20);
    column->setSpacing(12);
    auto* all = new QHBoxLayout;
    all->addWidget(iconLabel("square.stack.3d.up", Woodland::ink));
    all->addWidget(textLabel(QStringLiteral("All storage found"), Woodland::ink), 1);
    column->addLayout(all);
    // One row per kind, each with its symbol tinted in the kind's colour and its title in ink.
    for (auto kind : {StorageKind::dependencies, StorageKind::builds, StorageKind::caches,
                      StorageKind::simulators, StorageKind::workspaces, StorageKind::review}) {
        auto* row = new QHBoxLayout;
        row->addWidget(iconLabel(symbol(kind), Woodland::category(kind)));
        row->addWidget(textLabel(text(title(kind)), Woodland::ink), 1);
        column->addLayout(row);
    }
    column->addStretch();
    auto* local = new QHBoxLayout;
    local->addWidget(iconLabel("lock.shield", Woodland::muted, 14));
    local->addWidget(textLabel(QStringLiteral("On this computer"), Woodland::muted, 11), 1);
    column->addLayout(local);
    return side;
}

QWidget* panel() {
    // The sheet's panel styling comes from WoodlandPanel, and its content is the title line and
    // the full icon grid.
    auto* sheet = new QWidget;
    WoodlandPanel::apply(*sheet);
    sheet->setFixedWidth(600);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(18);
    auto* title = new QHBoxLayout;
    title->addWidget(iconLabel("lock.shield", Woodland::ink, 22));
    title->addWidget(textLabel(QStringLiteral("Preview only. Nothing changed."), Woodland::ink, 17, true), 1);
    column->addLayout(title);
    column->addWidget(iconGrid());
    return sheet;
}

void render(ColorScheme scheme, const QDir& folder) {
    const QString appearance = screenshots::appearanceName(scheme);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SORVANE_APPEARANCE"), appearance);
    DisplaySettings display(environment);
    // Set before any widget below is built, so they all resolve their colours for this scheme.
    QApplication::setPalette(Woodland::palette(scheme));

    {
        // This static picture is grabbed without being shown, unlike the motion frame below.
        QWidget window;
        window.resize(1000, 700);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(sidebar(display));
        auto* main = new WoodlandBackground(Surface::main, display);
        auto* column = new QVBoxLayout(main);
        column->setContentsMargins(28, 24, 28, 24);
        column->setSpacing(16);
        column->addWidget(textLabel(QStringLiteral("Woodland"), Woodland::ink, 29, true));
        column->addWidget(swatches());
        column->addWidget(panel(), 0, Qt::AlignLeft);
        column->addStretch();
        row->addWidget(main, 1);
        screenshots::save(window, folder, QStringLiteral("theme-surfaces-%1.png").arg(appearance));
    }
    {
        // The motion needs a shown, active window; the fake clock fixes the frame.
        test::FakeClock clock;
        WoodlandBackground main(Surface::main, display);
        main.resize(1000, 700);
        // The motion reads time from the fake clock, so advance(4) fixes the frame no matter how
        // long the real run takes.
        WoodlandMotion& motion = main.addMotion(clock.monotonic());
        main.show();
        // If the window never becomes active, only a warning is printed and the frame is still
        // saved.
        if (!QTest::qWaitForWindowActive(&main))
            std::fprintf(stderr, "screenshots: the window never became active\n");
        motion.setWorking(true);
        // Four seconds in: the busy leaves have faded in, and all three leaves are in view.
        clock.advance(4);
        screenshots::save(main, folder, QStringLiteral("theme-motion-%1.png").arg(appearance));
    }
}

std::vector<screenshots::Renderer>& renderers() {
    // A function-local static is built on first use. Registrations in other files, which call this
    // during static initialisation, therefore always find a constructed list that already holds
    // this file's render first.
    static std::vector<screenshots::Renderer> all{render};
    return all;
}

} // namespace

namespace sorvane::screenshots {

Registration::Registration(Renderer renderer) {
    // Called during static initialisation from other files, so their renderers run after this
    // file's one, in registration order.
    renderers().push_back(renderer);
}

QString appearanceName(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

void save(QWidget& widget, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    // Any failed write ends the whole program with status 1, so an incomplete set never exits with
    // 0. Each saved path is printed on success.
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("%s\n", qPrintable(path));
}

} // namespace sorvane::screenshots

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    test::prepareApplication();
    // The desktop's fixed font is fontconfig's "monospace", whatever font that
    // alias reaches on this machine; by name the pictures are the same on every
    // machine with the fonts scripts/install-deps installs.
    QFont::insertSubstitution(QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono"));
    // Both the default interface font and the system fixed font must resolve to a DejaVu Sans
    // family; the prefix also admits DejaVu Sans Mono. Any other family would make the pictures
    // differ by machine, so the run stops with status 1.
    for (const QFont& font : {QApplication::font(), QFontDatabase::systemFont(QFontDatabase::FixedFont)}) {
        const QString family = QFontInfo(font).family();
        if (!family.startsWith(QLatin1String("DejaVu Sans"))) {
            std::fprintf(stderr, "screenshots: %s draws in %s; run scripts/install-deps\n",
                         qPrintable(font.family()), qPrintable(family));
            return 1;
        }
    }
    // The output folder is the first argument, or docs/screenshots relative to the working
    // directory. mkpath also succeeds when the folder already exists.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots"));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "screenshots: could not create %s\n", qPrintable(folder.path()));
        return 1;
    }
    // Light first, then dark. Each registered renderer runs in turn, and the palette is reset
    // before each one because a renderer may change it.
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark})
        for (const auto renderer : renderers()) {
            QApplication::setPalette(Woodland::palette(scheme));
            renderer(scheme, folder);
        }
    return 0;
}
