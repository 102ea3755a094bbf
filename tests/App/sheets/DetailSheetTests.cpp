/*
 * Tests the detail sheet shown for one storage item. It covers the sheet's static formatters for
 * size changes and daily rates, the rows it shows for measurements, growth between two scans and
 * each kind, how it draws names with bidi controls or right-to-left text, and how it behaves with
 * buttons and keys. Most tests seed the harness scanner, build a model, scan and wait, then open a
 * DetailSheet over the item with a RecordingReveal that logs each reveal. modelWithGrowth runs two
 * scans of one path a chosen time apart, so the model holds a change for that path. Checks read
 * the sheet back through its visible LabelledValue rows, label texts and object names.
 */
#include "App/sheets/DetailSheet.h"
#include "App/sheets/LabelledValue.h"
#include "App/state/FileReveal.h"
#include "App/state/StorageModel.h"
#include "Core/base/Formatting.h"
#include "Core/history/ScanHistory.h"
#include "Core/history/StorageGrowthHistory.h"
#include "support/AppTestSupport.h"
#include "support/ModelHarness.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <limits>
#include <map>

using namespace sorvane;
using namespace std::chrono_literals;
using test::ModelHarness;

namespace {

// Passes the length explicitly, so the view does not need to be null-terminated.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class RecordingReveal final : public FileReveal {
  public:
    // Logs every path. When refusal is set, it reports the refusal through the callback before
    // returning, so a test can check the problem label right after the click.
    void reveal(const std::string& path, Failed failed) override {
        revealed.push_back(path);
        if (!refusal.empty()) failed(refusal);
    }
    std::vector<std::string> revealed;
    // Said back to the sheet when set.
    std::string refusal;
};

// The labelled values the sheet shows, by title.
std::map<QString, QString> values(const QWidget& sheet) {
    // isVisibleTo is judged against the sheet, so this works before the sheet is shown. Rows the
    // sheet hides are left out, which is how tests check that a row went away. If two rows share a
    // title, the one found later wins.
    std::map<QString, QString> shown;
    for (const auto* row : sheet.findChildren<LabelledValue*>())
        if (row->isVisibleTo(&sheet)) shown[row->title()] = row->value();
    return shown;
}

// A prefix match, for sentences whose tail holds formatted dates.
bool showsTextStarting(const QWidget& sheet, const QString& start) {
    for (const auto* label : sheet.findChildren<QLabel*>())
        if (label->isVisibleTo(&sheet) && label->text().startsWith(start)) return true;
    return false;
}

// Returns the first scroll area found, or null if the sheet has none.
QScrollArea* scrollArea(const QWidget& sheet) {
    return sheet.findChild<QScrollArea*>();
}

// Returns false on timeout, so callers can QVERIFY the result.
bool finished(const StorageModel& model) {
    return QTest::qWaitFor([&] { return !model.busy(); });
}

// A model whose last two scans measured `item` first at 1,000 and then at its
// own size, `apart` apart.
std::unique_ptr<StorageModel> modelWithGrowth(ModelHarness& harness, const StorageItem& item,
                                              std::chrono::seconds apart) {
    StorageItem before = item;
    // Both the on-disk and logical sizes start at 1000, so each change equals the item's size
    // minus 1000. For example, 3,001,000 − 1000 = 3,000,000, which shows as "+3 MB".
    before.measurement.bytes = before.measurement.logicalBytes = 1000;
    harness.scanner->setResult(ModelHarness::result({before}));
    auto model = harness.makeModel();
    model->scan();
    // A scan that never finishes yields null, and callers QVERIFY the pointer.
    if (!finished(*model)) return nullptr;
    // Moving the harness clock between the scans sets the interval that the rates are measured
    // over.
    harness.advance(apart);
    harness.scanner->setResult(ModelHarness::result({item}));
    model->scan();
    if (!finished(*model)) return nullptr;
    return model;
}

// This caption shows only together with the rate rows.
const QString observedCaption =
    QStringLiteral("Daily-equivalent change across this observation window, not a forecast.");

} // namespace

class DetailSheetTests : public QObject {
    Q_OBJECT

  private slots:
    // Zero prints "No change", and shrinkage uses the Unicode minus sign U+2212. The most negative
    // qint64 has a magnitude of 9,223,372,036,854,775,808 bytes, which shows as 9.22 EB without
    // the negation overflowing.
    void changedSizeWritesTheSign_data() {
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << QStringLiteral("No change");
        QTest::newRow("growth") << qint64(1'500'000) << QStringLiteral("+1.5 MB");
        QTest::newRow("shrinkage") << qint64(-2'000'000) << QStringLiteral("\u22122 MB");
        QTest::newRow("most negative")
            << std::numeric_limits<qint64>::min() << QStringLiteral("\u22129.22 EB");
    }
    void changedSizeWritesTheSign() {
        QFETCH(qint64, delta);
        QFETCH(QString, text);
        QCOMPARE(qt(DetailSheet::changedSize(delta)), text);
    }

    // Unlike changedSize, a negative rate uses an ASCII hyphen, and zero carries no sign. For
    // example, 999 stays in bytes, 1234 becomes 1.23 KB, and 3.21e13 becomes 32.1 TB.
    void observedRatePicksTheUnitFirst_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("gigabytes") << 2.5e9 << QStringLiteral("+2.5 GB/day");
        QTest::newRow("negative kilobytes") << -1234.0 << QStringLiteral("-1.23 KB/day");
        QTest::newRow("bytes") << 999.0 << QStringLiteral("+999 bytes/day");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0 bytes/day");
        QTest::newRow("half a byte") << 0.5 << QStringLiteral("+0.5 bytes/day");
        QTest::newRow("terabytes") << 3.21e13 << QStringLiteral("+32.1 TB/day");
    }
    void observedRatePicksTheUnitFirst() {
        QFETCH(double, rate);
        QFETCH(QString, text);
        QCOMPARE(qt(DetailSheet::observedRate(rate)), text);
    }

    // The measurements, the change between the last two scans with its rates,
    // and the path shortened below the home folder.
    void showsSizesGrowthAndRates() {
        ModelHarness harness;
        const auto item = harness.item("app/build", 3'001'000);
        // 3,001,000 bytes scanned one day after 1000 gives a change of 3,000,000. Over 86,400 s
        // that is "+3 MB/day" for both sizes.
        const auto model = modelWithGrowth(harness, item, 86'400s);
        QVERIFY(model);
        RecordingReveal reveal;
        DetailSheet sheet(item, *model, reveal);

        const auto shown = values(sheet);
        QCOMPARE(shown.at(QStringLiteral("Estimated on disk")), QStringLiteral("3 MB"));
        QCOMPARE(shown.at(QStringLiteral("On-disk change")), QStringLiteral("+3 MB"));
        QCOMPARE(shown.at(QStringLiteral("Logical size change")), QStringLiteral("+3 MB"));
        QCOMPARE(shown.at(QStringLiteral("Observed on-disk rate")), QStringLiteral("+3 MB/day"));
        QCOMPARE(shown.at(QStringLiteral("Observed logical rate")), QStringLiteral("+3 MB/day"));
        // The file count and last-changed date come from the harness item's defaults.
        QCOMPARE(shown.at(QStringLiteral("Files")), QStringLiteral("1"));
        QCOMPARE(shown.at(QStringLiteral("Last changed")),
                 qt(Formatting::dateTime(ModelHarness::startDate())));
        // The boot row belongs only to simulators.
        QVERIFY(!shown.contains(QStringLiteral("Last boot (metadata)")));
        QVERIFY(test::showsText(sheet, observedCaption));
        QVERIFY(test::showsText(
            sheet, QStringLiteral("Observed from %1 to %2. These are observed totals at this path, not "
                                  "space freed. Recreated folders may contain different files.")
                       .arg(qt(Formatting::dateTime(ModelHarness::startDate())),
                            qt(Formatting::dateTime(ModelHarness::startDate() + 86'400s)))));
        // The path is under the harness home, so it is shown shortened with a tilde.
        QVERIFY(test::showsText(sheet, QStringLiteral("~/app/build")));
        QVERIFY(test::showsText(sheet, QStringLiteral("To recreate")));
        // No file system named that this computer may not have.
        QVERIFY(
            test::showsText(sheet, QStringLiteral("Allocated and logical sizes are estimates. Shared extents "
                                                  "(reflinks) and snapshots can make actual reclaimed space "
                                                  "different.")));
    }

    // A bidi control in a folder name would show the title and path in another
    // order: it shows as a mark, on the sheet and in its hover help. The item
    // keeps its real path.
    void controlsInANameShowAsMarks() {
        ModelHarness harness;
        // U+202E is the right-to-left override. The expectations below show it replaced by U+FFFD
        // in both the title and the path.
        auto item = harness.item("rtl-\u202Edcba/node_modules");
        item.title = "rtl-\u202Edcba / node_modules";
        const auto model = harness.makeModel();
        RecordingReveal reveal;
        DetailSheet sheet(item, *model, reveal);

        QVERIFY(test::showsText(sheet, QStringLiteral("rtl-\uFFFDdcba / node_modules")));
        QLabel* path = test::withText<QLabel>(sheet, QStringLiteral("~/rtl-\uFFFDdcba/node_modules"));
        QVERIFY(path);
        // The hover help gives the full path with the home folder spelled out, and the mark still
        // in place.
        QCOMPARE(path->toolTip(), qt(harness.home) + QStringLiteral("/rtl-\uFFFDdcba/node_modules"));
        test::withText<QPushButton>(sheet, QStringLiteral("Show in File Manager"))->click();
        // The reveal receives the item's real URL, with the control character intact.
        QCOMPARE(reveal.revealed, std::vector<std::string>{item.url});
    }

    // A reveal that cannot happen says why under the button; the path stays on
    // the sheet to copy, and a later press that works takes the sentence away.
    void aRevealThatCannotHappenSaysWhyInPlace() {
        ModelHarness harness;
        const auto item = harness.item("project/node_modules");
        const auto model = harness.makeModel();
        RecordingReveal reveal;
        // The recording reveal hands this sentence back to the sheet on every press until it is
        // cleared.
        reveal.refusal = std::string(SystemFileReveal::othersHomeSentence);
        DetailSheet sheet(item, *model, reveal);
        // The sheet is shown first so that isVisible reflects what the user sees.
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto* problem = sheet.findChild<QLabel*>(QStringLiteral("reveal-problem"));
        QVERIFY(problem);
        QVERIFY(!problem->isVisible());

        test::withText<QPushButton>(sheet, QStringLiteral("Show in File Manager"))->click();
        QVERIFY(problem->isVisible());
        QCOMPARE(problem->text(), qt(SystemFileReveal::othersHomeSentence));
        QVERIFY(test::withText<QLabel>(sheet, QStringLiteral("~/project/node_modules")));

        // Clearing the refusal lets the next press succeed. The count of two proves that both
        // presses reached the reveal.
        reveal.refusal.clear();
        test::withText<QPushButton>(sheet, QStringLiteral("Show in File Manager"))->click();
        QVERIFY(!problem->isVisible());
        QCOMPARE(reveal.revealed.size(), 2U);
    }

    // A title or path that begins with a right-to-left letter is still laid out
    // left to right and aligned left, its names in their order, each read right
    // to left inside.
    void rightToLeftNamesKeepTheirOrder() {
        ModelHarness harness;
        // Two right-to-left words, joined by a slash in the path and by " / " in the title.
        const std::string first = "\u05E2\u05D1\u05E8\u05D9\u05EA", second = "\u0639\u0631\u0628\u064A";
        auto item = harness.item(first + "/" + second);
        item.title = first + " / " + second;
        const auto model = harness.makeModel();
        RecordingReveal reveal;
        DetailSheet sheet(item, *model, reveal);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        // Every visible label that holds the first word is grabbed as an image and measured.
        int checked = 0;
        for (auto* label : sheet.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&sheet) || !label->text().contains(qt(first))) continue;
            const QImage drawn = label->grab().toImage();
            const auto [start, end] = test::inkColumns(drawn);
            // Aligned left: far from the right edge, where a right-to-left line would end.
            QVERIFY2(end - start < drawn.width() / 2, qPrintable(label->text()));
            // The left margin must be under a quarter of the right margin. For example, with a
            // width of 400 and ink from 10 to 150, the right margin is 249, a quarter of it is 62,
            // and 10 passes.
            QVERIFY2(start >= 0 && start < (drawn.width() - 1 - end) / 4,
                     qPrintable(QStringLiteral("%1 %2 %3").arg(start).arg(end).arg(drawn.width())));
            // inkLeft finds where each word's ink begins in the image. The first word must start
            // left of the second, so the names keep their order.
            const auto left = test::inkLeft(drawn, qt(first), label->font());
            const auto right = test::inkLeft(drawn, qt(second), label->font());
            QVERIFY(left && right);
            QVERIFY2(*left < *right, qPrintable(QStringLiteral("%1 %2").arg(*left).arg(*right)));
            ++checked;
        }
        QCOMPARE(checked, 2); // the title and the path
    }

    // Scans too close together give no rates: the change rows stay, the rate
    // rows and their caption go.
    void growthWithoutRates() {
        ModelHarness harness;
        const auto item = harness.item("app/build", 1000);
        // The item is 1000 bytes, the same as the first scan, so the change reads "No change".
        // Scans only 30 s apart give no rates.
        const auto model = modelWithGrowth(harness, item, 30s);
        QVERIFY(model);
        RecordingReveal reveal;
        DetailSheet sheet(item, *model, reveal);
        const auto shown = values(sheet);
        QCOMPARE(shown.at(QStringLiteral("On-disk change")), QStringLiteral("No change"));
        QVERIFY(!shown.contains(QStringLiteral("Observed on-disk rate")));
        QVERIFY(!shown.contains(QStringLiteral("Observed logical rate")));
        QVERIFY(!test::showsText(sheet, observedCaption));
        // The observation-window sentence stays even without the rates.
        QVERIFY(showsTextStarting(sheet, QStringLiteral("Observed from ")));
    }

    // A partial measurement shows no change, even with one recorded for its path:
    // here a saved scan of a partial item over two recorded scans.
    void partialMeasurementShowsNoGrowth() {
        ModelHarness harness;
        auto item = harness.item("app/build", 5000);
        // The growth history and the scan index share one configuration key, so the model connects
        // them when it loads.
        const auto key = ScanHistory::configurationKey(ScanScope::mac, {});
        StorageGrowthHistory history;
        // The history records 1000 bytes 48 h ago and 5000 bytes 24 h ago, while the item is still
        // marked complete.
        QVERIFY(history.record(ModelHarness::result({harness.item("app/build", 1000)}), key,
                               harness.now() - 48h));
        QVERIFY(history.record(ModelHarness::result({item}), key, harness.now() - 24h));
        QVERIFY(QDir().mkpath(qt(harness.dataFolder)));
        history.write(harness.dataFile("scan-growth.json"));
        // Only the saved scan index sees the item marked partial.
        item.measurement.complete = false;
        ScanHistory(harness.now() - 24h, key, ModelHarness::result({item}))
            .write(harness.dataFile("scan-index.json"));
        // Preferences with no roots and nothing kept.
        harness.dir.writeFile("data/Sorvane/preferences.json", R"({"roots":[],"kept":[]})");
        const auto model = harness.makeModel();
        // This confirms the model loaded a change for the path, so the missing rows below come
        // from the partial measurement and not from missing history.
        QVERIFY(model->growthChanges().contains(item.url));
        QCOMPARE(model->items().size(), std::size_t(1));

        RecordingReveal reveal;
        DetailSheet sheet(item, *model, reveal);
        const auto shown = values(sheet);
        // 5000 bytes shows as "5 KB".
        QCOMPARE(shown.at(QStringLiteral("Estimated on disk")), QStringLiteral("5 KB"));
        QVERIFY(!shown.contains(QStringLiteral("On-disk change")));
        QVERIFY(!shown.contains(QStringLiteral("Logical size change")));
        QVERIFY(!showsTextStarting(sheet, QStringLiteral("Observed from ")));
    }

    // Rows and captions by kind: a simulator's boot, the review guidance and the
    // check that a review item cannot have.
    void kindsShowTheirOwnRows() {
        ModelHarness harness;
        const auto model = harness.makeModel();
        RecordingReveal reveal;
        const QString reviewCaption =
            QStringLiteral("This total excludes builds and caches listed separately. Run "
                           "a new scan to refresh the aggregate without counting those "
                           "items twice.");

        auto simulator = harness.item("Devices/ABC");
        simulator.kind = StorageKind::simulators;
        // With no modified time, the simulator shows "Unknown" for last changed and "Not recorded"
        // for last boot.
        simulator.measurement.modified.reset();
        {
            DetailSheet sheet(simulator, *model, reveal);
            QCOMPARE(values(sheet).at(QStringLiteral("Last boot (metadata)")),
                     QStringLiteral("Not recorded"));
            QCOMPARE(values(sheet).at(QStringLiteral("Last changed")), QStringLiteral("Unknown"));
            QVERIFY(test::showsText(
                sheet, QStringLiteral("A device's metadata may omit its last boot. A change/access "
                                      "date is not proof of use.")));
        }

        auto review = harness.item("Large");
        review.kind = StorageKind::review;
        {
            DetailSheet sheet(review, *model, reveal);
            QPushButton* check;
            // FIND, from the test support header, looks the button up by its object name.
            FIND(check, &sheet, "check-safety");
            QVERIFY(!check->isEnabled());
            QVERIFY(test::showsText(sheet, QStringLiteral("Review guidance")));
            QVERIFY(test::showsText(sheet, reviewCaption));
        }

        auto workspace = harness.item("worktrees/feature");
        workspace.kind = StorageKind::workspaces;
        workspace.protection = "Linked worktree";
        // A workspace item can be re-checked and gets the guidance heading, but not the review
        // aggregate caption. Its protection text is shown.
        DetailSheet sheet(workspace, *model, reveal);
        QPushButton* check;
        FIND(check, &sheet, "check-safety");
        QVERIFY(check->isEnabled());
        QVERIFY(test::showsText(sheet, QStringLiteral("Review guidance")));
        QVERIFY(!test::showsText(sheet, reviewCaption));
        QVERIFY(test::showsText(sheet, QStringLiteral("Linked worktree")));
    }

    // The re-check runs with the button disabled and then shows its result in
    // the sheet that started it.
    void recheckUpdatesTheOpenSheet() {
        ModelHarness harness;
        // A real 8-byte file at the item's path means the re-check measures one file on disk, not
        // the 1,000,000 bytes that the fake scanner reported.
        harness.dir.writeFile("home/app/build/out.o", "12345678");
        const auto item = harness.item("app/build", 1'000'000);
        harness.scanner->setResult(ModelHarness::result({item}));
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(finished(*model));
        RecordingReveal reveal;
        DetailSheet sheet(item, *model, reveal);
        sheet.show();
        QPushButton* check;
        FIND(check, &sheet, "check-safety");
        QLabel* verdict;
        FIND(verdict, &sheet, "safety-verdict");
        QCOMPARE(verdict->text(), QStringLiteral("Safety not checked"));
        QCOMPARE(values(sheet).at(QStringLiteral("Estimated on disk")), QStringLiteral("1 MB"));

        check->click();
        // The model is already busy straight after the click, with the button disabled.
        QVERIFY(model->busy());
        QVERIFY(!check->isEnabled());
        QVERIFY(sheet.isVisible());
        QVERIFY(finished(*model));

        QVERIFY(check->isEnabled());
        // The label is looked up again by name, so the check reads whatever label the sheet shows
        // after the result arrives.
        FIND(verdict, &sheet, "safety-verdict");
        QCOMPARE(verdict->text(), QStringLiteral("Keep until checks are resolved"));
        QCOMPARE(sheet.current().measurement.files, std::int64_t(1));
        QVERIFY(values(sheet).at(QStringLiteral("Estimated on disk")) != QStringLiteral("1 MB"));

        // The new evidence rows make the sheet as tall as one opened afresh.
        DetailSheet fresh(item, *model, reveal);
        fresh.show();
        // QTRY waits for the deferred layout to settle before the heights are compared.
        QTRY_COMPARE(sheet.height(), fresh.height());
        QCOMPARE(scrollArea(sheet)->height(), scrollArea(fresh)->height());
    }

    // While the re-check runs, its disabled button keeps the focus: Return,
    // Enter and Space press no other button, Tab goes on to the next control,
    // and when the check ends the focus is where the user left it: on the
    // button, or where Tab took it meanwhile.
    void recheckKeepsTheFocus_data() {
        QTest::addColumn<bool>("tabbed");
        QTest::newRow("waited") << false;
        QTest::newRow("tabbed on") << true;
    }
    void recheckKeepsTheFocus() {
        QFETCH(bool, tabbed);
        ModelHarness harness;
        harness.dir.writeFile("home/app/build/out.o", "12345678");
        const auto item = harness.item("app/build", 1'000'000);
        harness.scanner->setResult(ModelHarness::result({item}));
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(finished(*model));
        RecordingReveal reveal;
        DetailSheet sheet(item, *model, reveal);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QPushButton* check;
        FIND(check, &sheet, "check-safety");
        // The check button starts with the focus.
        QCOMPARE(QApplication::focusWidget(), check);
        const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        };

        // Holding the runner keeps the check running, and waitUntilHeld confirms that the check
        // actually started.
        harness.safetyRunner->hold();
        press(Qt::Key_Return);
        QVERIFY(harness.safetyRunner->waitUntilHeld());
        QVERIFY(!check->isEnabled());
        QVERIFY(QApplication::focusWidget());
        // Each key goes to whatever has the focus. None of them may reveal, close or keep.
        press(Qt::Key_Return);
        press(Qt::Key_Enter, Qt::KeypadModifier);
        press(Qt::Key_Space);
        QVERIFY(reveal.revealed.empty());
        QVERIFY(sheet.isVisible());
        QVERIFY(model->kept().empty());
        if (tabbed) {
            press(Qt::Key_Tab);
            // From the disabled check button, Tab moves to the reveal button.
            QCOMPARE(QApplication::focusWidget(), test::withText<QPushButton>(sheet, "Show in File Manager"));
        }

        // Stopping ends the held check, after which the button is enabled again.
        model->stopScan();
        QVERIFY(finished(*model));
        QVERIFY(check->isEnabled());
        QCOMPARE(QApplication::focusWidget(),
                 tabbed ? test::withText<QPushButton>(sheet, "Show in File Manager") : check);
        QVERIFY(reveal.revealed.empty());
    }

    // Show in File Manager leaves the sheet open; Keep closes it; Return presses
    // Done from the path line a click put the focus on, and Escape closes.
    void footerActions() {
        ModelHarness harness;
        const auto item = harness.item("app/build");
        harness.scanner->setResult(ModelHarness::result({item}));
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(finished(*model));
        RecordingReveal reveal;
        {
            DetailSheet sheet(item, *model, reveal);
            sheet.show();
            test::withText<QPushButton>(sheet, QStringLiteral("Show in File Manager"))->click();
            QCOMPARE(reveal.revealed, std::vector<std::string>{item.url});
            QVERIFY(sheet.isVisible());
            QVERIFY(QTest::qWaitForWindowActive(&sheet));
            QLabel* path = test::withText<QLabel>(sheet, QStringLiteral("~/app/build"));
            QVERIFY(path);
            // Clicking the path label gives it the focus. Return then presses Done, and the sheet
            // is accepted.
            QTest::mouseClick(path, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), path);
            QTest::keyClick(path, Qt::Key_Return);
            QVERIFY(!sheet.isVisible());
            QCOMPARE(sheet.result(), int(QDialog::Accepted));
            QVERIFY(model->kept().empty());
        }
        {
            DetailSheet sheet(item, *model, reveal);
            sheet.show();
            // Escape closes the sheet without keeping the item.
            QTest::keyClick(&sheet, Qt::Key_Escape);
            QVERIFY(!sheet.isVisible());
            QVERIFY(model->kept().empty());
        }
        DetailSheet sheet(item, *model, reveal);
        sheet.show();
        test::withText<QPushButton>(sheet, QStringLiteral("Keep this item"))->click();
        QVERIFY(!sheet.isVisible());
        // Keep adds the item's URL to the kept set and closes the sheet.
        QCOMPARE(model->kept(), PathSet{item.url});
    }

    // Return or Enter on a focused footer button presses that button, as Space does.
    void returnPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        QTest::newRow("Keep this item")
            << "Keep this item" << int(Qt::Key_Return) << "closed; kept 1; shown in files 0";
        QTest::newRow("Show in File Manager")
            << "Show in File Manager" << int(Qt::Key_Return) << "open; kept 0; shown in files 1";
        QTest::newRow("Show in File Manager, Enter")
            << "Show in File Manager" << int(Qt::Key_Enter) << "open; kept 0; shown in files 1";
        QTest::newRow("Done") << "Done" << int(Qt::Key_Return) << "closed; kept 0; shown in files 0";
    }
    void returnPressesTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, after);
        ModelHarness harness;
        const auto item = harness.item("app/build");
        harness.scanner->setResult(ModelHarness::result({item}));
        const auto model = harness.makeModel();
        model->scan();
        QVERIFY(finished(*model));
        RecordingReveal reveal;
        DetailSheet sheet(item, *model, reveal);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QPushButton* pressed = test::withText<QPushButton>(sheet, button);
        QVERIFY(pressed);
        // A tab focus reason focuses the button the way the keyboard would.
        pressed->setFocus(Qt::TabFocusReason);
        // Enter is the keypad key, so it is sent with the keypad modifier, as real hardware does.
        QTest::keyClick(pressed, static_cast<Qt::Key>(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // All three outcomes go into one string, so a failure shows every one of them at once.
        QCOMPARE(QStringLiteral("%1; kept %2; shown in files %3")
                     .arg(sheet.isVisible() ? "open" : "closed")
                     .arg(model->kept().size())
                     .arg(reveal.revealed.size()),
                 after);
    }
};

SORVANE_APP_TEST_MAIN(DetailSheetTests)
#include "DetailSheetTests.moc"
