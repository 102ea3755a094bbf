/*
 * Checks the storage bar's pure layout and the item totals it draws from, with no application
 * object. The data-driven layout test turns six per-kind byte totals and a bar width into the
 * segments drawn. It checks each segment's kind, its width, and its x position, which follows from
 * the widths and the fixed spacing between segments. A second test sums items whose sizes sit at
 * the ends of the 64-bit range, and checks that the totals saturate instead of wrapping.
 */
#include "App/window/ItemTotals.h"
#include "App/window/StorageBar.h"

#include <QTest>

#include <limits>

using namespace sorvane;

// Registers the totals type so QTest can carry it in a data column.
Q_DECLARE_METATYPE(ItemTotals::KindTotals)

namespace {

constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();

// Builds an item with only its kind and byte size set, which is all the totals read here.
StorageItem item(StorageKind kind, std::int64_t bytes) {
    StorageItem made;
    made.kind = kind;
    made.measurement.bytes = bytes;
    return made;
}

} // namespace

class StorageBarTests : public QObject {
    Q_OBJECT

  private slots:
    // Totals in kind order: dependencies, builds, caches, simulators, workspaces, review.
    void layout_data() {
        QTest::addColumn<ItemTotals::KindTotals>("totals");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QList<double>>("widths");
        // The rows' widths imply 3 px between segments: 606 minus two gaps leaves 600 for totals
        // of 100+300+200.
        QTest::newRow("one kind fills the bar")
            << ItemTotals::KindTotals{0, 7, 0, 0, 0, 0} << 300.0 << QList<int>{1} << QList<double>{300};
        QTest::newRow("three kinds share W - 6") << ItemTotals::KindTotals{100, 0, 300, 0, 0, 200} << 606.0
                                                 << QList<int>{0, 2, 5} << QList<double>{100, 300, 200};
        QTest::newRow("nothing: only the track")
            << ItemTotals::KindTotals{} << 300.0 << QList<int>{} << QList<double>{};
        // A saved scan may hold negative sizes: they take no share and no gap.
        QTest::newRow("negative total") << ItemTotals::KindTotals{-500, 100, 0, 0, 0, 300} << 403.0
                                        << QList<int>{1, 5} << QList<double>{100, 300};
        QTest::newRow("only negative")
            << ItemTotals::KindTotals{-1, 0, 0, 0, 0, 0} << 300.0 << QList<int>{} << QList<double>{};
        // Two saturated totals still split the width evenly: (203 − 3) / 2 gives 100 each.
        QTest::newRow("saturated totals") << ItemTotals::KindTotals{most, most, 0, 0, 0, 0} << 203.0
                                          << QList<int>{0, 1} << QList<double>{100, 100};
        // Three segments need 6 px of gaps in a 4 px bar, so each segment gets no width but keeps
        // its place.
        QTest::newRow("narrower than the gaps") << ItemTotals::KindTotals{1, 1, 1, 0, 0, 0} << 4.0
                                                << QList<int>{0, 1, 2} << QList<double>{0, 0, 0};
    }

    void layout() {
        QFETCH(ItemTotals::KindTotals, totals);
        QFETCH(double, width);
        QFETCH(QList<int>, kinds);
        QFETCH(QList<double>, widths);
        const auto segments = StorageBar::layout(totals, width);
        // Kinds with a zero or negative total make no segment, so the counts must match exactly.
        QCOMPARE(segments.size(), std::size_t(kinds.size()));
        double x = 0;
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            const auto& segment = segments[static_cast<std::size_t>(i)];
            QCOMPARE(static_cast<int>(segment.kind), kinds[i]);
            QCOMPARE(segment.width, widths[i]);
            QCOMPARE(segment.x, x);
            // Each segment starts one gap past the previous one's end; for widths 100, 300, 200
            // that gives x = 0, 103, 406.
            x += segment.width + StorageBar::spacing;
        }
    }

    // The header, the sidebar and the selection bar add sizes without wrapping.
    void sumsHoldAtTheEndsOfTheRange() {
        const std::vector<StorageItem> items{item(StorageKind::builds, most), item(StorageKind::builds, 1),
                                             item(StorageKind::caches, least), item(StorageKind::caches, -1),
                                             item(StorageKind::review, 5)};
        // Both views refer to the same items vector, so it must outlive them.
        const ItemTotals::Items refs(items.begin(), items.end());
        const ItemTotals::Items large(items.begin(), items.begin() + 2);
        // The sum most + 1 stops at the maximum instead of wrapping negative.
        QCOMPARE(ItemTotals::bytes(large), most);
        QCOMPARE(ItemTotals::byKind(refs), (ItemTotals::KindTotals{0, most, least, 0, 0, 5}));
        // Counts tally items whatever their size, so the extreme values still count once each.
        QCOMPARE(ItemTotals::counts(refs), (std::array<std::int64_t, 6>{0, 2, 2, 0, 0, 1}));
    }
};

// Needs no application object, since layout and totals use no widgets.
QTEST_APPLESS_MAIN(StorageBarTests)
#include "StorageBarTests.moc"
