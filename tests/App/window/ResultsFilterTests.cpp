/*
 * Checks ResultsFilter's static functions against six fixed items and one fixed clock. filtered
 * narrows a list by category, text query and minimum age, then orders it by size, name or age.
 * workspaceGroups names the sections that workspace items fall into. Each data row of
 * filtered_data pairs a ResultFilters with the titles it should yield, and filtered() runs every
 * row with the same `now` so the age cutoffs land on known days. The helpers build items and
 * reduce a result to its titles so a failure prints a readable list.
 */
#include "App/window/ResultsFilter.h"

#include <QStringList>
#include <QTest>

#include <chrono>

using namespace sorvane;
using namespace std::chrono;

namespace {

// 2026-01-10 12:00 UTC; the tests run with TZ=UTC.
const Date now{seconds(1'768'046'400)};

// Subtracts whole 24-hour spans from the fixed clock, so daysAgo(30) is exactly 30 days old; the
// "exactly-30 dropped" row depends on that.
Date daysAgo(int days) {
    return now - hours(24 * days);
}

// Sets only the fields the filter reads. The path goes into url, which the text query searches
// together with the title.
StorageItem item(std::string title, std::string path, StorageKind kind, std::int64_t bytes,
                 std::optional<Date> modified, std::optional<std::string> group = std::nullopt) {
    StorageItem made;
    made.title = std::move(title);
    made.url = std::move(path);
    made.kind = kind;
    made.measurement.bytes = bytes;
    made.measurement.modified = modified;
    made.workspaceGroup = std::move(group);
    return made;
}

// In the model's order; titles are unique so a result reads as a title list.
const std::vector<StorageItem> visible{
    item("web", "/home/dev/web/node_modules", StorageKind::dependencies, 300, daysAgo(100)),
    item("Build v10", "/home/dev/api/build", StorageKind::builds, 500, daysAgo(40)),
    item("build v2", "/home/dev/api/out", StorageKind::builds, 500, std::nullopt),
    item("npm cache", "/home/dev/.npm/_cacache", StorageKind::caches, 900, daysAgo(10)),
    item("Large Folder", "/home/dev/Media Library", StorageKind::review, 100, daysAgo(30)),
    item("Straße", "/home/dev/maps/cache", StorageKind::caches, 200, daysAgo(91)),
};

// Copies the range into the Items type the filter takes and keeps the model's order, which equal
// sizes must preserve.
ResultsFilter::Items refs(const std::vector<StorageItem>& items) {
    return {items.begin(), items.end()};
}

// Reduces a result to its titles so QCOMPARE reports both lists in full when they differ.
QStringList titles(const ResultsFilter::Items& items) {
    QStringList out;
    for (const StorageItem& each : items)
        out << QString::fromStdString(each.title);
    return out;
}

} // namespace

// Lets QVariant hold ResultFilters, which QTest::addColumn and QFETCH need for the "filters"
// column.
Q_DECLARE_METATYPE(sorvane::ResultFilters)

class ResultsFilterTests : public QObject {
    Q_OBJECT

  private slots:
    void filtered_data() {
        QTest::addColumn<ResultFilters>("filters");
        QTest::addColumn<QStringList>("expected");
        // A null category stands for no sidebar row; taking it as a pointer keeps GCC 12 from a false
        // maybe-uninitialized report on a copied optional string.
        const auto with = [](const char* category, std::string query, std::string order, std::int64_t age) {
            // Example: with(nullptr, "", "size", 0) gives a category of nullopt, which means no
            // sidebar row, while with("all", ...) keeps the text "all".
            return ResultFilters{category ? std::optional<std::string>(category) : std::nullopt, query, order,
                                 age};
        };

        // A default ResultFilters lists everything by size, largest first. Build v10 and build v2
        // both hold 500 bytes and stay in model order, so the sort must be stable.
        QTest::newRow("everything, largest first, equal sizes keep their order")
            << ResultFilters{}
            << QStringList{"npm cache", "Build v10", "build v2", "web", "Straße", "Large Folder"};
        // A missing category shows nothing. It is not treated as "all".
        QTest::newRow("no sidebar row lists nothing") << with(nullptr, "", "size", 0) << QStringList{};
        QTest::newRow("one category")
            << with("builds", "", "size", 0) << QStringList{"Build v10", "build v2"};
        // An unrecognised category name matches no kind and gives an empty list rather than every
        // item.
        QTest::newRow("an unknown category lists nothing") << with("other", "", "size", 0) << QStringList{};
        // "build v2" precedes "Build v10" because 2 < 10 as numbers, and "build" precedes "Large"
        // whatever the case of either.
        QTest::newRow("name: digits by value, case ignored")
            << with("all", "", "name", 0)
            << QStringList{"build v2", "Build v10", "Large Folder", "npm cache", "Straße", "web"};
        // Ascending by change date: web (100 days), Straße (91), Build v10 (40), Large Folder
        // (30), npm cache (10). Undated build v2 comes last even in this oldest-first order.
        QTest::newRow("oldest change first, undated last")
            << with("all", "", "age", 0)
            << QStringList{"web", "Straße", "Build v10", "Large Folder", "npm cache", "build v2"};
        // An age of 30 keeps only items changed more than 30 days ago: web (100), Build v10 (40)
        // and Straße (91). Large Folder at exactly 30 days and the undated item fall out. The
        // survivors then sort by size: 500, 300, 200.
        QTest::newRow("30 days: undated and exactly-30 dropped")
            << with("all", "", "size", 30) << QStringList{"Build v10", "web", "Straße"};
        // Only web (100 days) and Straße (91) are older than 90 days, listed oldest first under
        // the "age" order.
        QTest::newRow("90 days") << with("all", "", "age", 90) << QStringList{"web", "Straße"};
        // "api/o" occurs only inside "/home/dev/api/out", so a match may start anywhere within the
        // path.
        QTest::newRow("text in the middle of a path")
            << with("all", "api/o", "size", 0) << QStringList{"build v2"};
        // Title and path are searched as one joined text: "Build v10" followed by
        // "/home/dev/api/build" contains "v10/home".
        QTest::newRow("text across the title's end into the path")
            << with("all", "v10/home", "size", 0) << QStringList{"Build v10"};
        // Under full case folding ß folds to "ss", so "STRASSE/HOME" matches "Straße" joined to
        // "/home/dev/maps/cache".
        QTest::newRow("letter case ignored, full folding")
            << with("all", "STRASSE/HOME", "size", 0) << QStringList{"Straße"};
        // The query is not trimmed: two spaces in a row occur in no title or path, so nothing
        // matches.
        QTest::newRow("a query of spaces is not empty") << with("all", "  ", "size", 0) << QStringList{};
        // One space matches the four titles that contain one; Large Folder's path "Media Library"
        // has one too. They sort by size as 900, 500, 500, 100.
        QTest::newRow("a space matches titles and paths with one")
            << with("all", " ", "size", 0)
            << QStringList{"npm cache", "Build v10", "build v2", "Large Folder"};
        // The caches category leaves npm cache and Straße, and both contain "cache". The 30-day
        // floor drops npm cache (10 days), so only Straße remains.
        QTest::newRow("all three filters together")
            << with("caches", "CACHE", "age", 30) << QStringList{"Straße"};
    }

    void filtered() {
        QFETCH(ResultFilters, filters);
        QFETCH(QStringList, expected);
        // Every row uses the same fixed `now`, so daysAgo offsets map onto the cutoffs exactly.
        QCOMPARE(titles(ResultsFilter::filtered(refs(visible), filters, now)), expected);
    }

    void workspaceGroups() {
        const std::vector<StorageItem> items{
            item("a", "/w/a", StorageKind::workspaces, 1, now, "alpha"),
            item("b", "/w/b", StorageKind::workspaces, 1, now, "Zeta"),
            item("c", "/w/c", StorageKind::workspaces, 1, now),
            item("d", "/w/d", StorageKind::workspaces, 1, now, "Cafe\u0301"),
            item("e", "/w/e", StorageKind::workspaces, 1, now, "Caf\u00E9"),
            item("f", "/w/f", StorageKind::workspaces, 1, now, "alpha"),
            item("g", "/w/g", StorageKind::builds, 1, now, "Builds are never a section"),
        };
        const auto groups = ResultsFilter::workspaceGroups(refs(items));
        // Capitalised names precede "alpha", so section order here is case-sensitive, unlike the
        // name order of filtered.
        const std::vector<std::string> expected{"Caf\u00E9", "Other developer folders", "Zeta", "alpha"};
        QCOMPARE(groups, expected);
        // No items give no sections, not even the fallback "Other developer folders".
        QVERIFY(ResultsFilter::workspaceGroups({}).empty());
    }
};

// Runs the tests without creating a QApplication; these checks need no widgets.
QTEST_APPLESS_MAIN(ResultsFilterTests)
#include "ResultsFilterTests.moc"
