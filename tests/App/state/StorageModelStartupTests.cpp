/*
 * Tests how the storage model starts up and how it stores its settings, scan and growth files.
 * Each test builds a ModelHarness over a temporary folder, writes, damages or locks files under
 * data/Sorvane, creates a model, and then checks three things: what the model loaded, the notes it
 * raised, and what is left on disk. Each data-driven case pairs a *_data method, which declares
 * columns and rows, with a body that fetches them, so QTest runs the body once per row. Saves and
 * the files lane finish asynchronously, so many checks poll with QTRY_ or wait briefly instead of
 * reading once. Cases that replace system calls use SysCallOverride, and cases that need another
 * owner skip unless run as root.
 */
#include "App/state/SavedPreferences.h"
#include "App/state/StorageModel.h"
#include "Core/base/JsonCoding.h"
#include "Core/history/ScanHistory.h"
#include "Core/history/StorageGrowthHistory.h"
#include "support/ModelHarness.h"
#include "support/SysCallOverride.h"

#include <QDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sorvane;
using namespace std::chrono_literals;
using test::contentOf;
using test::ModelHarness;
using test::modeOf;

// QTest columns and QFETCH can only carry registered metatypes, so std::string must be declared
// here before the data rows use it.
Q_DECLARE_METATYPE(std::string)

namespace {

// A settings text padded with spaces to exactly `size` bytes.
std::string padded(std::string text, std::size_t size) {
    // Trailing spaces leave the JSON valid while moving its byte count across the size limit under
    // test; a text longer than size would be cut instead.
    text.resize(size, ' ');
    return text;
}

// The file type bits, without following a link; 0 when there is nothing.
mode_t typeOf(const std::string& path) {
    struct stat status {};
    // lstat reports a symlink as a link rather than its target, which the dangling-link rows rely
    // on; masking with S_IFMT drops the permission bits so callers can test with S_ISREG, S_ISFIFO
    // or S_ISLNK.
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

// Converts expected roots from the data column into the type model->roots() returns, keeping their
// order.
std::vector<std::string> toPaths(const QStringList& list) {
    std::vector<std::string> paths;
    for (const auto& path : list)
        paths.push_back(path.toStdString());
    return paths;
}

} // namespace

class StorageModelStartupTests : public QObject {
    Q_OBJECT

  private slots:
    // Rows with usable false expect the whole file to be ignored. The every-key row also expects
    // the "relative" entry to be dropped, leaving only the two absolute roots in their order.
    void settingsFile_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<std::string>("content");
        // Empty: the suggested project locations.
        QTest::addColumn<QStringList>("roots");
        QTest::addColumn<bool>("usable");

        const std::string full = R"({"roots":["/work/a","relative","/work/b"],"kept":["/work/a/x"],)"
                                 R"("scope":"folders","automaticRefresh":true,"lowSpaceWarnings":true,)"
                                 R"("lastAttempt":731000000.5})";
        QTest::newRow("no file") << false << std::string() << QStringList() << false;
        QTest::newRow("every key") << true << full << QStringList{"/work/a", "/work/b"} << true;
        QTest::newRow("empty roots") << true << std::string(R"({"roots":[],"kept":[]})") << QStringList()
                                     << true;
        QTest::newRow("unknown scope")
            << true << std::string(R"({"roots":["/a"],"kept":[],"scope":"disk"})") << QStringList() << false;
        QTest::newRow("no kept") << true << std::string(R"({"roots":["/a"]})") << QStringList() << false;
        QTest::newRow("roots not an array")
            << true << std::string(R"({"roots":"/a","kept":[]})") << QStringList() << false;
        QTest::newRow("switch as a string")
            << true << std::string(R"({"roots":["/a"],"kept":[],"automaticRefresh":"true"})") << QStringList()
            << false;
        QTest::newRow("extra key") << true << std::string(R"({"roots":["/a"],"kept":[],"colour":"green"})")
                                   << QStringList{"/a"} << true;
        QTest::newRow("null optionals")
            << true << std::string(R"({"roots":["/a"],"kept":[],"scope":null,"lastAttempt":null})")
            << QStringList{"/a"} << true;
        QTest::newRow("malformed") << true << std::string(R"({"roots":["/a"],)") << QStringList() << false;
        // The size limit is inclusive: a file of exactly 20,000,000 bytes still loads, and one
        // byte more is refused even though the JSON inside is the same.
        QTest::newRow("exactly 20,000,000 bytes")
            << true << padded(R"({"roots":["/a"],"kept":[]})", 20'000'000) << QStringList{"/a"} << true;
        QTest::newRow("20,000,001 bytes")
            << true << padded(R"({"roots":["/a"],"kept":[]})", 20'000'001) << QStringList() << false;
    }

    // Start-up reads the settings whole or not at all, and writes nothing.
    void settingsFile() {
        QFETCH(bool, present);
        QFETCH(std::string, content);
        QFETCH(QStringList, roots);
        QFETCH(bool, usable);
        ModelHarness harness;
        // A Developer folder under the home is what the model is expected to suggest when no
        // usable settings exist; see expectedRoots below.
        harness.dir.makeDir("home/Developer");
        const auto file = harness.dataFile("preferences.json");
        if (present) harness.dir.writeFile("data/Sorvane/preferences.json", content);

        const auto model = harness.makeModel();
        QTRY_VERIFY(!model->freeSpace().empty()); // the files lane has run

        // Only a refused or missing file brings the suggestion. The "empty roots" row is usable
        // with no roots, so it expects an empty list rather than the Developer folder.
        const std::vector<std::string> expectedRoots =
            roots.isEmpty() && !usable ? std::vector<std::string>{harness.home + "/Developer"}
                                       : toPaths(roots);
        QCOMPARE(model->roots(), expectedRoots);
        // Only the every-key row sets non-default values; every other row expects the defaults of
        // scope mac, both switches off and no kept paths.
        const bool everyKey = QByteArray(QTest::currentDataTag()) == "every key";
        QCOMPARE(model->scope(), everyKey ? ScanScope::folders : ScanScope::mac);
        QCOMPARE(model->automaticRefresh(), everyKey);
        QCOMPARE(model->lowSpaceWarnings(), everyKey);
        QCOMPARE(model->kept(), everyKey ? PathSet{"/work/a/x"} : PathSet{});
        QCOMPARE(model->status(), std::string(StorageModel::readyStatus));
        QVERIFY(model->notes().empty());
        QVERIFY(!model->didScan());
        // Start-up must not rewrite or move the file: a present file is compared byte for byte,
        // and with no file the data folder is expected to report mode 0. No unreadable copy is
        // made at start-up in either case.
        if (present)
            QVERIFY(contentOf(file) == content);
        else
            QCOMPARE(modeOf(harness.dataFolder), mode_t(0));
        QVERIFY(!QFile::exists(QString::fromStdString(harness.dataFile("preferences.json.unreadable"))));
    }

    // usable says whether the rest of the file is accepted; kept says whether lastAttempt survives
    // the next save. Out-of-range numbers only lose the attempt, while a string refuses the whole
    // file.
    void attemptDate_data() {
        QTest::addColumn<std::string>("value");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("kept");
        QTest::newRow("in range") << std::string("731000000.5") << true << true;
        QTest::newRow("1969") << std::string("-1e9") << true << true;
        QTest::newRow("after 2262") << std::string("1e10") << true << false;
        QTest::newRow("1e300") << std::string("1e300") << true << false;
        QTest::newRow("-1e300") << std::string("-1e300") << true << false;
        QTest::newRow("beyond 64 bits") << std::string("18446744073709551616") << true << false;
        QTest::newRow("a string") << std::string(R"("soon")") << false << false;
    }

    // A last attempt the clock cannot hold counts as absent; the rest of the file stands.
    void attemptDate() {
        QFETCH(std::string, value);
        QFETCH(bool, usable);
        QFETCH(bool, kept);
        ModelHarness harness;
        harness.dir.writeFile("data/Sorvane/preferences.json",
                              R"({"roots":["/work/a"],"kept":["/work/a/x"],"scope":"folders",)"
                              R"("automaticRefresh":true,"lastAttempt":)" +
                                  value + "}");
        const auto model = harness.makeModel();
        // No Developer folder is made in this harness, so a refused file leaves the roots empty
        // rather than suggested.
        QCOMPARE(model->roots(), usable ? Paths{"/work/a"} : Paths{});
        QCOMPARE(model->kept(), usable ? PathSet{"/work/a/x"} : PathSet{});
        QCOMPARE(model->scope(), usable ? ScanScope::folders : ScanScope::mac);
        QCOMPARE(model->automaticRefresh(), usable);

        // Snapshot taken before saving. The poll waits until the file is non-empty and differs
        // from it, since a refused file is briefly missing and then replaced.
        const auto stored = contentOf(harness.dataFile("preferences.json"));
        model->save();
        // A refused file is moved aside first: absent for a moment, then new.
        std::string text;
        QTRY_VERIFY(
            (text = contentOf(harness.dataFile("preferences.json")), !text.empty() && text != stored));
        const auto written = JsonCoding::parse(text);
        // An attempt the clock cannot hold is not written back verbatim; it is simply left out of
        // the new file.
        QCOMPARE(written.contains("lastAttempt"), kept);
    }

    // A FIFO cannot hold start-up; the first write moves it aside, never into it.
    void fifoIsSetAsideByTheFirstWrite() {
        ModelHarness harness;
        harness.dir.makeDir("data/Sorvane");
        const auto file = harness.dataFile("preferences.json");
        // A FIFO at the settings path would block any reader that opens it without a writer, so
        // start-up has to pass it by.
        QCOMPARE(::mkfifo(file.c_str(), 0644), 0);
        QCOMPARE(::chmod(file.c_str(), 0644), 0); // whatever the umask took

        const auto model = harness.makeModel();
        QVERIFY(model->roots().empty()); // an empty home suggests nothing
        model->save(std::nullopt, ScanScope::folders);

        const auto kept = harness.dataFile("preferences.json.unreadable");
        // Poll until a regular file has replaced the FIFO, which shows the save moved the FIFO
        // aside rather than writing into it.
        QTRY_VERIFY(S_ISREG(typeOf(file)));
        QVERIFY(contentOf(file).find("folders") != std::string::npos);
        QVERIFY(S_ISFIFO(typeOf(kept)));
        QCOMPARE(modeOf(kept), mode_t(0644)); // only a regular file's mode is narrowed
        // The newly written settings file is expected at 0600, unlike the FIFO above.
        QCOMPARE(modeOf(file), mode_t(0600));
    }

    void refusedSettingsNeverReplaceAKeptCopy_data() {
        QTest::addColumn<QStringList>("taken"); // kept names already there; "@name": a dangling link
        QTest::addColumn<bool>("folder");       // preferences.json is a folder
        QTest::addColumn<bool>("noReplaceRefused");
        QTest::addColumn<QString>("keptAs");
        // Kept names go .unreadable, then .1, .2 and so on, skipping every name already present. A
        // dangling link counts as taken even though its target does not exist.
        QTest::newRow("first copy") << QStringList() << false << false << "preferences.json.unreadable";
        QTest::newRow("one kept") << QStringList{"preferences.json.unreadable"} << false << false
                                  << "preferences.json.unreadable.1";
        QTest::newRow("two kept, one a dangling link")
            << QStringList{"@preferences.json.unreadable", "preferences.json.unreadable.1"} << false << false
            << "preferences.json.unreadable.2";
        QTest::newRow("file system without no-replace renames")
            << QStringList{"preferences.json.unreadable"} << false << true << "preferences.json.unreadable.1";
        QTest::newRow("a folder keeps its mode")
            << QStringList() << true << false << "preferences.json.unreadable";
    }

    // Every refused settings file is kept; a second never replaces the first.
    void refusedSettingsNeverReplaceAKeptCopy() {
        QFETCH(QStringList, taken);
        QFETCH(bool, folder);
        QFETCH(bool, noReplaceRefused);
        QFETCH(QString, keptAs);
        ModelHarness harness;
        const auto file = harness.dataFile("preferences.json");
        // A leading "@" turns the entry into a symlink to a path that is never created; any other
        // entry becomes a plain file holding "earlier copy".
        for (const auto& name : taken) {
            const auto relative = "data/Sorvane/" + name.toStdString();
            if (name.startsWith('@'))
                harness.dir.symlink(harness.dir / "nowhere", "data/Sorvane/" + name.mid(1).toStdString());
            else
                harness.dir.writeFile(relative, "earlier copy");
        }
        if (folder) {
            harness.dir.writeFile("data/Sorvane/preferences.json/notes.txt", "the user's");
            // The folder's mode is set here so the row can check that moving it aside leaves 0755
            // untouched.
            QCOMPARE(::chmod(file.c_str(), 0755), 0);
        } else {
            // Truncated JSON, so the model refuses it and the save must move it aside.
            harness.dir.writeFile("data/Sorvane/preferences.json", R"({"roots":["/only/copy"],)");
        }
        // Emplaced only for the no-replace row, so every other row uses the real system calls.
        std::optional<test::SysCallOverride> calls;
        if (noReplaceRefused) {
            calls.emplace();
            // renameat2 fails with EINVAL for every call, as on a file system without no-replace
            // renames. The row still expects .1 and an intact .unreadable, so the earlier copy
            // must survive without that flag.
            calls->table().renameat2 = [](int, const char*, int, const char*, unsigned int) {
                errno = EINVAL;
                return -1;
            };
        }

        const auto model = harness.makeModel();
        model->save(std::nullopt, ScanScope::folders);
        QTRY_VERIFY(contentOf(file).find("folders") != std::string::npos);
        QVERIFY(model->notes().empty());
        const auto kept = harness.dataFile(keptAs.toStdString());
        if (folder) {
            QCOMPARE(contentOf(kept + "/notes.txt"), std::string("the user's"));
            // A folder keeps its own mode, while a refused regular file is narrowed to 0600.
            QCOMPARE(modeOf(kept), mode_t(0755));
        } else {
            QCOMPARE(contentOf(kept), std::string(R"({"roots":["/only/copy"],)"));
            QCOMPARE(modeOf(kept), mode_t(0600));
        }
        // Every entry that was there before is left alone: links stay links and earlier copies
        // keep their text.
        for (const auto& name : taken) {
            if (name.startsWith('@'))
                QVERIFY(S_ISLNK(typeOf(harness.dataFile(name.mid(1).toStdString()))));
            else
                QCOMPARE(contentOf(harness.dataFile(name.toStdString())), std::string("earlier copy"));
        }
    }

    // With every kept name taken the refused file stays where it is, and the note
    // says why and how to make room; room made, the next save uses it.
    void fullKeptCopiesAreNamedInTheNote() {
        ModelHarness harness;
        const auto file = harness.dataFile("preferences.json");
        const std::string refused = R"({"roots":["/only/copy"],)";
        harness.dir.writeFile("data/Sorvane/preferences.json", refused);
        harness.dir.writeFile("data/Sorvane/preferences.json.unreadable", "earlier copy");
        // With the limit of 100 that the note text states, this writes .unreadable plus .1 to .99,
        // which is 100 copies, so no free kept name remains.
        for (int number = 1; number < PreferencesFile::maximumKeptCopies; ++number)
            harness.dir.writeFile("data/Sorvane/preferences.json.unreadable." + std::to_string(number),
                                  "earlier copy");

        const auto model = harness.makeModel();
        model->save(std::nullopt, ScanScope::folders);
        // The note names the refused path and the count, and says how to make room.
        const Notes expected{std::string(StorageModel::settingsNote) + file +
                             " could not be moved aside: 100 unreadable copies are already kept; remove "
                             "some of them"};
        QTRY_COMPARE(model->notes(), expected);
        QCOMPARE(contentOf(file), refused);
        // The count is a hard limit: no .100 copy is ever created.
        QCOMPARE(typeOf(harness.dataFile("preferences.json.unreadable.100")), mode_t(0));

        // Freeing .42 opens one gap. The next save moves the refused file into exactly that name
        // and then writes the new settings.
        QCOMPARE(::unlink(harness.dataFile("preferences.json.unreadable.42").c_str()), 0);
        model->save(std::nullopt, std::nullopt, true);
        QTRY_VERIFY(contentOf(file).find("folders") != std::string::npos);
        QCOMPARE(contentOf(harness.dataFile("preferences.json.unreadable.42")), refused);
        // The note is expected unchanged even after the successful save.
        QCOMPARE(model->notes(), expected);
    }

    // An oversized file is moved aside once, at full size and narrowed to 0600. Later saves
    // replace only preferences.json, and a new model reads what was written.
    void oversizedFileIsKeptOnceAndNotLost() {
        ModelHarness harness;
        const auto huge = padded(R"({"roots":["/kept"],"kept":[]})", 20'000'001);
        harness.dir.writeFile("data/Sorvane/preferences.json", huge);
        const auto kept = harness.dataFile("preferences.json.unreadable");
        {
            const auto model = harness.makeModel();
            model->save();
            QTRY_VERIFY(contentOf(harness.dataFile("preferences.json")).starts_with("{"));
            QTRY_COMPARE(contentOf(kept).size(), huge.size());
            QCOMPARE(modeOf(kept), mode_t(0600));
            model->save(std::nullopt, ScanScope::folders);
            QTRY_VERIFY(contentOf(harness.dataFile("preferences.json")).find("folders") != std::string::npos);
            // The second save leaves the kept copy byte for byte, so the refused file is not moved
            // aside again or lost.
            QVERIFY(contentOf(kept) == huge);
        }
        // The next run reads the file it wrote.
        const auto model = harness.makeModel();
        QCOMPARE(model->scope(), ScanScope::folders);
    }

    void savedScan_data() {
        QTest::addColumn<bool>("sameKey");
        QTest::newRow("same key") << true;
        QTest::newRow("other key") << false;
    }

    // The last complete scan is shown only for the settings it was made with.
    void savedScan() {
        // The settings give scope mac and roots /a, so only the "same key" row builds the
        // configuration key that start-up computes.
        QFETCH(bool, sameKey);
        ModelHarness harness;
        harness.dir.writeFile("data/Sorvane/preferences.json", R"({"roots":["/a"],"kept":[]})");
        auto item = harness.item("app/build");
        // A custom protection is set so the test can check that a restored item shows
        // savedResultProtection instead, with safety cleared.
        item.protection = "Review only";
        const auto key = ScanHistory::configurationKey(ScanScope::mac, {sameKey ? "/a" : "/b"});
        // The history is dated an hour before the harness clock. The 2 passed to result comes back
        // as coverage().skippedLocations.
        const ScanHistory history(harness.now() - 3600s, key, ModelHarness::result({item}, 2));
        history.write(harness.dataFile("scan-index.json"));

        const auto model = harness.makeModel();
        // A key from other settings leaves the model as if no scan had ever run.
        if (!sameKey) {
            QVERIFY(model->items().empty());
            QVERIFY(!model->didScan() && !model->lastScan());
            QCOMPARE(model->status(), std::string(StorageModel::readyStatus));
            return;
        }
        QCOMPARE(model->items().size(), std::size_t(1));
        QCOMPARE(model->items()[0].url, item.url);
        QCOMPARE(model->items()[0].protection,
                 std::optional<std::string>(ScanHistory::savedResultProtection));
        QVERIFY(!model->items()[0].safety);
        QCOMPARE(model->coverage().skippedLocations, std::int64_t(2));
        QCOMPARE(model->lastScan(), OptionalDate(history.date()));
        QVERIFY(model->didScan());
        QCOMPARE(model->status(), std::string(StorageModel::savedResultsStatus));
        QCOMPARE(model->itemList()->rowCount(), 1);
    }

    // Growth changes are shown only when a saved scan is shown and the newest growth record
    // matches it in both key and date; a one-second difference is enough to hide them.
    void growthChanges_data() {
        QTest::addColumn<bool>("savedScanShown");
        QTest::addColumn<bool>("sameKey");
        QTest::addColumn<bool>("sameDate");
        QTest::addColumn<bool>("shown");
        QTest::newRow("key and date match") << true << true << true << true;
        QTest::newRow("other date") << true << true << false << false;
        QTest::newRow("other key") << true << false << true << false;
        QTest::newRow("no saved scan") << false << true << true << false;
    }

    void growthChanges() {
        QFETCH(bool, savedScanShown);
        QFETCH(bool, sameKey);
        QFETCH(bool, sameDate);
        QFETCH(bool, shown);
        ModelHarness harness;
        harness.dir.writeFile("data/Sorvane/preferences.json", R"({"roots":["/a"],"kept":[]})");
        const auto key = ScanHistory::configurationKey(ScanScope::mac, {"/a"});
        const auto otherKey = ScanHistory::configurationKey(ScanScope::mac, {"/b"});
        const Date first = harness.now() - 7200s;
        const Date second = harness.now() - 3600s;

        StorageGrowthHistory growth;
        // growthChanges() is keyed by this path, so the lookup below needs the real directory.
        const auto path = harness.dir.makeDir("home/app/build");
        // Two records of the same item: 1000 at the first date and 5000 at the second, so a shown
        // change has an allocatedDelta of 5000 - 1000 = 4000.
        QVERIFY(growth.record(ModelHarness::result({harness.item("app/build", 1000)}), key, first));
        QVERIFY(growth.record(ModelHarness::result({harness.item("app/build", 5000)}),
                              sameKey ? key : otherKey, second));
        growth.write(harness.dataFile("scan-growth.json"));
        // The history date is either exactly the second growth date or one second later; its key
        // decides whether the saved scan is shown at all.
        const ScanHistory history(sameDate ? second : second + 1s, savedScanShown ? key : otherKey,
                                  ModelHarness::result({harness.item("app/build", 5000)}));
        history.write(harness.dataFile("scan-index.json"));

        const auto model = harness.makeModel();
        QCOMPARE(model->didScan(), savedScanShown);
        QCOMPARE(model->growthChanges().size(), std::size_t(shown ? 1 : 0));
        if (shown) QCOMPARE(model->growthChanges().at(path).allocatedDelta, std::int64_t(4000));
        QVERIFY(model->notes().empty());
    }

    // A copy it cannot narrow (one left by root in the user's folder) is
    // still kept, and the save goes on.
    void aKeptCopyThatCannotBeNarrowedDoesNotStopTheSave() {
        ModelHarness harness;
        const auto file = harness.dataFile("preferences.json");
        harness.dir.writeFile("data/Sorvane/preferences.json", R"({"roots":["/only/copy"],)");
        QCOMPARE(::chmod(file.c_str(), 0644), 0);
        test::SysCallOverride calls;
        // Only chmod calls on paths ending in .unreadable fail with EPERM; every other call,
        // including the one narrowing the new settings file, goes to the real table.
        calls.table().chmod = [](const char* path, mode_t mode) {
            if (std::string_view(path).ends_with(".unreadable")) {
                errno = EPERM;
                return -1;
            }
            return sys::realTable().chmod(path, mode);
        };

        const auto model = harness.makeModel();
        model->save(std::nullopt, ScanScope::folders);
        QTRY_VERIFY(contentOf(file).find("folders") != std::string::npos);
        // A short wait gives any late note the time to appear before the test asserts that there
        // is none.
        QTest::qWait(20);
        QCOMPARE(model->notes(), Notes{});
        const auto kept = harness.dataFile("preferences.json.unreadable");
        QCOMPARE(contentOf(kept), std::string(R"({"roots":["/only/copy"],)"));
        // The kept copy keeps 0644 because narrowing it was refused, while the new file still gets
        // 0600.
        QCOMPARE(modeOf(kept), mode_t(0644));
        QCOMPARE(modeOf(file), mode_t(0600));
    }

    void dataFolderOwner_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("kept"); // the model keeps its files there
        QTest::newRow("own, 0700") << "own 0700" << true;
        QTest::newRow("own, 0755") << "own 0755" << true;
        QTest::newRow("another user's") << "another user's" << false;
        QTest::newRow("missing, in another user's home") << "in their home" << false;
    }

    // Only the user's own data folder is read or written (narrowed to 0700 if
    // others may enter it); of another user's, one note at start says why
    // nothing is kept, however often the model saves or scans.
    void dataFolderOwner() {
        QFETCH(QString, folder);
        QFETCH(bool, kept);
        // Changing a folder's owner to another uid needs root, so these rows cannot run otherwise.
        if (!kept && ::geteuid() != 0) QSKIP("needs root to make a folder of another user's");
        ModelHarness harness;
        const std::string settings = R"({"roots":["/stored"],"kept":[],"scope":"folders"})";
        std::string owned = harness.dir.makeDir("data/Sorvane");
        if (folder == "in their home") {
            owned = harness.dir.makeDir("theirs");
            // The data folder points below a folder owned by someone else, and the data folder
            // itself does not exist yet.
            harness.dataFolder = harness.dir / "theirs/.local/share/Sorvane";
        } else {
            harness.dir.writeFile("data/Sorvane/preferences.json", settings);
        }
        QCOMPARE(::chmod(owned.c_str(), folder == "own 0700" ? 0700 : 0755), 0);
        // The 65534 uid and gid differ from root, which runs this row, so the folder belongs to
        // another user.
        if (!kept) QCOMPARE(::chown(owned.c_str(), 65534, 65534), 0);
        const auto entries = [&] {
            return QDir(QString::fromStdString(owned))
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        // Snapshot of the folder's entries, to prove later that nothing was created, moved or
        // written there.
        const QStringList before = entries();
        harness.scanner->setResult(ModelHarness::result({harness.item("a/build")}));

        const auto model = harness.makeModel();
        if (kept) {
            QCOMPARE(model->roots(), Paths{"/stored"});
            // A folder the user owns is narrowed to 0700, including one that was 0755.
            QCOMPARE(modeOf(owned), mode_t(0700));
            QVERIFY(model->notes().empty());
            return;
        }
        QCOMPARE(modeOf(owned), mode_t(0755));
        QVERIFY(model->roots() != Paths{"/stored"});
        const Notes expected{std::string(StorageModel::dataFolderNote) + owned + " belongs to another user"};
        QCOMPARE(model->notes(), expected);
        // Save, scan and keep each try to write files, yet the note must stay the single one
        // raised at start and the folder must be unchanged.
        model->save(std::nullopt, ScanScope::folders);
        model->scan();
        QVERIFY(QTest::qWaitFor([&] { return !model->busy(); }));
        model->keep(harness.item("a/build"));
        QTest::qWait(20);
        QCOMPARE(model->notes(), expected);
        QCOMPARE(entries(), before);
    }

    // Settings this user may not read at all (left by root under sudo -E) are
    // refused and kept, and said so: a start never drops them in silence.
    void settingsThisUserCannotReadAreNamed() {
        // Only root can leave a 0600 file that a forked child, after dropping to another uid, then
        // cannot read.
        if (::geteuid() != 0) QSKIP("needs root to leave a file another user cannot read");
        test::TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const auto folder = dir.makeDir("Sorvane");
        const auto file = dir.writeFile("Sorvane/preferences.json", R"({"roots":[],"kept":[]})");
        QCOMPARE(::chmod(file.c_str(), 0600), 0);
        // The child's uid owns the folder, but the file stays root's at 0600.
        QCOMPARE(::chown(folder.c_str(), 65534, 65534), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The group is dropped first, because after the uid changes the process may no longer
            // change its group. The exit codes 10, 11 and 12 mark which check failed, and _exit
            // skips the parent's exit handlers in the forked child.
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(10);
            PreferencesFile preferences(folder);
            // A file that cannot be read must be refused, marked to be kept, and named with the
            // system's error text.
            if (preferences.read() || !preferences.keepsRefusedFile()) ::_exit(11);
            ::_exit(preferences.unreadable() == file + ": Permission denied" ? 0 : 12);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);

        // Readable but not settings: refused in silence, as before.
        QCOMPARE(::chmod(file.c_str(), 0644), 0);
        dir.writeFile("Sorvane/preferences.json", "not settings");
        PreferencesFile preferences(folder);
        QVERIFY(!preferences.read());
        QVERIFY(preferences.unreadable().empty());
    }

    void unreadableSizeHistoryIsReportedAndKept() {
        ModelHarness harness;
        // An empty object is not a readable growth history, so start-up raises growthReadNote and
        // shows no changes.
        harness.dir.writeFile("data/Sorvane/scan-growth.json", "{}");
        const auto model = harness.makeModel();
        QCOMPARE(model->notes(), Notes{std::string(StorageModel::growthReadNote)});
        QVERIFY(model->growthChanges().empty());
    }

    // The refresh timer runs for the model's life; each tick reads the volume again.
    void freeSpaceFollowsTheRefreshTick() {
        ModelHarness harness;
        harness.setAvailable(123'456'789'012);
        const auto model = harness.makeModel();
        // 123,456,789,012 bytes show as 123.46 GB: decimal gigabytes rounded to two places.
        QTRY_COMPARE(model->freeSpace(), std::string("123.46 GB available"));
        // Exactly one timer runs at refreshInterval once the model exists.
        QCOMPARE(harness.timers->running(StorageModel::refreshInterval), 1);

        // A reading with no volume makes the next tick show freeSpaceUnavailable instead of the
        // old figure.
        harness.setCapacity(CapacityReading{.safeLocalHome = true, .volume = std::nullopt});
        harness.timers->fire(StorageModel::refreshInterval);
        QTRY_COMPARE(model->freeSpace(), std::string(StorageModel::freeSpaceUnavailable));
    }
};

QTEST_GUILESS_MAIN(StorageModelStartupTests)
#include "StorageModelStartupTests.moc"
