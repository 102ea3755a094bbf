/*
 * Builds the application from its parts and puts together the main window the first time it is
 * asked for. The default constructor gathers this machine's parts: display settings that watch the
 * desktop, a fresh model, the process's file reveal wired to report failures into the model, an
 * updater factory and the system clock. Either constructor hands the display settings to
 * Woodland::follow. scene() makes the updater, then the ContentView with its File and Help menus,
 * and routes finished update checks to dialogs. The destructor drops the window before the parts
 * it refers to.
 */
#include "App/window/SorvaneApp.h"

#include "App/state/AppInfo.h"
#include "App/state/AppUpdater.h"
#include "App/state/FileReveal.h"
#include "App/state/StorageModel.h"
#include "App/theme/DisplaySettings.h"
#include "App/theme/Woodland.h"
#include "App/window/ContentView.h"
#include "App/window/UpdateDialog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane {

namespace {

SorvaneApp::Parts systemParts() {
    auto display = std::make_unique<DisplaySettings>();
    display->watchSessionDesktop();
    auto model = std::make_unique<StorageModel>();
    auto reveal = SystemFileReveal::forThisProcess();
    // Captures the model's raw pointer, not the unique_ptr: moving the unique_ptr into Parts below
    // keeps the same object, so the pointer stays good while the app owns both the model and the
    // reveal.
    reveal->onFailure([model = model.get()](const std::string& path, const std::string& sentence) {
        model->revealFailed(path, sentence);
    });
    return {.display = std::move(display),
            .model = std::move(model),
            .makeUpdater = [] { return std::make_unique<AppUpdater>(); },
            .reveal = std::move(reveal),
            .now = [] { return std::chrono::system_clock::now(); }};
}

// The product and its version. Wide enough for its title whole beside the
// window manager's buttons: many centre the title between the window's icon
// on one side and up to three buttons on the other, in a bold font.
QDialog& aboutBox(QWidget& window) {
    // Parented to the window and deleted on close, so each About click makes and frees a fresh
    // box.
    auto* box = new QDialog(&window);
    box->setObjectName(QStringLiteral("about-box"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QStringLiteral("About Sorvane"));
    auto* layout = new QVBoxLayout(box);
    // A missing version entry gives an empty string, and trimmed() then drops the trailing space,
    // leaving just "Sorvane".
    const QString version =
        QString::fromStdString(AppInfo::stringEntry("CFBundleShortVersionString").value_or(std::string()));
    auto* text = new QLabel(QStringLiteral("Sorvane %1").arg(version).trimmed());
    text->setObjectName(QStringLiteral("about-text"));
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // With autoDefault off and default on, Enter presses OK and no other button.
    ok->setAutoDefault(false);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    layout->addWidget(buttons);

    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    // Five title-line heights on each side: with a 16-pixel line that is 80, so the strut is the
    // title's width plus 160.
    const int beside = 5 * title.height();
    layout->addStrut(title.horizontalAdvance(box->windowTitle()) + 2 * beside);
    // The box stays at its layout's size hint, strut included, and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return *box;
}

} // namespace

SorvaneApp::SorvaneApp() : SorvaneApp(systemParts()) {}

SorvaneApp::SorvaneApp(Parts parts) : parts_(std::move(parts)) {
    Woodland::follow(*parts_.display);
}

// The window goes first: it holds on to the model, the display settings and the reveal.
SorvaneApp::~SorvaneApp() {
    window_.reset();
}

ContentView& SorvaneApp::scene() {
    // Later calls return the same window, so the menus and connections are made only once.
    if (window_) return *window_;
    // The updater must exist before the menu below connects to it.
    if (!updater_) updater_ = parts_.makeUpdater();

    window_ = std::make_unique<ContentView>(
        *parts_.model, ContentView::Context{*parts_.display, *parts_.reveal, parts_.now, parts_.folders});
    ContentView& window = *window_;
    window.setObjectName(QStringLiteral("storage"));
    window.setMinimumSize(minimumWidth, minimumHeight);
    window.resize(firstWidth, firstHeight);

    // No item opens a second window: the run has one model and one window.
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    QAction* quit = file->addAction(QStringLiteral("Quit"), qApp, &QApplication::quit);
    quit->setObjectName(QStringLiteral("quit"));
    quit->setShortcut(QKeySequence::Quit);

    QMenu* help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("help-menu"));
    QAction* about = help->addAction(QStringLiteral("About Sorvane"));
    about->setObjectName(QStringLiteral("about"));
    QObject::connect(about, &QAction::triggered, &window, [&window] { aboutBox(window).open(); });

    QAction* check = help->addAction(QStringLiteral("Check for Updates…"));
    check->setObjectName(QStringLiteral("check-for-updates"));
    AppUpdater& updater = *updater_;
    // Starts from the updater's current state, then tracks it through canCheckChanged.
    check->setEnabled(updater.canCheck());
    QObject::connect(&updater, &AppUpdater::canCheckChanged, check, &QAction::setEnabled);
    QObject::connect(check, &QAction::triggered, &updater, [&updater] { updater.checkForUpdates(); });
    // From here on, each finished check opens its own dialog over this window.
    UpdateDialog::follow(updater, &window);
    return window;
}

} // namespace sorvane
