// sorvane-model-bench: what a scan's stream of found items costs the window's
// thread. A fake scanner hands the model audited items as fast as it can; the
// model takes them through its arrival poll and then its result. For 1,000 and
// 10,000 items it prints the main thread's busy time and longest block, their
// ratio (a cost linear in the items gives about 10) and how often the list was
// reset while items streamed (must be 0: a reset makes a view rebuild every row).

#include "App/state/ModelServices.h"
#include "App/state/StorageModel.h"
#include "Core/base/Uuid.h"
#include "Core/model/SafetyAssessment.h"
#include "Core/model/StorageItem.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace sorvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Times every event the main thread handles while `measuring` is set; nested
// deliveries count once, inside their outermost one.
class TimingApplication final : public QCoreApplication {
  public:
    using QCoreApplication::QCoreApplication;

    bool measuring = false;
    Clock::duration busy{};
    Clock::duration longest{};

    void add(Clock::duration spent) {
        busy += spent;
        longest = std::max(longest, spent);
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (!measuring || depth_ > 0) return QCoreApplication::notify(receiver, event);
        ++depth_;
        const auto start = Clock::now();
        const bool handled = QCoreApplication::notify(receiver, event);
        add(Clock::now() - start);
        --depth_;
        return handled;
    }

  private:
    int depth_ = 0;
};

// An item as the local audit leaves it: every check observed once, blocked.
StorageItem auditedItem(const std::string& home, int index, const Uuid& run, Date now) {
    const auto url = home + "/projects/app-" + std::to_string(index) + "/node_modules";
    SafetyAssessment assessment;
    for (std::size_t check = 0; check < EnumNames<SafetyCheck>::names.size(); ++check) {
        const auto name = static_cast<SafetyCheck>(check);
        assessment.evidence.push_back(SafetyCheckEvidence{
            .candidateID = url,
            .candidateKind = CleanupCandidateKind::dependencies,
            .runID = run,
            .phase = SafetyPhase::scan,
            .check = name,
            .outcome = SafetyCheckOutcome::unknown,
            .observedAt = now,
            .source = "local-safety-audit",
            .detail = "The bounded local audit could not establish this observation for the folder."});
        assessment.blockers.push_back(
            SafetyBlocker{.check = name, .reason = SafetyBlocker::Reason::unknownCheck});
    }
    return StorageItem::make({.url = url,
                              .kind = StorageKind::dependencies,
                              .title = "app-" + std::to_string(index) + " dependencies",
                              .explanation = "Installed packages of a JavaScript project.",
                              .rebuild = "npm install",
                              .measurement = {.bytes = 4096L * (index % 977 + 1),
                                              .logicalBytes = 4000L * (index % 977 + 1),
                                              .files = index % 300 + 1,
                                              .modified = now,
                                              .fingerprint = std::string(64, 'f'),
                                              .complete = true},
                              .safety = std::move(assessment)});
}

struct Figures {
    Clock::duration busy{};
    Clock::duration longest{};
    Clock::duration total{};
    int insertions = 0;
    int resetsWhileStreaming = 0;
};

// One scan on the model, timed from the call to the shown result.
Figures timedScan(TimingApplication& application, StorageModel& model) {
    std::vector<char> events;
    const auto inserted =
        QObject::connect(model.itemList(), &QAbstractItemModel::rowsInserted, [&] { events.push_back('i'); });
    const auto reset =
        QObject::connect(model.itemList(), &QAbstractItemModel::modelReset, [&] { events.push_back('r'); });

    Figures figures;
    application.busy = {};
    application.longest = {};
    application.measuring = true;
    const auto start = Clock::now();
    model.scan();
    application.add(Clock::now() - start);
    while (model.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    figures.total = Clock::now() - start;
    application.measuring = false;
    QObject::disconnect(inserted);
    QObject::disconnect(reset);

    figures.busy = application.busy;
    figures.longest = application.longest;
    figures.insertions = static_cast<int>(std::count(events.begin(), events.end(), 'i'));
    // A scan clears the list as it starts and replaces it with its result at the
    // end; any reset between the first batch and the result is one too many.
    const auto firstBatch = std::find(events.begin(), events.end(), 'i');
    const auto result = events.empty() || events.back() != 'r' ? events.end() : events.end() - 1;
    if (firstBatch < result)
        figures.resetsWhileStreaming = static_cast<int>(std::count(firstBatch, result, 'r'));
    return figures;
}

// A first scan and a rescan, which also clears the first one's list.
std::pair<Figures, Figures> run(TimingApplication& application, const fs::path& folder, int count) {
    const auto home = folder / ("home-" + std::to_string(count));
    fs::create_directories(home);
    const auto now = std::chrono::system_clock::now();
    const auto runID = Uuid::random();
    std::vector<StorageItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        items.push_back(auditedItem(home.string(), index, runID, now));
    ScanResult result;
    result.items = items;
    std::stable_sort(
        result.items.begin(), result.items.end(),
        [](const StorageItem& a, const StorageItem& b) { return a.measurement.bytes > b.measurement.bytes; });
    result.coverage.checkedEntries = count * 40L;

    ModelServices services;
    services.now = [] { return std::chrono::system_clock::now(); };
    services.user = UserFolders{.home = home.string(), .temporary = std::nullopt};
    services.dataFolder = (folder / ("data-" + std::to_string(count))).string();
    services.scanner = [&items, &result](Scanner::ScanRequest request) {
        for (const auto& item : items)
            request.discovered(item);
        return result;
    };
    services.readCapacity = [](const std::string&) { return CapacityReading{}; };
    services.timers = std::make_shared<SystemRepeatingTimers>();

    StorageModel model(services);
    const auto first = timedScan(application, model);
    const auto again = timedScan(application, model);
    if (model.items().size() != items.size()) std::fprintf(stderr, "the result lost items\n");
    return {first, again};
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

} // namespace

int main(int argc, char* argv[]) {
    TimingApplication application(argc, argv);
    std::string pattern = (fs::temp_directory_path() / "sorvane-model-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path folder = pattern;

    constexpr int rounds = 3;
    // The best of the rounds: the machine is shared.
    std::pair<Figures, Figures> small, large;
    const auto keepBest = [](std::pair<Figures, Figures>& best, const std::pair<Figures, Figures>& now,
                             int round) {
        if (round == 0 || now.first.busy < best.first.busy) best.first = now.first;
        if (round == 0 || now.second.busy < best.second.busy) best.second = now.second;
    };
    for (int round = 0; round < rounds; ++round) {
        keepBest(small, run(application, folder / std::to_string(round), 1'000), round);
        keepBest(large, run(application, folder / std::to_string(round), 10'000), round);
    }
    fs::remove_all(folder);

    std::printf("sorvane-model-bench: audited items streamed by a fake scanner, best of %d rounds\n", rounds);
    bool streamedWithoutReset = true;
    for (const auto& [name, smallScan, largeScan] : {std::tuple{"first scan", small.first, large.first},
                                                     std::tuple{"rescan", small.second, large.second}}) {
        std::printf("\n%-36s %12s %12s\n", name, "1,000 items", "10,000 items");
        std::printf("%-36s %12.1f %12.1f\n", "main-thread busy (ms)", milliseconds(smallScan.busy),
                    milliseconds(largeScan.busy));
        std::printf("%-36s %12.1f %12.1f\n", "longest main-thread block (ms)",
                    milliseconds(smallScan.longest), milliseconds(largeScan.longest));
        std::printf("%-36s %12.1f %12.1f\n", "start to result shown (ms)", milliseconds(smallScan.total),
                    milliseconds(largeScan.total));
        std::printf("%-36s %12d %12d\n", "row insertions", smallScan.insertions, largeScan.insertions);
        std::printf("%-36s %12d %12d\n", "resets while streaming", smallScan.resetsWhileStreaming,
                    largeScan.resetsWhileStreaming);
        std::printf("busy ratio 10,000 / 1,000: %.1f (linear is about 10; workers run at nice 10)\n",
                    milliseconds(largeScan.busy) / std::max(milliseconds(smallScan.busy), 0.001));
        streamedWithoutReset = streamedWithoutReset && smallScan.resetsWhileStreaming == 0 &&
                               largeScan.resetsWhileStreaming == 0;
    }
    return streamedWithoutReset ? 0 : 1;
}
