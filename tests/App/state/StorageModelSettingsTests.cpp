/*
 * Checks how StorageModel keeps its settings, namely roots, scope, kept items and the low-space
 * switch, both as the model holds them in memory and as it writes them to preferences.json. It
 * also checks the notes the model gives when its data folder cannot be resolved or written.
 * writtenSettings reads the file back as JSON, and modelWithResults supplies a model that has
 * finished one two-item scan. Most file checks use QTRY macros, waiting until the file reaches the
 * expected content.
 */
#include "App/state/StorageModel.h"
#include "Core/base/JsonCoding.h"
#include "support/ModelHarness.h"
#include "support/SysCallOverride.h"

#include <QSignalSpy>
#include <QTest>

using namespace sorvane;
using test::contentOf;
using test::ModelHarness;
using test::modeOf;

namespace {

// The settings file as the model last wrote it; null while there is none.
Json writtenSettings(const ModelHarness& harness) {
    const auto text = contentOf(harness.dataFile("preferences.json"));
    // Empty text maps to null without parsing, so QTRY checks can wait until the file first has
    // content.
    return text.empty() ? Json() : JsonCoding::parse(text);
}

// A model showing one finished scan of two items below the home folder.
std::unique_ptr<StorageModel> modelWithResults(ModelHarness& harness) {
    harness.scanner->setResult(ModelHarness::result({harness.item("a/build"), harness.item("b/build")}));
    auto model = harness.makeModel();
    model->scan();
    // Gives null on timeout, so each caller's QVERIFY(model) fails rather than using a model still
    // scanning.
    if (!QTest::qWaitFor([&] { return !model->busy(); })) return nullptr;
    return model;
}

} // namespace

class StorageModelSettingsTests : public QObject {
    Q_OBJECT

  private slots:
    // Roots are stored resolved, once each, sorted by their bytes.
    void rootsAreResolvedDeduplicatedAndSorted() {
        ModelHarness harness;
        const auto target = harness.dir.makeDir("projects");
        const auto other = harness.dir.makeDir("code");
        const auto link = harness.dir.symlink(target, "link");
        const auto model = harness.makeModel();

        // A link to projects, projects itself, code, and a path through a missing folder to new:
        // the link resolves to projects and is kept once, missing/../new becomes new under the
        // test folder though neither exists, and the order is code, new, projects by byte
        // comparison.
        model->save(std::vector<std::string>{link, target, other, harness.dir / "missing/../new"});
        const Paths expected{other, harness.dir / "new", target};
        QCOMPARE(model->roots(), expected);
        QTRY_VERIFY(!writtenSettings(harness).is_null());
        const auto json = writtenSettings(harness);
        QCOMPARE(json["roots"].get<std::vector<std::string>>(), expected);
        // With nothing else set, the written scope is mac, no folders are kept, automatic refresh
        // is off, and lastAttempt is absent until a scan.
        QCOMPARE(json["scope"].get<std::string>(), std::string("mac"));
        QVERIFY(json["kept"].is_array() && json["kept"].empty());
        QCOMPARE(json["automaticRefresh"].get<bool>(), false);
        QVERIFY(!json.contains("lastAttempt"));
        QCOMPARE(modeOf(harness.dataFile("preferences.json")), mode_t(0600));
        QCOMPARE(modeOf(harness.dataFolder), mode_t(0700));
    }

    // Another scope over the same folders is another configuration.
    void scopeSwitchClearsTheShownResults() {
        ModelHarness harness;
        auto model = modelWithResults(harness);
        QVERIFY(model);
        model->setSelected({harness.item("a/build").url});
        QSignalSpy resets(model->itemList(), &QAbstractItemModel::modelReset);
        const auto coverage = model->coverage();

        // The scope switch resets the list once and drops the selection and didScan, but coverage
        // and lastScan from the earlier scan stay.
        model->save(std::nullopt, ScanScope::folders);
        QVERIFY(model->items().empty());
        QCOMPARE(resets.count(), 1);
        QVERIFY(model->selected().empty());
        QVERIFY(!model->didScan());
        QCOMPARE(model->status(), std::string(StorageModel::scopeUpdatedStatus));
        QCOMPARE(model->coverage(), coverage);
        QVERIFY(model->lastScan().has_value());
        QTRY_COMPARE(writtenSettings(harness)["scope"].get<std::string>(), std::string("folders"));
    }

    // The low-space switch alone clears the notice, however it is set, and nothing else.
    void lowSpaceSwitchAloneClearsOnlyTheNotice() {
        ModelHarness harness;
        harness.dir.writeFile("data/Sorvane/preferences.json",
                              R"({"roots":[],"kept":[],"lowSpaceWarnings":true,"automaticRefresh":true})");
        // One billion free bytes with warnings on leaves a notice after the setup scan.
        harness.setAvailable(1'000'000'000);
        auto model = modelWithResults(harness);
        QVERIFY(model);
        QVERIFY(model->lowSpaceObservation().has_value());
        const auto status = model->status();
        QSignalSpy resets(model->itemList(), &QAbstractItemModel::modelReset);

        // Sets the switch to true, the value it already had, and the notice still clears; the
        // list, status and automaticRefresh are untouched.
        model->save(std::nullopt, std::nullopt, std::nullopt, true);
        QVERIFY(!model->lowSpaceObservation());
        QVERIFY(!model->capacityUnavailable());
        QCOMPARE(model->items().size(), std::size_t(2));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(model->status(), status);
        QVERIFY(model->didScan());
        QTRY_COMPARE(writtenSettings(harness)["lowSpaceWarnings"].get<bool>(), true);
        QCOMPARE(writtenSettings(harness)["automaticRefresh"].get<bool>(), true);
    }

    void keptItemsHideAndShowAgain() {
        ModelHarness harness;
        auto model = modelWithResults(harness);
        QVERIFY(model);
        const auto kept = harness.item("a/build");
        model->setSelected({kept.url, harness.item("b/build").url});

        // Keeping an item hides it from visibleItems and removes it from the selection, while
        // items() still holds both.
        model->keep(kept);
        QCOMPARE(model->visibleItems().size(), std::size_t(1));
        QCOMPARE(model->visibleItems()[0].get().url, harness.item("b/build").url);
        QCOMPARE(model->selected(), PathSet{harness.item("b/build").url});
        QCOMPARE(model->items().size(), std::size_t(2));
        QTRY_VERIFY(writtenSettings(harness)["kept"] == Json::array({kept.url}));

        // An empty kept set followed by save() shows both items again and writes an empty kept
        // list.
        model->setKept({});
        model->save();
        QCOMPARE(model->visibleItems().size(), std::size_t(2));
        QTRY_VERIFY(writtenSettings(harness)["kept"].empty());
    }

    void aFailedRevealIsShownAsTheStatus() {
        ModelHarness harness;
        auto model = harness.makeModel();
        QSignalSpy changed(model.get(), &StorageModel::statusChanged);
        // The status names only the last path component, node_modules.
        model->revealFailed("/home/dev/project/node_modules");
        QCOMPARE(model->status(), std::string("Could not show node_modules in a file manager."));
        QCOMPARE(changed.size(), 1);
    }

    void selectedItemsKeepListOrder() {
        ModelHarness harness;
        auto model = modelWithResults(harness);
        QVERIFY(model);
        // Given in reverse order with one unknown path, selectedItems still follows the list's
        // order and skips the unknown one; the address checks show it returns references into
        // items(), not copies.
        model->setSelected({harness.item("b/build").url, harness.item("a/build").url, "/not/shown"});
        const auto chosen = model->selectedItems();
        QCOMPARE(chosen.size(), std::size_t(2));
        QCOMPARE(&chosen[0].get(), &model->items()[0]);
        QCOMPARE(&chosen[1].get(), &model->items()[1]);
    }

    void unresolvableDataFolderGivesOneNote_data() {
        QTest::addColumn<std::string>("location");
        QTest::addColumn<std::string>("problem");
        // A folder inside a link that points to itself, or one below a regular file standing where
        // ~/.local/share belongs; each row gives the path's own error text.
        QTest::newRow("a link loop") << std::string("loop/Sorvane")
                                     << std::string("loop/Sorvane: Too many levels of symbolic links");
        QTest::newRow("a file where ~/.local/share should be")
            << std::string("home/.local/share/Sorvane") << std::string("home/.local/share: Not a directory");
    }

    // Nowhere to keep files: one note says why, however often the model saves.
    void unresolvableDataFolderGivesOneNote() {
        QFETCH(std::string, location);
        QFETCH(std::string, problem);
        ModelHarness harness;
        harness.dir.symlink(harness.dir / "loop", "loop");
        harness.dir.makeDir("home/.local");
        harness.dir.writeFile("home/.local/share", "a file where a folder should be");
        harness.dataFolder = harness.dir / location;
        harness.scanner->setResult(ModelHarness::result({harness.item("a/build")}));
        const auto model = harness.makeModel();
        // The note is there right after construction: its prefix followed by the problem under the
        // test folder.
        const Notes expected{std::string(StorageModel::dataFolderNote) + (harness.dir / problem)};
        QCOMPARE(model->notes(), expected);

        // A settings save, a scan and a keep each save again, yet the note stays single; the scan
        // still completes and the kept item is held in memory.
        model->save(std::nullopt, ScanScope::folders);
        model->scan();
        QVERIFY(QTest::qWaitFor([&] { return !model->busy(); }));
        QCOMPARE(model->notes(), expected);
        QCOMPARE(model->status(), std::string(StorageModel::completeStatus));
        model->keep(harness.item("a/build"));
        QTest::qWait(20);
        QCOMPARE(model->notes(), expected);
        QCOMPARE(model->kept().size(), std::size_t(1));
    }

    // A save just before a scan fails as the scan's own save does: the scan's
    // notes say so once.
    void failedSaveBeforeAScanIsNotedOnce() {
        ModelHarness harness;
        harness.dir.writeFile("blocked", "a file where the folder should be");
        // The data folder path is a regular file, so both the save before the scan and the scan's
        // own save fail.
        harness.dataFolder = harness.dir / "blocked";
        harness.scanner->setResult(ModelHarness::result({harness.item("a/build")}));
        const auto model = harness.makeModel();

        model->save(std::nullopt, ScanScope::folders);
        model->scan();
        QVERIFY(QTest::qWaitFor([&] { return !model->busy(); }));
        // The short wait lets any save still pending add its note before the count.
        QTest::qWait(20);
        const auto settingsNotes =
            std::count_if(model->notes().begin(), model->notes().end(),
                          [](const auto& note) { return note.starts_with(StorageModel::settingsNote); });
        QCOMPARE(settingsNotes, std::ptrdiff_t(1));
        // The one settings note comes first among the notes.
        QVERIFY(model->notes()[0].starts_with(StorageModel::settingsNote));
    }

    // The note names the file the user knows, not the temporary one it was written as.
    void failedSaveNamesTheSettingsFile() {
        ModelHarness harness;
        test::SysCallOverride calls;
        // Every write fails with ENOSPC for this test, so the save cannot write the file.
        calls.table().write = [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        const auto model = harness.makeModel();
        model->save(std::nullopt, ScanScope::folders);
        QTRY_COMPARE(model->notes().size(), std::size_t(1));
        // The note names preferences.json followed by the system's error text for ENOSPC.
        QCOMPARE(model->notes()[0], std::string(StorageModel::settingsNote) +
                                        harness.dataFile("preferences.json") + ": No space left on device");
    }

    // Memory keeps the settings; every failed attempt says so once.
    void unwritableFolderGivesOneNotePerAttempt() {
        ModelHarness harness;
        harness.dir.writeFile("blocked", "a file where the folder should be");
        harness.dataFolder = harness.dir / "blocked";
        const auto model = harness.makeModel();

        // Each failed save adds exactly one note: the first brings the count to 1, the second to
        // 2.
        model->save(std::nullopt, ScanScope::folders);
        QTRY_COMPARE(model->notes().size(), std::size_t(1));
        // The third argument turns on automatic refresh; it and the folders scope stay in memory
        // though neither save reached the file.
        model->save(std::nullopt, std::nullopt, true);
        QTRY_COMPARE(model->notes().size(), std::size_t(2));
        for (const auto& note : model->notes())
            QVERIFY(note.starts_with(StorageModel::settingsNote) &&
                    note.size() > StorageModel::settingsNote.size());
        QCOMPARE(model->scope(), ScanScope::folders);
        QVERIFY(model->automaticRefresh());
    }
};

// Runs the test slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(StorageModelSettingsTests)
#include "StorageModelSettingsTests.moc"
