// sorvane-results-bench: what the results list costs the window's thread with
// 10,000 items. A fake scanner streams the items in small bursts into the real
// state object while the busy leaves drift; the window shows the controls row
// and the results list. It prints the rows the list takes per second of main-
// thread time, the frame times (p50, p95), the longest main-thread stall, and
// the time from one keystroke in the filter field, one sort change and one
// reset of the item list to the repainted window at 10,000 rows.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "App/state/FileReveal.h"
#include "App/state/ModelServices.h"
#include "App/state/StorageItemList.h"
#include "App/state/StorageModel.h"
#include "App/theme/DisplaySettings.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandBackground.h"
#include "App/window/ControlsRow.h"
#include "App/window/ResultsArea.h"
#include "App/window/ResultsListModel.h"
#include "App/window/ResultsView.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Ten thousand items stream in bursts of 50, so the scanner pauses 200 times after discovered
// items 49, 99 and so on, sleeping at least 2 s in all while the main thread takes in what
// arrived.
constexpr int itemCount = 10'000;
constexpr int burst = 50;
constexpr auto burstPause = std::chrono::milliseconds(10);

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Times the events the main thread handles: each outermost delivery is one
// stretch of work; a window's update request is one frame.
class TimingApplication final : public QApplication {
  public:
    using QApplication::QApplication;

    // Only events delivered while this is set land in frames, busy and longest; it is cleared
    // before the keystroke, sort and reset timings, so those never mix into the streaming figures.
    bool measuring = false;
    std::vector<Clock::duration> frames;
    Clock::duration busy{};
    Clock::duration longest{};

    // depth_ stops a nested delivery, such as a sendEvent made inside a handler, from being
    // counted on its own; its time is already inside the outermost delivery's span.
    bool notify(QObject* receiver, QEvent* event) override {
        if (!measuring || depth_ > 0) return QApplication::notify(receiver, event);
        ++depth_;
        const bool frame = event->type() == QEvent::UpdateRequest;
        const auto start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        const auto spent = Clock::now() - start;
        --depth_;
        busy += spent;
        longest = std::max(longest, spent);
        if (frame) frames.push_back(spent);
        return handled;
    }

  private:
    int depth_ = 0;
};

// ResultsArea needs a FileReveal; this one ignores every request.
class NoReveal final : public FileReveal {
  public:
    void reveal(const std::string&) override {}
};

// Kinds, groups, dates and names as a developer's home mixes them.
StorageItem item(const std::string& home, int index, Date now) {
    // Kinds cycle with index % 5, e.g. index 7 gives kinds[2], caches.
    static constexpr StorageKind kinds[] = {StorageKind::dependencies, StorageKind::builds,
                                            StorageKind::caches, StorageKind::workspaces,
                                            StorageKind::review};
    const auto kind = kinds[index % 5];
    // Names repeat on purpose: index 1301 gives "project-1 v9" (1301 % 1300 = 1, 1301 % 17 = 9),
    // so sorting by name meets many equal titles.
    const auto name = "project-" + std::to_string(index % 1'300) + " v" + std::to_string(index % 17);
    // Sizes scatter through (index * 7919) % 100003 + 1 blocks of 4096 bytes (index 2 gives
    // 15,839); every 11th item has no modification date, the others are up to 1,999 hours old, and
    // every 13th measurement is incomplete.
    StorageItem made = StorageItem::make(
        {.url = home + "/src/" + name + "/part-" + std::to_string(index),
         .kind = kind,
         .title = name,
         .explanation = "Bench item.",
         .rebuild = "Rebuild it.",
         .measurement = {.bytes = 4096L * ((index * 7919L) % 100'003 + 1),
                         .logicalBytes = 4000L * (index % 977 + 1),
                         .files = index % 300 + 1,
                         .modified = index % 11 == 0
                                         ? std::optional<Date>()
                                         : std::optional<Date>(now - std::chrono::hours(index % 2'000)),
                         .fingerprint = std::string(64, 'f'),
                         .complete = index % 13 != 0}});
    // Workspaces sit at index % 5 == 3; those not divisible by 3 join one of 40 groups, e.g. index
    // 8 joins "Group 8" while index 3 stays ungrouped.
    if (kind == StorageKind::workspaces && index % 3 != 0)
        made.workspaceGroup = "Group " + std::to_string(index % 40);
    return made;
}

struct Percentiles {
    double p50 = 0;
    double p95 = 0;
};

// Nearest rank without interpolation: with 20 frames p50 is sorted element 10 and p95 is element
// 19; the min keeps the index inside the vector, and no frames gives zeros.
Percentiles percentiles(std::vector<Clock::duration> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        return milliseconds(values[std::min(
            values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))]);
    };
    return {at(0.50), at(0.95)};
}

// From `action` to the window repainted with what it changed.
template <class Action> double shown(QWidget& window, Action action) {
    // processEvents delivers what the action posted, then repaint paints synchronously, so the
    // figure covers the change and the picture that shows it.
    const auto start = Clock::now();
    action();
    QCoreApplication::processEvents();
    window.repaint();
    return milliseconds(Clock::now() - start);
}

} // namespace

int main(int argc, char* argv[]) {
    // An explicit QT_QPA_PLATFORM is kept; only an empty or unset one becomes offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication application(argc, argv);
    std::string pattern = (fs::temp_directory_path() / "sorvane-results-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path folder = pattern;
    const auto home = (folder / "home").string();
    fs::create_directories(home);

    const auto now = std::chrono::system_clock::now();
    std::vector<StorageItem> items;
    items.reserve(itemCount);
    for (int index = 0; index < itemCount; ++index)
        items.push_back(item(home, index, now));
    ScanResult result;
    // The scanner returns this same set as its result after streaming every item one by one
    // through discovered.
    result.items = items;

    ModelServices services;
    services.now = [] { return std::chrono::system_clock::now(); };
    services.user = UserFolders{.home = home, .temporary = std::nullopt};
    services.dataFolder = (folder / "data").string();
    // items and result are captured by reference; both are declared before the model, so they
    // outlive it.
    services.scanner = [&items, &result](Scanner::ScanRequest request) {
        for (std::size_t at = 0; at < items.size(); ++at) {
            request.discovered(items[at]);
            if (at % burst == burst - 1) std::this_thread::sleep_for(burstPause);
        }
        return result;
    };
    services.readCapacity = [](const std::string&) { return CapacityReading{}; };
    services.timers = std::make_shared<SystemRepeatingTimers>();
    StorageModel model(services);

    // The appearance is fixed to light through this environment, and the palette below matches it.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SORVANE_APPEARANCE"), QStringLiteral("light"));
    DisplaySettings display(environment);
    QApplication::setPalette(Woodland::palette(ColorScheme::light));
    NoReveal reveal;
    ResultsListModel results(model, [] { return std::chrono::system_clock::now(); });
    WoodlandBackground window(WoodlandBackground::Surface::main, display);
    window.resize(1000, 700);
    // The connection after show() switches this motion on while the model is busy, so the leaves
    // drift during streaming as the overview line describes.
    auto& motion = window.addMotion();
    // The layout and both widgets are parented to the window, which owns and deletes them.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* controls = new ControlsRow(results, &window);
    auto* area = new ResultsArea(results, reveal, &window);
    column->addWidget(controls);
    column->addWidget(area, 1);
    window.show();
    QObject::connect(&model, &StorageModel::busyChanged, &window, [&] { motion.setWorking(model.busy()); });

    // Streaming: from the scan's start until every item is a row.
    int inserted = 0;
    // Each signal covers the inclusive range first to last, so a batch of rows 0 to 49 adds 50.
    QObject::connect(&results, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    application.measuring = true;
    const auto start = Clock::now();
    model.scan();
    // WaitForMoreEvents blocks until the next delivery instead of spinning, so the loop itself
    // adds little to the wall-clock figure.
    while (model.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto streamed = Clock::now() - start;
    application.measuring = false;
    const auto frames = percentiles(application.frames);
    const auto streamBusy = application.busy;
    const auto longest = application.longest;
    // Taken right after streaming, before the filter narrows the list.
    const auto shownRows = results.rowCount();

    // At 10,000 rows, each followed by a repaint.
    auto* search = controls->findChild<QLineEdit*>(QStringLiteral("search"));
    auto* sort = controls->findChild<QComboBox*>(QStringLiteral("sort"));
    search->setFocus();
    const double keystroke = shown(window, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        QCoreApplication::sendEvent(search, &press);
    });
    // The rows whose text still matches the typed "1".
    const int afterKeystroke = results.rowCount();
    // Clearing and delivering its effects first means the sort change is timed on the full 10,000
    // rows again.
    search->clear();
    QCoreApplication::processEvents();
    const double sortChange =
        shown(window, [&] { sort->setCurrentIndex(sort->findData(QStringLiteral("name"))); });
    // Whatever replaceAll returns is held in old and destroyed as the lambda ends, so freeing it
    // counts inside the timing.
    const double reset = shown(window, [&] { auto old = model.itemList()->replaceAll(items); });

    fs::remove_all(folder);
    std::printf(
        "sorvane-results-bench: %d items streamed in bursts of %d into the real model, busy leaves on\n",
        itemCount, burst);
    std::printf("%-44s %10d\n", "rows shown after the scan", shownRows);
    std::printf("%-44s %10d\n", "rows inserted while streaming", inserted);
    // The floor of 1e-6 s keeps the rate finite if no busy time was recorded.
    std::printf("%-44s %10.0f\n", "rows per second of main-thread time",
                inserted / std::max(std::chrono::duration<double>(streamBusy).count(), 1e-6));
    std::printf("%-44s %10.0f\n", "rows per second, wall clock",
                inserted / std::max(std::chrono::duration<double>(streamed).count(), 1e-6));
    std::printf("%-44s %10zu\n", "frames while streaming", application.frames.size());
    std::printf("%-44s %10.2f\n", "frame time p50 (ms)", frames.p50);
    std::printf("%-44s %10.2f\n", "frame time p95 (ms)", frames.p95);
    std::printf("%-44s %10.2f\n", "longest main-thread stall (ms)", milliseconds(longest));
    std::printf("%-44s %10.2f   (%d rows left)\n", "one keystroke to repaint (ms)", keystroke,
                afterKeystroke);
    std::printf("%-44s %10.2f\n", "one sort change to repaint (ms)", sortChange);
    std::printf("%-44s %10.2f\n", "one item-list reset to repaint (ms)", reset);
    // Success needs only that the scan left at least one row; the timings themselves never fail
    // the run.
    return shownRows > 0 ? 0 : 1;
}
