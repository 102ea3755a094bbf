// Random keys, clicks, drags and wheel turns over the window and whatever sits
// on top of it (a sheet, the About box, a menu or a picker's list), from a
// seed: the window as the application builds it, over a fake scanner with
// fixed items, a folder chooser the run answers and temporary folders only.
// After every event the window must still be shown, every sheet it says is
// open must be, and no window of its own may stand apart from it.
//
//   sorvane-window-fuzz [--seed N] [--events N] [--verbose]
//
// The seed and the count may come from SORVANE_FUZZ_SEED and
// SORVANE_FUZZ_EVENTS instead; without a seed one is made up. The seed is
// printed first; a failed check or a crash (sanitizer report, signal) prints
// the event it happened at and the events before it, and --verbose prints each
// event as it runs. The same seed and count replay the same run.
#include "App/state/AppUpdater.h"
#include "App/state/SessionBus.h"
#include "App/state/StorageModel.h"
#include "App/theme/DisplaySettings.h"
#include "App/window/ContentView.h"
#include "App/window/SorvaneApp.h"
#include "support/AppTestSupport.h"
#include "support/FakeFolderChooser.h"
#include "support/ModelHarness.h"
#include "support/NoReveal.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Present when a sanitizer runtime is linked in: its report ends the process
// without a signal we could catch.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

using namespace sorvane;
using namespace std::chrono;
using test::ModelHarness;

namespace {

// The same numbers from the same seed with any standard library (splitmix64).
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(qsizetype bound) { return bound <= 0 ? 0 : static_cast<int>(next() % std::uint64_t(bound)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }

  private:
    std::uint64_t state_;
};

// What a crash report says: the run and the event it was at, with the events
// before it.
struct Progress {
    std::uint64_t seed = 0;
    int events = 0;
    int event = -1;
    std::deque<std::string> recent;
};
Progress progress;

void printRecent() {
    for (const std::string& line : progress.recent)
        std::fprintf(stderr, "  %s\n", line.c_str());
}

void reportDeath() {
    std::fprintf(stderr, "window fuzz: seed %llu died at event %d of %d; the events before it:\n",
                 static_cast<unsigned long long>(progress.seed), progress.event, progress.events);
    printRecent();
}

// Only what is safe in a signal handler: the event number, then the default end.
void onSignal(int signal) {
    char line[96] = "window fuzz: died by a signal at event ";
    std::size_t length = std::strlen(line);
    char digits[16];
    int count = 0;
    unsigned value = progress.event < 0 ? 0u : static_cast<unsigned>(progress.event);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && count < 15);
    while (count)
        line[length++] = digits[--count];
    line[length++] = '\n';
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, length);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Each message once, with the event that first gave it: the offscreen
// platform repeats its few complaints on every popup. Clicks just outside a
// list or menu are meant.
void onMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    static const char* const names[] = {"debug", "warning", "critical", "fatal", "info"};
    static QSet<QString> seen;
    if (message.startsWith(QLatin1String("Mouse event at "))) return;
    if (type == QtFatalMsg || !seen.contains(message))
        std::fprintf(stderr, "[event %d] %s: %s\n", progress.event, names[type], qPrintable(message));
    seen.insert(message);
    if (type == QtFatalMsg) reportDeath();
}

struct Options {
    std::uint64_t seed = 0;
    int events = 2000;
    bool verbose = false;
};

std::optional<std::uint64_t> number(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end) return std::nullopt;
    return value;
}

std::optional<Options> readOptions(int argc, char** argv) {
    Options options;
    std::optional<std::uint64_t> seed = number(std::getenv("SORVANE_FUZZ_SEED"));
    if (const auto events = number(std::getenv("SORVANE_FUZZ_EVENTS"))) options.events = int(*events);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--verbose") {
            options.verbose = true;
        } else if ((argument == "--seed" || argument == "--events") && i + 1 < argc) {
            const auto value = number(argv[++i]);
            if (!value) return std::nullopt;
            if (argument == "--seed")
                seed = value;
            else
                options.events = int(*value);
        } else if (argument.starts_with('-') && argument != "-platform") {
            return std::nullopt;
        } else if (argument == "-platform") {
            ++i; // Qt's own
        }
    }
    options.seed = seed.value_or(static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() % 1'000'000'000));
    return options;
}

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
};

// The keys a keyboard user reaches for; letters come on their own.
const std::vector<Key> keys = {
    {Qt::Key_Tab, Qt::NoModifier, "Tab"},
    {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
    {Qt::Key_Up, Qt::NoModifier, "Up"},
    {Qt::Key_Down, Qt::NoModifier, "Down"},
    {Qt::Key_Left, Qt::NoModifier, "Left"},
    {Qt::Key_Right, Qt::NoModifier, "Right"},
    {Qt::Key_Home, Qt::NoModifier, "Home"},
    {Qt::Key_End, Qt::NoModifier, "End"},
    {Qt::Key_PageUp, Qt::NoModifier, "PgUp"},
    {Qt::Key_PageDown, Qt::NoModifier, "PgDn"},
    {Qt::Key_Space, Qt::NoModifier, "Space"},
    {Qt::Key_Return, Qt::NoModifier, "Return"},
    {Qt::Key_Enter, Qt::KeypadModifier, "Enter"},
    {Qt::Key_Escape, Qt::NoModifier, "Escape"},
    {Qt::Key_Backspace, Qt::NoModifier, "Backspace"},
    {Qt::Key_Delete, Qt::NoModifier, "Delete"},
    {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
    {Qt::Key_Space, Qt::ControlModifier, "Ctrl+Space"},
    {Qt::Key_R, Qt::ControlModifier, "Ctrl+R"},
    {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"},
    {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
    {Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home"},
    {Qt::Key_End, Qt::ControlModifier, "Ctrl+End"},
    {Qt::Key_Up, Qt::ShiftModifier, "Shift+Up"},
    {Qt::Key_Down, Qt::ShiftModifier, "Shift+Down"},
    {Qt::Key_Down, Qt::AltModifier, "Alt+Down"},
    {Qt::Key_Up, Qt::AltModifier, "Alt+Up"},
    {Qt::Key_F4, Qt::NoModifier, "F4"},
    {Qt::Key_F10, Qt::ShiftModifier, "Shift+F10"},
    {Qt::Key_Menu, Qt::NoModifier, "Menu"},
    {Qt::Key_F, Qt::AltModifier, "Alt+F"},
    {Qt::Key_H, Qt::AltModifier, "Alt+H"},
    {Qt::Key_Tab, Qt::ControlModifier, "Ctrl+Tab"},
};

// A key click as the test library gives it, modifiers pressed first, but
// guarded: a window that goes between two of its events (a menu that Alt
// closed) is sent nothing more, as a keyboard's next events would go elsewhere.
void typeKey(QWindow* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointer<QWindow> window(target);
    const char ascii = QTest::keyToAscii(key);
    const QString typed = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
    const auto send = [&window](QEvent::Type type, int code, Qt::KeyboardModifiers held,
                                const QString& text) {
        if (!window) return;
        qt_handleKeyEvent(window, type, code, held, text);
        QCoreApplication::processEvents();
    };
    const std::pair<Qt::KeyboardModifier, Qt::Key> order[] = {{Qt::ShiftModifier, Qt::Key_Shift},
                                                              {Qt::ControlModifier, Qt::Key_Control},
                                                              {Qt::AltModifier, Qt::Key_Alt}};
    Qt::KeyboardModifiers held;
    for (const auto& [modifier, modifierKey] : order) {
        if (!(modifiers & modifier)) continue;
        send(QEvent::KeyPress, modifierKey, held, {});
        held |= modifier;
    }
    send(QEvent::KeyPress, key, modifiers, typed);
    send(QEvent::KeyRelease, key, modifiers, typed);
    for (auto each = std::rbegin(order); each != std::rend(order); ++each) {
        if (!(modifiers & each->first)) continue;
        send(QEvent::KeyRelease, each->second, held, {});
        held &= ~each->first;
    }
}

QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// A widget as a person reading the log would find it.
QString describe(const QWidget* widget) {
    if (!widget) return QStringLiteral("nothing");
    QString name = widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_"))
                       ? QString::fromLatin1(widget->metaObject()->className())
                       : widget->objectName();
    QString shown;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        shown = button->text();
    else if (const auto* label = qobject_cast<const QLabel*>(widget))
        shown = label->text();
    if (!shown.isEmpty()) name += QStringLiteral(" \"%1\"").arg(shown.left(40));
    return name;
}

// The fixed items: every kind, kept and review-only ones, a folder name with
// control and bidi characters, long titles, old and unknown dates, and enough
// rows to scroll.
std::vector<StorageItem> fixtureItems(const ModelHarness& harness) {
    const Date now = ModelHarness::startDate();
    const auto item = [&](std::string path, StorageKind kind, std::string title, std::int64_t bytes,
                          std::optional<Date> modified) {
        StorageItem made = harness.item(path, bytes);
        made.kind = kind;
        made.title = std::move(title);
        made.measurement.modified = modified;
        return made;
    };
    std::vector<StorageItem> items = {
        item("src/web/node_modules", StorageKind::dependencies, "web · node_modules", 1'850'000'000,
             now - hours(24 * 120)),
        item("Library/Developer/Xcode/DerivedData", StorageKind::builds, "Xcode DerivedData", 38'400'000'000,
             now - hours(24 * 3)),
        item(".cache/pnpm", StorageKind::caches, "pnpm cache", 6'420'000'000, std::nullopt),
        item("Android/avd/Pixel_8.avd", StorageKind::simulators, "Pixel 8 emulator", 9'100'000'000,
             now - hours(24 * 400)),
        item("projects/rtl-\u202Edcba/node_modules", StorageKind::dependencies,
             "rtl-\u202Edcba · node_modules", 52'000'000, now - hours(24 * 31)),
        item("projects/tab\tand\nnewline/target", StorageKind::builds, "tab\tand\nnewline · target", 7'000,
             now - hours(24 * 95)),
        item(std::string("projects/") + std::string(180, 'x') + "/build", StorageKind::builds,
             std::string(180, 'x') + " · build", 123'456'789, now),
    };
    items[1].measurement.complete = false;
    auto workspace = item(".claude/worktrees/fix-login", StorageKind::workspaces, "fix-login", 1'240'000'000,
                          now - hours(24 * 12));
    workspace.workspaceGroup = "Claude worktrees";
    workspace.protection = "Review only · workspace source and local history";
    items.push_back(workspace);
    auto footage = item("Movies/Footage", StorageKind::review, "Footage", 24'700'000'000, now);
    footage.protection = "Review only · personal data may be present";
    items.push_back(footage);
    for (int i = 0; i < 30; ++i)
        items.push_back(item("src/app" + std::to_string(i) + "/node_modules",
                             i % 3 == 0 ? StorageKind::dependencies : StorageKind::caches,
                             "app" + std::to_string(i) + " · node_modules", 1'000'000 * (i + 1),
                             now - hours(24 * 7 * i)));
    return items;
}

class Run {
  public:
    explicit Run(const Options& options) : options_(options), random_(options.seed) {
        items_ = fixtureItems(harness_);
        ScanResult full = ModelHarness::result(items_, 8);
        for (int i = 0; i < 8; ++i)
            full.notes.push_back("Skipped a location that could not be read: " + harness_.home + "/locked" +
                                 std::to_string(i));
        full.notes.push_back("Skipped a location that could not be read: " + harness_.home +
                             "/rtl-\u202Edcba");
        results_.push_back(full);
        results_.push_back(ModelHarness::result({items_.begin(), items_.begin() + 5}));
        results_.push_back(ModelHarness::result({}));
        harness_.scanner->setResult(full);
        // Folders the chooser may hand back: real ones, one with a bidi
        // control in its name, one that is gone, the home itself.
        for (const char* name : {"projects", "src", "projects/rtl-\u202Edcba", "work space"})
            chooserFolders_.push_back(harness_.dir.makeDir("home/" + std::string(name)));
        chooserFolders_.push_back(harness_.home + "/gone");
        chooserFolders_.push_back(harness_.home);
    }

    int exec() {
        start();
        while (next_ < options_.events && !failed_)
            runOne();
        if (failed_) return 1;
        progress.event = options_.events;
        app_.reset();
        std::fprintf(stderr, "window fuzz: seed %llu, %d events passed (%d restarts)\n",
                     static_cast<unsigned long long>(options_.seed), options_.events, restarts_);
        return 0;
    }

  private:
    void runOne() {
        const int index = next_++;
        progress.event = index;
        const QString what = step();
        remember(QStringLiteral("#%1 %2").arg(index).arg(what));
        if (options_.verbose) std::fprintf(stderr, "%s\n", progress.recent.back().c_str());
        if (failed_) return;
        if (!settle()) {
            fail(QStringLiteral("the model stayed busy for 20 s"));
            return;
        }
        // Quit ends every loop first, as the application's would.
        if (quitChosen_ && depth_ == 0) restart();
        if (options_.verbose)
            std::fprintf(stderr, "    then: on top %s, active %s, focus %s\n", qPrintable(describe(top())),
                         qPrintable(describe(QApplication::activeWindow())),
                         qPrintable(describe(QApplication::focusWidget())));
        if (const QString fault = check(); !fault.isEmpty()) fail(fault);
    }

    // Does what a user does. Some of what it sets off runs a loop of its own
    // until the user answers (a scroll bar's menu): the events from then on
    // are given inside that loop, until what runs it has closed. The test
    // library's own event processing while it delivers is no such loop.
    template <class Action> void act(Action action) {
        QTimer nested;
        nested.setSingleShot(true);
        const int level = QThread::currentThread()->loopLevel();
        QObject::connect(&nested, &QTimer::timeout, &nested, [this, level, &nested] {
            if (QThread::currentThread()->loopLevel() <= level) {
                nested.start(1);
                return;
            }
            QPointer<QWidget> holding = QApplication::activePopupWidget();
            if (!holding) holding = QApplication::activeModalWidget();
            while (holding && holding->isVisible()) {
                if (next_ >= options_.events || failed_ || quitChosen_) {
                    holding->close();
                    break;
                }
                runOne();
            }
        });
        nested.start(1);
        ++depth_;
        action();
        --depth_;
    }

    void start() {
        QProcessEnvironment environment;
        if (options_.seed % 2)
            environment.insert(QStringLiteral("SORVANE_APPEARANCE"), QStringLiteral("dark"));
        app_ = std::make_unique<SorvaneApp>(SorvaneApp::Parts{
            .display = std::make_unique<DisplaySettings>(environment),
            .model = harness_.makeModel(),
            .makeUpdater = [] { return std::make_unique<AppUpdater>(AppUpdater::Configuration{}); },
            .reveal = std::make_unique<test::NoReveal>(),
            .now = [this] { return harness_.now(); },
            .folders = &folders_});
        window_ = &app_->scene();
        // Quit ends the application's loop, which this run does not enter: it
        // ends the run's application as main() would and starts another over
        // the same folders.
        if (auto* quit = window_->findChild<QAction*>(QStringLiteral("quit"))) {
            QObject::disconnect(quit, &QAction::triggered, qApp, nullptr);
            QObject::connect(quit, &QAction::triggered, window_, [this] { quitChosen_ = true; });
        }
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_)) std::fprintf(stderr, "window fuzz: window not exposed\n");
        window_->activateWindow();
        if (!QTest::qWaitForWindowActive(window_, 2000))
            std::fprintf(stderr, "window fuzz: window not active\n");
    }

    void restart() {
        quitChosen_ = false;
        ++restarts_;
        // The chooser goes with its sheet.
        folders_.cancel();
        chooserAnswered_ = folders_.opened;
        app_.reset();
        start();
    }

    // The window on top: an open list or menu, else a modal sheet or box, else
    // the active window, else the main window.
    QWidget* top() const {
        if (QWidget* popup = QApplication::activePopupWidget()) return popup;
        if (QWidget* modal = QApplication::activeModalWidget()) return modal;
        if (QWidget* active = QApplication::activeWindow()) return active;
        return window_;
    }

    bool chooserPending() const { return folders_.opened > chooserAnswered_; }

    QString step() {
        if (chooserPending()) {
            if (random_.chance(75)) return answerChooser();
            return background();
        }
        const int roll = random_.below(1000);
        if (roll < 420) return key();
        if (roll < 620) return click(Qt::LeftButton);
        if (roll < 660) return doubleClick();
        if (roll < 690) return click(Qt::RightButton);
        if (roll < 760) return drag();
        if (roll < 820) return wheel();
        if (roll < 845) return hover();
        if (roll < 855) return letters();
        if (roll < 885) return closeTop();
        if (roll < 960) return background();
        if (roll < 975) return resize();
        if (roll < 985) return quit();
        return key();
    }

    QWindow* handle(QWidget* widget) const {
        QWidget* window = widget->window();
        return window->windowHandle();
    }

    QString key() {
        QWidget* on = top();
        QWindow* window = handle(on);
        if (!window) return QStringLiteral("key: no window");
        // Typed text narrows the list to nothing soon: it is taken back as often.
        if (random_.chance(8)) {
            const QString what = QStringLiteral("keys Ctrl+A, Backspace to %1 (focus %2)")
                                     .arg(describe(on), describe(QApplication::focusWidget()));
            act([&] { typeKey(window, Qt::Key_A, Qt::ControlModifier); });
            if (QWindow* now = handle(top())) act([&] { typeKey(now, Qt::Key_Backspace); });
            return what;
        }
        if (random_.chance(15)) {
            const char letter = static_cast<char>('a' + random_.below(26));
            const QString what = QStringLiteral("key '%1' to %2").arg(QLatin1Char(letter)).arg(describe(on));
            act([&] { typeKey(window, QTest::asciiToKey(letter)); });
            return what;
        }
        const Key& chosen = keys[std::size_t(random_.below(qsizetype(keys.size())))];
        const QString what =
            QStringLiteral("key %1 to %2 (focus %3)")
                .arg(QLatin1String(chosen.name), describe(on), describe(QApplication::focusWidget()));
        act([&] { typeKey(window, chosen.key, chosen.modifiers); });
        return what;
    }

    // A few letters in a row, as a type-ahead search takes them.
    QString letters() {
        QWidget* on = top();
        QWindow* window = handle(on);
        if (!window) return QStringLiteral("letters: no window");
        QString typed;
        for (int count = random_.between(2, 5); count > 0; --count)
            typed += QLatin1Char(static_cast<char>('a' + random_.below(26)));
        const QString what = QStringLiteral("letters \"%1\" to %2").arg(typed, describe(on));
        for (const QChar letter : typed)
            if (QWindow* now = handle(top()))
                act([&] { typeKey(now, QTest::asciiToKey(letter.toLatin1())); });
        return what;
    }

    // Mostly a point inside one of the shown widgets of `on`, so that the
    // controls of whatever layout the window has are hit; else anywhere, and
    // for a list or menu sometimes just outside it.
    QPoint pointIn(QWidget* on) {
        if (random_.chance(65)) {
            QList<QWidget*> shown;
            for (QWidget* child : on->findChildren<QWidget*>())
                if (child->window() == on && child->isVisible() && !child->rect().isEmpty()) shown << child;
            if (!shown.isEmpty()) {
                QWidget* chosen = shown[random_.below(shown.size())];
                return chosen->mapTo(on,
                                     QPoint(random_.below(chosen->width()), random_.below(chosen->height())));
            }
        }
        if (on->windowType() == Qt::Popup && random_.chance(30))
            return {random_.between(-40, on->width() + 40), random_.between(-40, on->height() + 40)};
        return {random_.below(on->width()), random_.below(on->height())};
    }

    static QString at(QWidget* on, QPoint point) {
        return QStringLiteral("(%1,%2) in %3 on %4")
            .arg(point.x())
            .arg(point.y())
            .arg(describe(on), describe(on->rect().contains(point) ? on->childAt(point) : nullptr));
    }

    static Qt::KeyboardModifiers clickModifiers(Random& random) {
        const int roll = random.below(10);
        return roll == 0 ? Qt::ControlModifier : roll == 1 ? Qt::ShiftModifier : Qt::NoModifier;
    }

    QString click(Qt::MouseButton button) {
        QWidget* on = top();
        QWindow* window = handle(on);
        if (!window) return QStringLiteral("click: no window");
        const QPoint point = pointIn(on);
        const Qt::KeyboardModifiers modifiers = clickModifiers(random_);
        const QString where = at(on, point);
        act([&] { QTest::mouseClick(window, button, modifiers, point); });
        return QStringLiteral("%1click%2 %3")
            .arg(button == Qt::RightButton ? QStringLiteral("right ") : QString(),
                 modifiers == Qt::NoModifier        ? QString()
                 : modifiers == Qt::ControlModifier ? QStringLiteral(" with Ctrl")
                                                    : QStringLiteral(" with Shift"),
                 where);
    }

    QString doubleClick() {
        QWidget* on = top();
        QWindow* window = handle(on);
        if (!window) return QStringLiteral("double click: no window");
        const QPoint point = pointIn(on);
        const QString where = at(on, point);
        act([&] { QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, point); });
        return QStringLiteral("double click %1").arg(where);
    }

    QString drag() {
        QWidget* on = top();
        QWindow* window = handle(on);
        if (!window) return QStringLiteral("drag: no window");
        const QPoint from = pointIn(on);
        QPoint to = random_.chance(50) ? pointIn(on)
                                       : from + QPoint(random_.between(-60, 60), random_.between(-200, 200));
        if (on->windowType() != Qt::Popup)
            to = QPoint(std::clamp(to.x(), 0, on->width() - 1), std::clamp(to.y(), 0, on->height() - 1));
        const QString where = at(on, from);
        act([&] { QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from); });
        const int steps = random_.between(2, 8);
        for (int i = 1; i <= steps; ++i) {
            // A press may open a list or close a sheet: the rest goes wherever
            // the pointer now is.
            QWindow* now = handle(top());
            if (!now) break;
            act([&] { QTest::mouseMove(now, from + (to - from) * i / steps); });
        }
        if (QWindow* now = handle(top()))
            act([&] { QTest::mouseRelease(now, Qt::LeftButton, Qt::NoModifier, to); });
        return QStringLiteral("drag %1 to (%2,%3) in %4 steps").arg(where).arg(to.x()).arg(to.y()).arg(steps);
    }

    // Wheel turns go to the widget under the point and on to its parents until
    // one takes them, as the application passes real ones on.
    QString wheel() {
        QWidget* on = top();
        const QPoint point = pointIn(on);
        const int notches = random_.between(-3, 3);
        const bool sideways = random_.chance(15);
        const QPoint delta = sideways ? QPoint(notches * 120, 0) : QPoint(0, notches * 120);
        const QString where = at(on, point);
        QWidget* under = on->rect().contains(point) ? on->childAt(point) : nullptr;
        QPointer<QWidget> receiver = under ? under : on;
        while (receiver) {
            QWheelEvent event(receiver->mapFrom(on, QPointF(point)), QPointF(on->mapToGlobal(point)),
                              QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            event.setAccepted(false);
            act([&] { QApplication::sendEvent(receiver, &event); });
            if (event.isAccepted() || !receiver || receiver->isWindow()) break;
            receiver = receiver->parentWidget();
        }
        return QStringLiteral("wheel %1 notches%2 %3")
            .arg(notches)
            .arg(sideways ? QStringLiteral(" sideways") : QString(), where);
    }

    QString hover() {
        QWidget* on = top();
        QWindow* window = handle(on);
        if (!window) return QStringLiteral("hover: no window");
        const QPoint point = pointIn(on);
        const QString where = at(on, point);
        act([&] { QTest::mouseMove(window, point); });
        return QStringLiteral("hover %1").arg(where);
    }

    // The close button a window manager puts on a sheet or box; the main
    // window's own is Quit, below.
    QString closeTop() {
        QWidget* on = top();
        if (on == window_ || on->windowType() == Qt::Popup || !on->windowHandle()) return key();
        const QString what = describe(on);
        act([&] { on->windowHandle()->close(); });
        return QStringLiteral("close %1").arg(what);
    }

    QString answerChooser() {
        chooserAnswered_ = folders_.opened;
        if (random_.chance(35)) {
            folders_.cancel();
            return QStringLiteral("chooser: cancel");
        }
        std::vector<std::string> chosen;
        for (int count = random_.between(1, 3); count > 0; --count)
            chosen.push_back(chooserFolders_[std::size_t(random_.below(qsizetype(chooserFolders_.size())))]);
        folders_.confirm(chosen);
        QStringList names;
        for (const std::string& path : chosen)
            names << text(path).mid(qsizetype(harness_.dir.path().size()));
        return QStringLiteral("chooser: confirm %1").arg(names.join(QStringLiteral(", ")));
    }

    // What happens beside the user: the scanner holds or goes on, finds items,
    // reports progress; arrivals are polled, the refresh timer ticks, time and
    // free space change.
    QString background() {
        switch (random_.below(9)) {
        case 8: {
            // A selection as the rows' boxes make it, so that review and plan are reached.
            StorageModel& model = app_->model();
            PathSet selected;
            for (const StorageItem& item : model.visibleItems())
                if (item.selectable() && random_.chance(30)) selected.insert(item.url);
            const auto count = selected.size();
            model.setSelected(std::move(selected));
            return QStringLiteral("selection: %1 items").arg(count);
        }
        case 0:
            holding_ = !holding_;
            if (holding_) {
                harness_.scanner->hold();
                return QStringLiteral("scanner: hold from the next scan");
            }
            harness_.scanner->release();
            return QStringLiteral("scanner: release");
        case 1: {
            const int which = random_.below(qsizetype(results_.size()));
            harness_.scanner->setResult(results_[std::size_t(which)]);
            return QStringLiteral("scanner: result %1").arg(which);
        }
        case 2:
            if (scannerWaiting()) {
                const StorageItem& found = items_[std::size_t(random_.below(qsizetype(items_.size())))];
                harness_.scanner->discover(found);
                harness_.poll();
                return QStringLiteral("scanner: finds %1").arg(text(found.title).left(30));
            }
            [[fallthrough]];
        case 3:
            harness_.poll();
            return QStringLiteral("arrivals polled");
        case 4:
            if (scannerWaiting()) {
                harness_.scanner->progress("Measuring " + harness_.home + "/src");
                return QStringLiteral("scanner: progress");
            }
            [[fallthrough]];
        case 5:
            harness_.timers->fire(StorageModel::refreshInterval);
            return QStringLiteral("refresh timer");
        case 6: {
            const int days = random_.between(0, 200);
            harness_.advance(hours(24 * days));
            return QStringLiteral("clock: %1 days on").arg(days);
        }
        default: {
            const std::int64_t available = std::int64_t(random_.between(0, 1000)) * 1'000'000'000;
            harness_.setAvailable(available);
            return QStringLiteral("free space: %1 GB").arg(available / 1'000'000'000);
        }
        }
    }

    QString resize() {
        const QSize size(random_.between(900, 1600), random_.between(600, 1100));
        window_->resize(size);
        return QStringLiteral("resize the window to %1×%2").arg(size.width()).arg(size.height());
    }

    // Ctrl+Q as a user presses it; the run goes on in a new application when
    // it quit.
    QString quit() {
        QWidget* on = top();
        QWindow* window = handle(on);
        if (!window) return QStringLiteral("Ctrl+Q: no window");
        const QString what = QStringLiteral("key Ctrl+Q to %1").arg(describe(on));
        act([&] { typeKey(window, Qt::Key_Q, Qt::ControlModifier); });
        return quitChosen_ ? what + QStringLiteral(": quit, started again") : what;
    }

    bool scannerWaiting() const { return harness_.scanner->waitUntilHeld(milliseconds(0)); }

    // Until the model rests: idle, paused, or its scan held by the scanner.
    // Deferred deletions run as the application's own loop would run them.
    bool settle() {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            StorageModel& model = app_->model();
            if (!model.busy() || model.paused() || scannerWaiting()) break;
            if (timer.elapsed() > 20'000) return false;
            QThread::msleep(1);
        }
        QCoreApplication::processEvents();
        // A sheet closed under a chooser closes the chooser with it.
        if (chooserPending() && !chooserOver_) {
            if (folders_.over) chooserOver_ = folders_.over;
        }
        if (chooserPending() && chooserOver_.isNull()) {
            folders_.cancel();
            chooserAnswered_ = folders_.opened;
        }
        if (!chooserPending()) chooserOver_ = nullptr;
        // The toolkit puts the keyboard on a window that is shown on top; so
        // does a window manager.
        QWidget* on = top();
        if (on->windowType() != Qt::Popup && QApplication::activeWindow() != on->window()) {
            on->activateWindow();
            QCoreApplication::processEvents();
        }
        return true;
    }

    QString check() const {
        if (!window_->isVisible()) return QStringLiteral("the window is no longer shown");
        if (window_->isMinimized()) return QStringLiteral("the window is minimized");
        const std::array<bool, 4> flags{window_->settings(), window_->review(), window_->showPlan(),
                                        window_->inspecting().has_value()};
        for (std::size_t which = 0; which < flags.size(); ++which) {
            const QDialog* sheet = window_->sheet(ContentView::Sheet(which));
            const bool shown = sheet && sheet->isVisible();
            if (flags[which] != shown)
                return QStringLiteral("sheet %1 is %2 but its dialog is %3")
                    .arg(which)
                    .arg(flags[which] ? QStringLiteral("open") : QStringLiteral("closed"),
                         shown ? QStringLiteral("shown") : QStringLiteral("not shown"));
        }
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other == window_ || !other->isVisible() || other->windowType() == Qt::ToolTip ||
                other->windowType() == Qt::Popup)
                continue;
            bool belongs = false;
            for (QWidget* parent = other->parentWidget(); parent && !belongs; parent = parent->parentWidget())
                belongs = parent == window_;
            if (!belongs) return QStringLiteral("%1 is shown apart from the window").arg(describe(other));
        }
        return {};
    }

    int fail(const QString& fault) {
        failed_ = true;
        std::fprintf(stderr, "window fuzz: seed %llu failed at event %d of %d: %s\nthe events before it:\n",
                     static_cast<unsigned long long>(options_.seed), progress.event, options_.events,
                     qPrintable(fault));
        printRecent();
        return 1;
    }

    static void remember(const QString& line) {
        progress.recent.push_back(line.toStdString());
        if (progress.recent.size() > 40) progress.recent.pop_front();
    }

    Options options_;
    Random random_;
    ModelHarness harness_;
    test::FakeFolderChooser folders_;
    std::vector<StorageItem> items_;
    std::vector<ScanResult> results_;
    std::vector<std::string> chooserFolders_;
    std::unique_ptr<SorvaneApp> app_;
    ContentView* window_ = nullptr;
    QPointer<QWidget> chooserOver_;
    int chooserAnswered_ = 0;
    bool holding_ = false;
    bool quitChosen_ = false;
    int restarts_ = 0;
    int next_ = 0;
    bool failed_ = false;
    int depth_ = 0; // actions under way, one inside another
};

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = readOptions(argc, argv);
    if (!options) {
        std::fputs("usage: sorvane-window-fuzz [--seed N] [--events N] [--verbose]\n", stderr);
        return 2;
    }
    progress.seed = options->seed;
    progress.events = options->events;
    std::fprintf(stderr, "window fuzz: seed %llu, %d events (replay: --seed %llu --events %d)\n",
                 static_cast<unsigned long long>(options->seed), options->events,
                 static_cast<unsigned long long>(options->seed), options->events);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(reportDeath);
    else
        for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            std::signal(signal, onSignal);
    std::signal(SIGABRT, onSignal);

    // Nothing of the user's: the toolkit's own files go to a folder of the run.
    const test::TempDir sandbox;
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, QByteArray::fromStdString(sandbox.makeDir(name)));
    ::chmod(qgetenv("XDG_RUNTIME_DIR").constData(), 0700);
    qInstallMessageHandler(onMessage);

    // As in the application: with no session bus of the user's (the sandbox
    // hides one found only in the runtime folder), nothing the application
    // object loads may start one, whose daemon would outlive the run.
    SessionBus::StartupGuard noBus;
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    noBus.end();
    test::prepareApplication();
    int result = 0;
    {
        Run run(*options);
        result = run.exec();
    }
    return result;
}
