/*
 * Tests the timed automatic refresh, which is driven by firing the fake timer at
 * StorageModel::refreshInterval. A tick starts a scan only when all of these hold: automatic
 * refresh is on, there is a power reading showing external power, idle time is at least 120 s, and
 * no sheet, selection or plan is present. It also needs six hours to have passed since the
 * reference date. The reference is the last attempt when one is stored, and otherwise the saved
 * scan. A tick also stops a running automatic scan once the user returns, the machine is unplugged
 * or idle time becomes unknown, but never a manual one. makeModel assembles each case from a
 * preferences file, an optional saved history, the fake power and idle readings, and the harness
 * services.
 */
#include "App/state/StorageModel.h"
#include "Core/history/ScanHistory.h"
#include "support/ModelHarness.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace sorvane;
using namespace std::chrono_literals;
using test::ModelHarness;

namespace {

// A NaN idle reading stands for unknown idle time, and the rows expect no scan to start or
// continue on it.
constexpr double unknownIdle = std::numeric_limits<double>::quiet_NaN();
// The -1 sentinel means "absent", which is why future dates use larger negative offsets such as
// -60 instead of -1.
constexpr int none = -1;

enum class Power { external, battery, noReading };
enum class Blocker { nothing, sheet, selection, plan };

bool finished(const StorageModel& model) {
    return QTest::qWaitFor([&] { return !model.busy(); });
}

// For example, refresh on with no attempt gives {"roots":[],"kept":[],"automaticRefresh":true}. An
// attempt is appended as seconds since the reference date.
std::string preferences(bool refresh, std::optional<Date> lastAttempt) {
    std::string text =
        std::string(R"({"roots":[],"kept":[],"automaticRefresh":)") + (refresh ? "true" : "false");
    if (lastAttempt) text += R"(,"lastAttempt":)" + std::to_string(secondsSinceReferenceDate(*lastAttempt));
    return text + "}";
}

// A model with automatic refresh as given, on the given power, with the last
// attempt and a shown saved scan `secondsAgo` old (`none`: absent).
std::unique_ptr<StorageModel> makeModel(ModelHarness& harness, bool refresh, Power power, double idle,
                                        int attemptAgo = none, int savedAgo = none) {
    // A negative offset dates the value in the future, so ago(-60) is one minute ahead of the
    // harness clock.
    const auto ago = [&](int seconds) { return harness.now() - std::chrono::seconds(seconds); };
    harness.dir.writeFile(
        "data/Sorvane/preferences.json",
        preferences(refresh, attemptAgo == none ? std::nullopt : std::optional(ago(attemptAgo))));
    if (savedAgo != none) {
        // The history is keyed to the mac scope with no roots, matching the empty roots in the
        // preferences.
        const ScanHistory saved(ago(savedAgo), ScanHistory::configurationKey(ScanScope::mac, {}),
                                ModelHarness::result({harness.item("app/build")}));
        saved.write(harness.dataFile(ScanHistory::fileName));
    }
    harness.setPowered(power == Power::external);
    harness.idle->seconds = idle;
    auto services = harness.services();
    // Without a power service the model has no reading at all. setPowered(false) above has already
    // made this differ from Power::external.
    if (power == Power::noReading) services.externallyPowered = nullptr;
    return std::make_unique<StorageModel>(std::move(services));
}

void tick(const ModelHarness& harness) {
    // Exactly one timer must be registered at the refresh interval, so each call fires that single
    // tick.
    QCOMPARE(harness.timers->fire(StorageModel::refreshInterval), 1);
}

} // namespace

// QFETCH needs these enums registered with the meta-type system to use them as data columns.
Q_DECLARE_METATYPE(Power)
Q_DECLARE_METATYPE(Blocker)

class StorageModelRefreshTests : public QObject {
    Q_OBJECT

  private slots:
    void startingTick_data() {
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<Power>("power");
        QTest::addColumn<double>("idle");
        QTest::addColumn<int>("attemptAgo");
        QTest::addColumn<int>("savedAgo");
        QTest::addColumn<Blocker>("blocker");
        QTest::addColumn<bool>("starts");
        const auto row = [](const char* name, bool refresh, Power power, double idle, int attemptAgo,
                            int savedAgo, Blocker blocker, bool starts) {
            QTest::newRow(name) << refresh << power << idle << attemptAgo << savedAgo << blocker << starts;
        };
        const auto on = Power::external;
        row("idle on external power, never scanned", true, on, 200, none, none, Blocker::nothing, true);
        // 21,540 s is six hours less a minute, and 21,600 s is exactly six hours, so the
        // interval's boundary counts as due.
        row("attempt 6 h less a minute ago", true, on, 200, 21'540, none, Blocker::nothing, false);
        row("attempt 6 h ago", true, on, 200, 21'600, none, Blocker::nothing, true);
        row("no attempt, saved scan 6 h less a minute old", true, on, 200, none, 21'540, Blocker::nothing,
            false);
        row("no attempt, saved scan 6 h old", true, on, 200, none, 21'600, Blocker::nothing, true);
        // A stored attempt governs even when the saved scan is newer. An attempt 21,600 s ago with
        // a saved scan 60 s ago still starts, while an attempt 60 s ago blocks despite a 30,000 s
        // old saved scan.
        row("old attempt before a recent saved scan", true, on, 200, 21'600, 60, Blocker::nothing, true);
        row("recent attempt before an old saved scan", true, on, 200, 60, 30'000, Blocker::nothing, false);
        // The clock stepped back, or the file holds a wrong date: waiting for it could take years.
        row("attempt dated six years ahead", true, on, 200, -189'216'000, none, Blocker::nothing, true);
        row("saved scan dated a minute ahead", true, on, 200, none, -60, Blocker::nothing, true);
        row("automatic refresh off", false, on, 200, none, none, Blocker::nothing, false);
        row("on battery", true, Power::battery, 200, none, none, Blocker::nothing, false);
        row("no power reading", true, Power::noReading, 200, none, none, Blocker::nothing, false);
        // 119 s and 120 s bracket the idle threshold, which is inclusive.
        row("idle 119 s", true, on, 119, none, none, Blocker::nothing, false);
        row("idle exactly 120 s", true, on, 120, none, none, Blocker::nothing, true);
        row("idle time unknown", true, on, unknownIdle, none, none, Blocker::nothing, false);
        row("a sheet is open", true, on, 200, none, none, Blocker::sheet, false);
        row("something is selected", true, on, 200, none, none, Blocker::selection, false);
        row("a plan is shown", true, on, 200, none, none, Blocker::plan, false);
    }

    void startingTick() {
        QFETCH(bool, refresh);
        QFETCH(Power, power);
        QFETCH(double, idle);
        QFETCH(int, attemptAgo);
        QFETCH(int, savedAgo);
        QFETCH(Blocker, blocker);
        QFETCH(bool, starts);
        ModelHarness harness;
        const auto model = makeModel(harness, refresh, power, idle, attemptAgo, savedAgo);
        if (blocker == Blocker::sheet) model->setInteractionPresented(true);
        if (blocker == Blocker::selection) model->setSelected({harness.home + "/app/build"});
        // A plan is made from the empty selection, which is enough to block the tick.
        if (blocker == Blocker::plan) {
            model->createPlan(false);
            QVERIFY(finished(*model));
            QVERIFY(model->plan());
        }

        tick(harness);
        // scanning() is read straight after the tick, so the scan must start within the tick
        // itself.
        QCOMPARE(model->scanning(), starts);
        QVERIFY(finished(*model));
        QCOMPARE(harness.scanner->calls().size(), std::size_t(starts ? 1 : 0));
        if (starts) {
            // The scan is the new reference: the next one waits six hours.
            QCOMPARE(model->status(), std::string(StorageModel::completeStatus));
            // After 21,599 s, one second short of six hours from the scan it just ran, the tick
            // must start nothing.
            harness.advance(21'599s);
            tick(harness);
            QVERIFY(!model->busy());
            QCOMPARE(harness.scanner->calls().size(), std::size_t(1));
        }
    }

    void runningScan_data() {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<Power>("power");
        QTest::addColumn<double>("idle");
        QTest::addColumn<Blocker>("blocker");
        QTest::addColumn<bool>("stops");
        const auto on = Power::external;
        const auto off = Power::battery;
        // Only automatic scans stop. The manual rows use the same conditions and expect the scan
        // to run to completion.
        QTest::newRow("automatic, the user returns") << true << on << 30.0 << Blocker::nothing << true;
        QTest::newRow("automatic, unplugged") << true << off << 300.0 << Blocker::nothing << true;
        QTest::newRow("automatic, idle time unknown")
            << true << on << unknownIdle << Blocker::nothing << true;
        QTest::newRow("automatic, still idle on power") << true << on << 300.0 << Blocker::nothing << false;
        QTest::newRow("automatic, sheet open, the user returns")
            << true << on << 30.0 << Blocker::sheet << true;
        QTest::newRow("automatic, selection, unplugged")
            << true << off << 300.0 << Blocker::selection << true;
        QTest::newRow("manual, the user is active") << false << on << 30.0 << Blocker::nothing << false;
        QTest::newRow("manual, on battery") << false << off << 300.0 << Blocker::nothing << false;
        QTest::newRow("manual, idle time unknown") << false << on << unknownIdle << Blocker::nothing << false;
    }

    // The tick stops only its own scans, and a sheet or a selection does not
    // keep one running.
    void runningScan() {
        QFETCH(bool, automatic);
        QFETCH(Power, power);
        QFETCH(double, idle);
        QFETCH(Blocker, blocker);
        QFETCH(bool, stops);
        ModelHarness harness;
        // Holding the fake scanner keeps the first scan running, so the next tick finds a scan in
        // progress.
        harness.scanner->hold();
        // The model is built under conditions that allow an automatic scan to start.
        const auto model = makeModel(harness, true, Power::external, 300);
        if (automatic)
            tick(harness);
        else
            model->scan();
        QVERIFY(harness.scanner->waitUntilHeld());

        // Power, idle time and blockers change only once the scan is held.
        harness.setPowered(power == Power::external);
        harness.idle->seconds = idle;
        if (blocker == Blocker::sheet) model->setInteractionPresented(true);
        if (blocker == Blocker::selection) model->setSelected({harness.home + "/app/build"});
        tick(harness);
        // The tick reports stoppingStatus synchronously when it stops a scan.
        QCOMPARE(model->status() == StorageModel::stoppingStatus, stops);
        harness.scanner->release();
        QVERIFY(finished(*model));
        // Once released, the scan ends as stopped or complete, and only the one scanner call is
        // ever made.
        QCOMPARE(model->status(),
                 std::string(stops ? StorageModel::stoppedStatus : StorageModel::completeStatus));
        QCOMPARE(harness.scanner->calls().size(), std::size_t(1));
    }

    // Between the stop and the scan's end the tick starts nothing, whatever the
    // user does; the stopped scan still counts as the attempt.
    void ticksWhileStopping() {
        ModelHarness harness;
        harness.scanner->hold();
        const auto model = makeModel(harness, true, Power::external, 300);
        tick(harness);
        QVERIFY(harness.scanner->waitUntilHeld());
        // The time the scan started is what later counts as the attempt.
        const Date started = harness.now();

        harness.advance(30s);
        harness.idle->seconds = 5;
        // Five seconds of idle time is below 120 s, so this tick stops the scan.
        tick(harness);
        QCOMPARE(model->status(), std::string(StorageModel::stoppingStatus));
        // No events ran in between: the model still waits for the stopped scan.
        QVERIFY(model->scanning());
        tick(harness);
        harness.idle->seconds = 400;
        // Even with 400 s of idle time the tick neither restarts the scan nor clears
        // stoppingStatus while the stopped scan is pending.
        tick(harness);
        QVERIFY(model->scanning());
        QCOMPARE(model->status(), std::string(StorageModel::stoppingStatus));

        QVERIFY(finished(*model));
        QCOMPARE(model->status(), std::string(StorageModel::stoppedStatus));
        // Right after the stop, the attempt is only 30 s old, so the tick starts nothing.
        tick(harness);
        QVERIFY(!model->busy());
        QCOMPARE(harness.scanner->calls().size(), std::size_t(1));

        // The scanner is released first, so the next scan can finish instead of being held.
        harness.scanner->release();
        // Exactly six hours after the stopped scan started it is due again, proving the stopped
        // scan counted as the attempt.
        harness.setNow(started + 21'600s);
        tick(harness);
        QVERIFY(model->scanning());
        QVERIFY(finished(*model));
        QCOMPARE(harness.scanner->calls().size(), std::size_t(2));
    }
};

QTEST_GUILESS_MAIN(StorageModelRefreshTests)
#include "StorageModelRefreshTests.moc"
