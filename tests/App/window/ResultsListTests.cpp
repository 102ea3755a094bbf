// The results list, its states and the controls row over a real StorageModel
// whose scanner is a fake the test feeds.
#include "App/state/FileReveal.h"
#include "App/state/StorageItemList.h"
#include "App/state/StorageModel.h"
#include "App/theme/DisplaySettings.h"
#include "App/theme/TextStyle.h"
#include "App/window/ContentView.h"
#include "App/window/ControlsRow.h"
#include "App/window/ResultsArea.h"
#include "App/window/ResultsDelegate.h"
#include "App/window/ResultsListModel.h"
#include "App/window/ResultsView.h"
#include "App/window/SorvaneApp.h"
#include "Core/base/Formatting.h"
#include "support/AppTestSupport.h"
#include "support/ModelHarness.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <limits>
#include <map>

using namespace sorvane;
using namespace std::chrono;
using test::find;
using test::ModelHarness;

namespace {

// Collects each path a menu asks to reveal instead of opening a file manager, and ignores the
// Failed callback, so tests can compare paths directly.
class RecordingReveal final : public FileReveal {
  public:
    std::vector<std::string> paths;
    void reveal(const std::string& path, Failed) override { paths.push_back(path); }
};

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// 2026-01-05 12:00 UTC.
const Date january5{seconds(1'767'614'400)};

// The window's results column: the controls row above the results area.
struct Window {
    // Held by reference; the results model's clock lambda also calls into it, so the harness must
    // outlive the Window.
    ModelHarness& harness;
    std::unique_ptr<StorageModel> model;
    RecordingReveal reveal;
    // Declared after model and before widget. Members are destroyed in reverse order, so the
    // controls and area, children of widget, go before the models they were built on.
    std::unique_ptr<ResultsListModel> results;
    QWidget widget;
    ControlsRow* controls;
    ResultsArea* area;

    // Builds the model first, then the list model over it with the harness clock, then the column.
    // Initialisation follows declaration order, which makes *model valid when results is built.
    explicit Window(ModelHarness& h)
        : harness(h), model(h.makeModel()),
          results(std::make_unique<ResultsListModel>(*model, [&h] { return h.now(); })) {
        auto* column = new QVBoxLayout(&widget);
        controls = new ControlsRow(*results, &widget);
        area = new ResultsArea(*results, reveal, &widget);
        column->addWidget(controls);
        // The stretch factor of 1 gives the results area all the height the controls row does not
        // take.
        column->addWidget(area, 1);
        widget.resize(900, 560);
    }

    ResultsView* view() const { return area->view(); }

    // Looks a row up by identifier, such as "select-<url>" or "workspace-group-<name>". Returns -1
    // when no row has it, as the keep test expects.
    int row(const std::string& identifier) const { return results->rowOf(qt(identifier)); }
    QString text(const std::string& identifier, int role) const {
        return results->index(row(identifier)).data(role).toString();
    }

    // Clicks a row's control after scrolling it into sight.
    void click(const std::string& identifier, ResultsView::Control control) {
        // QVERIFY2 prints the identifier when the row is missing, before any index is built from
        // -1.
        const int at = row(identifier);
        QVERIFY2(at >= 0, identifier.c_str());
        // Scrolls first because the control's rect is taken in viewport coordinates; a row out of
        // sight would give an empty rect and the check below would fail.
        view()->scrollTo(results->index(at));
        const QRect target = view()->controlRect(at, control);
        QVERIFY(!target.isEmpty());
        // Clicks the centre of the control's rect on the viewport, where the view handles mouse
        // events.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, target.center());
    }

    // The row menu, opened as a right click opens it.
    QMenu* menu(const std::string& identifier) {
        const int at = row(identifier);
        view()->scrollTo(results->index(at));
        const QPoint point = view()->visualRect(results->index(at)).center();
        // Delivers the same event a right click produces, at the row's centre, with its global
        // position mapped from the viewport.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, view()->viewport()->mapToGlobal(point));
        QApplication::sendEvent(view()->viewport(), &event);
        // Null when the view opened no menu; the busy test relies on that.
        return view()->openMenu();
    }

    void scan() {
        model->scan();
        // scan only starts the scan, so the wait for busy to clear is what makes the results
        // readable afterwards.
        QVERIFY(QTest::qWaitFor([&] { return !model->busy(); }));
    }
};

// Counts the rows another delegate paints.
class PaintCounter final : public QAbstractItemDelegate {
  public:
    // Forwards painting and size hints to the wrapped delegate, so layout does not change. painted
    // is mutable because paint is const.
    PaintCounter(QAbstractItemDelegate* inner, QObject* parent)
        : QAbstractItemDelegate(parent), inner_(inner) {}
    mutable int painted = 0;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++painted;
        inner_->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return inner_->sizeHint(option, index);
    }

  private:
    QAbstractItemDelegate* inner_;
};

// Where a painter puts its text, and nothing else: each line's text, top and
// bottom, whatever font or colour it takes.
class DrawnText final : public QImage {
  public:
    struct Line {
        QString text;
        qreal top = 0, bottom = 0;
    };

    // A QPainter on this image uses engine_ rather than rasterising, so only text runs are
    // recorded and no pixels are set.
    explicit DrawnText(QSize size) : QImage(size, QImage::Format_ARGB32_Premultiplied) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

    // The lines whose runs start within [left, right), top to bottom.
    std::vector<Line> lines(qreal left, qreal right) const {
        // Groups runs by baseline, then by x. Both maps sort ascending, so lines come out top to
        // bottom and each line's runs join left to right.
        std::map<qreal, std::map<qreal, Run>> byBaseline;
        for (const Run& run : engine_.runs)
            if (run.x >= left && run.x < right) byBaseline[run.baseline][run.x] = run;
        std::vector<Line> lines;
        for (const auto& [baseline, runs] : byBaseline) {
            // top and bottom start at the baseline and widen to the tallest ascent and deepest
            // descent among the line's runs.
            Line line{{}, baseline, baseline};
            for (const auto& [x, run] : runs) {
                line.text += run.text;
                line.top = std::min(line.top, run.baseline - run.ascent);
                line.bottom = std::max(line.bottom, run.baseline + run.descent);
            }
            lines.push_back(line);
        }
        return lines;
    }

  private:
    struct Run {
        QString text;
        qreal x = 0, baseline = 0, ascent = 0, descent = 0;
    };
    // Every drawing call except text is a no-op; drawTextItem records the run's text, position and
    // font metrics.
    class Engine final : public QPaintEngine {
      public:
        Engine() : QPaintEngine(AllFeatures) {}
        std::vector<Run> runs;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            // Maps the point through the painter's transform, so a run's x and baseline stay in
            // row coordinates even when the delegate translates the painter.
            const QPointF at = painter()->transform().map(p);
            runs.push_back({item.text(), at.x(), at.y(), item.ascent(), item.descent()});
        }
        // A User type keeps Qt from treating this engine as one of its built-in back ends.
        Type type() const override { return User; }
    };
    // Mutable because paintEngine() is const yet must hand out a writable engine.
    mutable Engine engine_;
};

// The text lines a row of the list draws.
std::vector<DrawnText::Line> drawnLines(const ResultsView& view, const QModelIndex& at) {
    auto* delegate = qobject_cast<ResultsDelegate*>(view.itemDelegate());
    // Returns no lines if the view uses a delegate other than ResultsDelegate.
    if (!delegate) return {};
    QStyleOptionViewItem option;
    option.palette = view.palette();
    // A fixed width of 860 with the delegate's own height for this row; the rect sits at the
    // origin so positions read as offsets within the row.
    option.rect = QRect(QPoint(0, 0), QSize(860, delegate->sizeHint(option, at).height()));
    DrawnText drawn(option.rect.size());
    {
        QPainter painter(&drawn);
        delegate->paint(&painter, option, at);
    }
    // A header row draws its one text across the full width. An item row keeps only the text
    // column, from parts.text up to the trailing column.
    if (at.data(ResultsListModel::HeaderRole).toBool()) return drawn.lines(0, option.rect.width());
    const auto parts = delegate->layout(option.rect, at);
    return drawn.lines(parts.text.left(), parts.trailing.left());
}

// The pixels a row of the list draws, on the list's paper.
QImage drawnRow(const ResultsView& view, const QModelIndex& at) {
    // Unlike drawnLines this paints real pixels. The image is first filled with the Base colour,
    // so ink can be told from the paper.
    auto* delegate = qobject_cast<ResultsDelegate*>(view.itemDelegate());
    if (!delegate) return {};
    QStyleOptionViewItem option;
    option.palette = view.palette();
    option.rect = QRect(QPoint(0, 0), QSize(860, delegate->sizeHint(option, at).height()));
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(view.palette().color(QPalette::Base));
    QPainter painter(&image);
    delegate->paint(&painter, option, at);
    return image;
}

StorageItem dated(StorageItem item, std::optional<Date> modified) {
    item.measurement.modified = modified;
    return item;
}

StorageItem workFolder(const ModelHarness& harness, std::string_view name, std::int64_t bytes,
                       std::optional<std::string> group) {
    auto item = harness.item(name, bytes);
    item.kind = StorageKind::workspaces;
    item.workspaceGroup = std::move(group);
    return item;
}

// Lists the rows as the model exposes them, headers prefixed with "# " and items shown by title,
// so a section layout can be compared as plain strings.
QStringList listed(const ResultsListModel& results) {
    QStringList rows;
    for (int row = 0; row < results.rowCount(); ++row) {
        const auto at = results.index(row);
        rows << (at.data(ResultsListModel::HeaderRole).toBool()
                     ? QStringLiteral("# ") + at.data().toString()
                     : at.data(ResultsListModel::TitleRole).toString());
    }
    return rows;
}

// The rows the plain functions give for the same items and filters.
QStringList expectedRows(const StorageModel& model, const ResultFilters& filters, Date now) {
    const auto filtered = ResultsFilter::filtered(model.visibleItems(), filters, now);
    QStringList rows;
    for (const StorageItem& item : filtered)
        if (item.kind != StorageKind::workspaces) rows << qt(item.title);
    for (const auto& group : ResultsFilter::workspaceGroups(filtered)) {
        QStringList members;
        std::int64_t bytes = 0;
        for (const StorageItem& item : filtered)
            if (item.kind == StorageKind::workspaces && ResultsFilter::sectionName(item) == group) {
                members << qt(item.title);
                bytes += item.measurement.bytes;
            }
        // Example: a section with two members of 100 and 5 bytes reads "# Zeta · 2 folders · 105
        // bytes estimated"; one member takes "folder".
        rows << QStringLiteral("# %1 · %2 %3 · %4 estimated")
                    .arg(qt(group))
                    .arg(members.size())
                    .arg(members.size() == 1 ? "folder" : "folders")
                    .arg(qt(Formatting::byteCount(bytes)));
        rows << members;
    }
    return rows;
}

} // namespace

class ResultsListTests : public QObject {
    Q_OBJECT

  private slots:
    // Each row writes a preferences file and names the empty-state caption and start button it
    // should produce. With scope "mac" the roots are ignored. With "folders" each root is shown by
    // its last name, a bidi control in a name shows as U+FFFD, and no roots give the fallback
    // text.
    void emptyStateCaption_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("button");
        QTest::newRow("this computer, whatever the folders")
            << R"({"roots":["/srv/dev"],"kept":[],"scope":"mac"})"
            << "Ready to scan accessible local storage on this computer."
            << "Scan this computer";
        QTest::newRow("folders") << R"({"roots":["/srv/dev","/home/me/src"],"kept":[],"scope":"folders"})"
                                 << "Suggested project locations: dev, src"
                                 << "Scan folders";
        QTest::newRow("a folder name with a bidi control")
            << R"({"roots":["/srv/rtl-\u202Edcba","/srv/src"],"kept":[],"scope":"folders"})"
            << "Suggested project locations: rtl-\uFFFDdcba, src"
            << "Scan folders";
        QTest::newRow("no folders")
            << R"({"roots":[],"kept":[],"scope":"folders"})"
            << "Known caches and Xcode locations are ready to scan. Add a custom project location anytime."
            << "Scan folders";
    }

    void emptyStateCaption() {
        QFETCH(QString, settings);
        QFETCH(QString, caption);
        QFETCH(QString, button);
        ModelHarness harness;
        // Written before Window is built, since the model is made in Window's constructor and
        // reads its preferences then.
        harness.dir.writeFile("data/Sorvane/preferences.json", settings.toStdString());
        Window window(harness);
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        // Before any scan the area shows the empty state, not an empty list.
        QCOMPARE(window.area->shown(), ResultsArea::Shown::empty);
        QLabel* shownCaption = nullptr;
        FIND(shownCaption, &window.widget, "suggested-locations");
        QCOMPARE(shownCaption->text(), caption);
        QPushButton* start = nullptr;
        FIND(start, &window.widget, "start-scan");
        QCOMPARE(start->text(), button);

        harness.scanner->setResult(ModelHarness::result({harness.item("a/build")}));
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !window.model->busy(); }));
        // One click leads to exactly one scanner call, and the finished scan switches the area to
        // the list.
        QCOMPARE(harness.scanner->calls().size(), std::size_t(1));
        QCOMPARE(window.area->shown(), ResultsArea::Shown::list);
    }

    // Arrivals are insertions at their sorted place; the list shows while busy
    // even before anything arrived, and matches the plain functions throughout.
    void arrivalsTakeTheirSortedPlace() {
        ModelHarness harness;
        // The scanner blocks once started, so the test can feed arrivals while the model stays
        // busy.
        harness.scanner->hold();
        Window window(harness);
        window.widget.show();
        QSignalSpy resets(window.results.get(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(window.results.get(), &QAbstractItemModel::rowsInserted);

        window.model->scan();
        QVERIFY(harness.scanner->waitUntilHeld());
        QProgressBar* progress = nullptr;
        FIND(progress, &window.widget, "progress");
        QVERIFY(progress->isVisible());
        // The list shows as soon as the scan starts, with the progress bar, even with no rows yet.
        QCOMPARE(window.area->shown(), ResultsArea::Shown::list);

        window.results->setOrder("name");
        // Clears the spy after setOrder, so only resets caused by arrivals are counted; there must
        // be none.
        resets.clear();
        const std::vector<StorageItem> arrivals{
            harness.item("app v10", 300),
            workFolder(harness, "agent one", 100, "Zeta"),
            harness.item("app v2", 300),
            workFolder(harness, "agent two", 50, std::nullopt),
            workFolder(harness, "agent three", 25, "alpha"),
            harness.item("App v2", 900),
            workFolder(harness, "agent four", 5, "Zeta"),
        };
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            harness.scanner->discover(arrivals[i]);
            // Polls after every second arrival to deliver them in batches of two, with the last
            // batch left for the poll after the loop.
            if (i % 2 == 1) harness.poll();
        }
        harness.poll();
        QCOMPARE(resets.count(), 0);
        QVERIFY(inserts.count() >= int(arrivals.size()));
        // Name order ignores case and compares digits by value: "app v2" and "App v2" stay in
        // arrival order, ahead of "app v10". Sections follow, in workspaceGroups order. Zeta sums
        // 5 + 100 = 105 bytes and lists "agent four" before "agent one" by name.
        const QStringList byName{"app v2",
                                 "App v2",
                                 "app v10",
                                 "# Other developer folders · 1 folder · 50 bytes estimated",
                                 "agent two",
                                 "# Zeta · 2 folders · 105 bytes estimated",
                                 "agent four",
                                 "agent one",
                                 "# alpha · 1 folder · 25 bytes estimated",
                                 "agent three"};
        QCOMPARE(listed(*window.results), byName);

        // Each order change must still agree with the rows rebuilt from the plain functions.
        for (const auto* order : {"size", "age", "name"}) {
            window.results->setOrder(order);
            QCOMPARE(listed(*window.results),
                     expectedRows(*window.model, window.results->filters(), harness.now()));
        }
        // A new arrival under a typed filter goes where the filter puts it.
        window.controls->search()->setText("APP");
        harness.scanner->discover(harness.item("zapp", 5));
        harness.scanner->discover(harness.item("other", 5));
        harness.poll();
        // "zapp" matches "APP" and sorts by name after "app v10"; "other" does not match and is
        // never shown.
        QCOMPARE(listed(*window.results), (QStringList{"app v2", "App v2", "app v10", "zapp"}));
        QCOMPARE(listed(*window.results),
                 expectedRows(*window.model, window.results->filters(), harness.now()));

        // The result replaces the list; a renamed item is placed by its new name.
        auto result = arrivals;
        result[2].title = "zz app v2";
        harness.scanner->setResult(ModelHarness::result(result));
        harness.scanner->release();
        QVERIFY(QTest::qWaitFor([&] { return !window.model->busy(); }));
        // The "APP" filter still applies to the final result. It replaces every arrival, so "zapp"
        // is gone, and the renamed item now sorts last as "zz app v2".
        QCOMPARE(listed(*window.results), (QStringList{"App v2", "app v10", "zz app v2"}));
    }

    // Builds one item for each caption case, and a review item and a grouped work folder for the
    // safety texts and section header. The scan returns all six.
    void rowTextsAndIdentifiers() {
        ModelHarness harness;
        auto changed = dated(harness.item("web/node_modules", 1'500'000), january5);
        auto undated = dated(harness.item("api/build", 2'000), std::nullopt);
        auto partial = harness.item("ios/DerivedData", 3'000);
        partial.measurement.complete = false;
        auto saved = harness.item("old/build", 4'000);
        saved.protection = "Saved result · scan to verify";
        auto review = harness.item("Movies/raw", 5'000);
        review.kind = StorageKind::review;
        const auto folder = workFolder(harness, "agent", 6'000, "Claude");
        harness.scanner->setResult(ModelHarness::result({changed, undated, partial, saved, review, folder}));
        Window window(harness);
        window.scan();

        const auto caption = [&](const StorageItem& item) {
            return window.text("select-" + item.url, ResultsListModel::CaptionRole);
        };
        // A dated item's caption names the day it changed. An undated one says so. A partial
        // estimate points to the scan notes, and a protection text replaces the caption.
        QCOMPARE(caption(changed), "Changed Jan 5, 2026");
        QCOMPARE(caption(undated), "Change date unknown");
        QCOMPARE(caption(partial), "Partial estimate · see scan notes");
        QCOMPARE(caption(saved), "Saved result · scan to verify");
        // 1,500,000 bytes shows as "1.5 MB", and the path under home starts with "~/".
        QCOMPARE(window.text("select-" + changed.url, ResultsListModel::SizeTextRole), "1.5 MB");
        QCOMPARE(window.text("select-" + changed.url, ResultsListModel::ShortPathRole), "~/web/node_modules");
        QCOMPARE(window.text("select-" + changed.url, ResultsListModel::ToggleLabelRole),
                 "Select web/node_modules");
        QCOMPARE(window.text("select-" + changed.url, ResultsListModel::DetailsLabelRole),
                 "Details for web/node_modules");
        QCOMPARE(window.text("safety-status-" + changed.url, ResultsListModel::SafetyTextRole),
                 "Safety not checked");
        QCOMPARE(window.text("safety-status-" + review.url, ResultsListModel::SafetyTextRole),
                 "Manual review only");
        // "select-" and "safety-status-" identifiers of one item resolve to the same row.
        QCOMPARE(window.row("select-" + review.url), window.row("safety-status-" + review.url));
        const int header = window.row("workspace-group-Claude");
        QVERIFY(header >= 0);
        QCOMPARE(window.results->index(header).data().toString(), "Claude · 1 folder · 6 KB estimated");
        // 6,000 bytes shows as "6 KB" in the header, and the section's only member is the row
        // right after it.
        QCOMPARE(window.row("select-" + folder.url), header + 1);
    }

    // A name holding a line break or another control character keeps each text
    // of its row on one line, the character drawn as a visible mark; screen
    // readers get the same texts. A bidi control would show the letters after
    // it in another order: a path that is not the item's.
    void controlCharactersInANameStayOnOneLine_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("mark");
        QTest::newRow("line feed") << "\n"
                                   << "\u23CE";
        QTest::newRow("carriage return") << "\r"
                                         << "\u23CE";
        QTest::newRow("tab") << "\t"
                             << "\u21E5";
        QTest::newRow("line separator") << "\u2028"
                                        << "\u23CE";
        QTest::newRow("string terminator (C1)") << "\u009C"
                                                << "\uFFFD";
        QTest::newRow("right-to-left override") << "\u202E"
                                                << "\uFFFD";
        QTest::newRow("right-to-left isolate") << "\u2067"
                                               << "\uFFFD";
        // Characters that draw nothing would make two names look the same.
        QTest::newRow("zero-width space") << "\u200B"
                                          << "\uFFFD";
        QTest::newRow("word joiner") << "\u2060"
                                     << "\uFFFD";
        QTest::newRow("soft hyphen") << "\u00AD"
                                     << "\uFFFD";
        QTest::newRow("byte order mark") << QString(QChar(0xFEFF)) // fromUtf8 drops a leading one
                                         << "\uFFFD";
        QTest::newRow("joiner between Latin letters") << "\u200D"
                                                      << "\uFFFD";
        QTest::newRow("tag") << "\U000E0041"
                             << "\uFFFD";
        QTest::newRow("Hangul filler") << "\u3164"
                                       << "\uFFFD";
    }

    void controlCharactersInANameStayOnOneLine() {
        QFETCH(QString, control);
        QFETCH(QString, mark);
        ModelHarness harness;
        // Puts the character inside the title, the path and the group name, so every text of the
        // row and its header is tested.
        const std::string name = "a" + control.toStdString() + "b";
        auto item = workFolder(harness, name + "/node_modules", 4'000, "group" + control.toStdString() + "x");
        item.title = name + " / node_modules";
        harness.scanner->setResult(ModelHarness::result({item}));
        Window window(harness);
        window.scan();

        const int row = window.row("select-" + item.url);
        // Greater than 0 because the section header takes the row above; the header index below is
        // row - 1.
        QVERIFY(row > 0);
        const auto at = window.results->index(row);
        const auto header = window.results->index(row - 1);
        const QString title = "a" + mark + "b / node_modules";
        const QString shortPath = "~/a" + mark + "b/node_modules";
        const QString headerText = "group" + mark + "x · 1 folder · 4 KB estimated";
        QCOMPARE(at.data(ResultsListModel::TitleRole).toString(), title);
        QCOMPARE(at.data(ResultsListModel::ShortPathRole).toString(), shortPath);
        QCOMPARE(header.data().toString(), headerText);
        QCOMPARE(at.data(ResultsListModel::ToggleLabelRole).toString(), "Select " + title);
        QCOMPARE(at.data(ResultsListModel::DetailsLabelRole).toString(), "Details for " + title);
        // The accessible text joins title, size and safety text, with the same marks as the drawn
        // title.
        QCOMPARE(at.data(Qt::AccessibleTextRole).toString(), title + ", 4 KB, Manual review only");
        QVERIFY(at.data(Qt::AccessibleDescriptionRole).toString().startsWith(shortPath + ", "));
        QCOMPARE(header.data(Qt::AccessibleTextRole).toString(), headerText);

        // Drawn: title, safety line and short path, one line each, none over the next.
        const auto lines = drawnLines(*window.view(), at);
        QStringList texts;
        for (const auto& line : lines)
            texts << line.text;
        QCOMPARE(texts, (QStringList{title, "Manual review only", shortPath}));
        for (std::size_t i = 1; i < lines.size(); ++i)
            QVERIFY2(lines[i - 1].bottom <= lines[i].top, qPrintable(lines[i - 1].text));
        const auto headerLines = drawnLines(*window.view(), header);
        QCOMPARE(headerLines.size(), std::size_t(1));
        QCOMPARE(headerLines.front().text, headerText);
    }

    // Right-to-left names keep their path's order in a row: the first lies left
    // of the second, each read right to left inside; so do the names of a
    // title. A slash between them would otherwise take their direction and
    // swap them. Screen readers get each text in its letters' order.
    void rightToLeftNamesKeepTheirOrder() {
        ModelHarness harness;
        // Two right-to-left words, each used once as folder names in a path and once as the two
        // halves of a title.
        const std::string first = "\u05E2\u05D1\u05E8\u05D9\u05EA", second = "\u0639\u0631\u0628\u064A";
        auto inPath = harness.item("code/" + first + "/" + second + "/node_modules", 4'000);
        inPath.title = "node_modules";
        auto inTitle = harness.item("code/app/build", 4'000);
        inTitle.title = first + " / " + second;
        harness.scanner->setResult(ModelHarness::result({inPath, inTitle}));
        Window window(harness);
        window.scan();

        const auto path = window.results->index(window.row("select-" + inPath.url));
        QVERIFY(path.data(Qt::AccessibleDescriptionRole)
                    .toString()
                    .startsWith(qt("~/code/" + first + "/" + second + "/node_modules, ")));
        const auto title = window.results->index(window.row("select-" + inTitle.url));
        QVERIFY(title.data(Qt::AccessibleTextRole).toString().startsWith(qt(first + " / " + second + ", ")));

        // Ink is searched with the font each text is drawn in: the caption font for the short
        // path, the medium body font for the title.
        const std::pair<QModelIndex, QFont> drawn[] = {{path, textFont(TextStyle::caption)},
                                                       {title, textFont(TextStyle::body, QFont::Medium)}};
        for (const auto& [at, font] : drawn) {
            const QImage row = drawnRow(*window.view(), at);
            // inkLeft gives the leftmost x where a word's ink appears in the row. The first word
            // must lie left of the second in both texts.
            const auto left = test::inkLeft(row, qt(first), font);
            const auto right = test::inkLeft(row, qt(second), font);
            QVERIFY(left && right);
            QVERIFY2(*left < *right, qPrintable(QStringLiteral("%1 %2").arg(*left).arg(*right)));
        }
    }

    // A path too long for its row is cut in the middle, often inside two names:
    // each end keeps its direction and the ends their order, "~/" and the
    // right-to-left name's start left of the ellipsis, the left-to-right name's
    // end right of it.
    void aCutPathKeepsItsOrder() {
        ModelHarness harness;
        QString hebrew;
        // Ninety right-to-left letters cycling through 27 consecutive code points, long enough
        // that the path must be cut.
        for (int i = 0; i < 90; ++i)
            hebrew += QChar(0x05D0 + i % 27);
        const QString latin = QStringLiteral("node_modules_of_a_workspace_with_a_rather_long_name_indeed_z");
        auto item = harness.item(hebrew.toStdString() + "/" + latin.toStdString(), 4'000);
        item.title = "x";
        harness.scanner->setResult(ModelHarness::result({item}));
        Window window(harness);
        window.scan();

        const auto lines =
            drawnLines(*window.view(), window.results->index(window.row("select-" + item.url)));
        // Title, safety line and path are drawn as three lines; the path is the last.
        QCOMPARE(lines.size(), std::size_t(3));
        // The runs in their order from left to right, without the invisible isolates.
        QString path = lines.back().text;
        // Removes the isolate marks and the left-to-right mark, which draw nothing but come
        // through as text runs.
        path.remove(QChar(0x2068)).remove(QChar(0x2069)).remove(QChar(0x200E));
        QVERIFY2(path.contains(QChar(0x2026)), qPrintable(path));
        // The left end keeps "~/" and the first three right-to-left letters; the right end keeps
        // the Latin name's last eight characters.
        QVERIFY2(path.startsWith(QStringLiteral("~/") + hebrew.left(3)), qPrintable(path));
        QVERIFY2(path.endsWith(latin.right(8)), qPrintable(path));
    }

    // A row's short path puts "~" for the home folder wherever it stands: the
    // home itself reads "~", unlike in the sheets.
    void shortPathReplacesEveryHome() {
        ModelHarness harness;
        auto home = harness.item("home");
        // An item whose url is the home folder itself shows just "~".
        home.url = harness.home;
        const auto nested = harness.item("mirror" + harness.home + "/build");
        harness.scanner->setResult(ModelHarness::result({home, nested}));
        Window window(harness);
        window.scan();

        QCOMPARE(window.text("select-" + home.url, ResultsListModel::ShortPathRole), "~");
        // Every occurrence of the home path becomes "~", including one nested deeper: "mirror" +
        // home + "/build" reads "~/mirror~/build".
        QCOMPARE(window.text("select-" + nested.url, ResultsListModel::ShortPathRole), "~/mirror~/build");
    }

    // At the window's narrowest, the captions that say why an item is only for
    // review are drawn whole; long titles and paths give way instead.
    void captionsAreWholeAtTheNarrowestWindow() {
        test::WindowFixture window;
        auto review = window.harness.item("Movies/raw footage of the whole summer", 24'700'000'000);
        review.kind = StorageKind::review;
        review.title = "raw footage of the whole summer, every card and every camera";
        review.protection = "Review only · personal data may be present";
        auto folder = workFolder(window.harness, ".claude/worktrees/fix-login-flow-for-every-provider",
                                 1'240'000'000, "Claude worktrees");
        folder.protection = "Review only · workspace source and local history";
        auto saved = window.harness.item("src/shop/.next", 2'150'000'000);
        saved.protection = "Saved result · scan to verify";
        QVERIFY(window.scan(ModelHarness::result({review, folder, saved})));
        // Shrinks the whole window to its minimum size; the list then gets what the rest of the
        // window leaves.
        window.view->resize(SorvaneApp::minimumWidth, SorvaneApp::minimumHeight);
        auto* list = find<ResultsView>(window.view.get(), QStringLiteral("results"));
        QVERIFY(list);
        // Waits for layout to settle, until the viewport is at least 200 pixels narrower than the
        // window's minimum width.
        QTRY_VERIFY(list->isVisible() && list->viewport()->width() < SorvaneApp::minimumWidth - 200);
        auto* delegate = qobject_cast<ResultsDelegate*>(list->itemDelegate());
        QVERIFY(delegate);

        const QFontMetrics caption(textFont(TextStyle::caption));
        const QFontMetrics title(textFont(TextStyle::body, QFont::Medium));
        for (const auto* item : {&review, &folder, &saved}) {
            const auto at = list->results().index(list->results().rowOf(qt("select-" + item->url)));
            QVERIFY2(at.isValid(), item->url.c_str());
            const auto parts = delegate->layout(list->visualRect(at), at);
            const QString text = at.data(ResultsListModel::CaptionRole).toString();
            QCOMPARE(text, qt(*item->protection));
            // The trailing column is wide enough for the whole protection caption in the caption
            // font, and the text column ends before it begins.
            QVERIFY2(parts.trailing.width() >= caption.horizontalAdvance(text), qPrintable(text));
            QVERIFY(parts.text.right() < parts.trailing.left());
        }
        const auto reviewRow = list->results().index(list->results().rowOf(qt("select-" + review.url)));
        // The review title is wider than its column, so the title gives way to the caption rather
        // than the other way round.
        QVERIFY(delegate->layout(list->visualRect(reviewRow), reviewRow).text.width() <
                title.horizontalAdvance(qt(review.title)));
    }

    // Two sparse giants in one section: the header's sum holds at the largest count.
    void groupSumsHoldAtTheTop() {
        ModelHarness harness;
        // Two items of the largest int64 size in one section. The expected header shows
        // byteCount(largest), so the section sum stays at that value rather than wrapping.
        constexpr auto largest = std::numeric_limits<std::int64_t>::max();
        harness.scanner->setResult(ModelHarness::result(
            {workFolder(harness, "one", largest, "Huge"), workFolder(harness, "two", largest, "Huge")}));
        Window window(harness);
        window.scan();
        QCOMPARE(window.results->index(window.row("workspace-group-Huge")).data().toString(),
                 qt("Huge · 2 folders · " + Formatting::byteCount(largest) + " estimated"));
        // After keeping one, the header counts one folder and the same size.
        window.model->keep(window.model->items().at(0));
        QCOMPARE(window.results->index(window.row("workspace-group-Huge")).data().toString(),
                 qt("Huge · 1 folder · " + Formatting::byteCount(largest) + " estimated"));
    }

    // A re-checked item changes in place: new texts, and its place by the new size.
    void aReplacedItemTakesItsNewPlace() {
        ModelHarness harness;
        const auto a = harness.item("a/build", 300);
        const auto b = harness.item("b/build", 200);
        harness.scanner->setResult(ModelHarness::result({a, b}));
        Window window(harness);
        window.scan();
        QCOMPARE(listed(*window.results), (QStringList{"a/build", "b/build"}));

        auto checked = b;
        checked.measurement.bytes = 900;
        checked.safety = SafetyAssessment{CleanupVerdict::blocked, {}, {}};
        // Replaces index 1 in the item list in place. At 900 bytes the item now sorts before the
        // 300-byte one, and the blocked verdict changes its safety text.
        window.model->itemList()->replace(1, checked);
        QCOMPARE(listed(*window.results), (QStringList{"b/build", "a/build"}));
        QCOMPARE(window.text("safety-status-" + b.url, ResultsListModel::SafetyTextRole),
                 "Keep until checks are resolved");
        QCOMPARE(window.text("select-" + b.url, ResultsListModel::SizeTextRole), "900 bytes");
    }

    void togglesWriteTheSelection() {
        ModelHarness harness;
        const auto a = harness.item("a/build", 100);
        auto review = harness.item("b/review", 200);
        review.kind = StorageKind::review;
        harness.scanner->setResult(ModelHarness::result({a, review}));
        Window window(harness);
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        window.scan();

        window.click("select-" + a.url, ResultsView::Control::toggle);
        QCOMPARE(window.model->selected(), PathSet{a.url});
        // A review item has no selectable toggle; clicking it leaves the selection unchanged.
        window.click("select-" + review.url, ResultsView::Control::toggle); // not selectable
        QCOMPARE(window.model->selected(), PathSet{a.url});
        window.click("select-" + a.url, ResultsView::Control::toggle);
        QVERIFY(window.model->selected().empty());

        // The keyboard does the same on the current row.
        window.view()->setCurrentIndex(window.results->index(window.row("select-" + a.url)));
        // Space on the current row toggles it, as a click on its toggle does.
        QTest::keyClick(window.view(), Qt::Key_Space);
        QCOMPARE(window.model->selected(), PathSet{a.url});
    }

    void selectVisibleAddsOnlyFilteredSelectableItems() {
        ModelHarness harness;
        const auto web = harness.item("web/build", 100);
        const auto api = harness.item("api/build", 200);
        auto partial = harness.item("web/partial", 300);
        partial.measurement.complete = false;
        harness.scanner->setResult(ModelHarness::result({web, api, partial}));
        Window window(harness);
        QPushButton* selectVisible = nullptr;
        FIND(selectVisible, &window.widget, "select-visible");
        // Disabled before a scan, when nothing is listed.
        QVERIFY(!selectVisible->isEnabled());
        window.scan();
        QVERIFY(selectVisible->isEnabled());

        window.model->setSelected({"/elsewhere"});
        window.controls->search()->setText("WEB");
        QTest::mouseClick(selectVisible, Qt::LeftButton);
        // Adds the filtered, selectable items and keeps what was already selected. "WEB" also
        // matches web/partial, but a partial estimate is not selectable and is left out.
        QCOMPARE(window.model->selected(), (PathSet{"/elsewhere", web.url}));
        QSignalSpy changes(window.model.get(), &StorageModel::selectedChanged);
        // A second click adds nothing, so selectedChanged must not fire.
        QTest::mouseClick(selectVisible, Qt::LeftButton);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(window.model->selected(), (PathSet{"/elsewhere", web.url}));

        window.controls->search()->setText("partial");
        // With only the partial item visible, nothing can be selected and the button turns off.
        QVERIFY(!selectVisible->isEnabled());
    }

    void keepAndRevealFromTheRowMenu() {
        ModelHarness harness;
        // A path with a space, "#" and "%" reaches reveal exactly as stored.
        const auto a = harness.item("a b/#x%y", 100);
        const auto b = harness.item("b/build", 200);
        harness.scanner->setResult(ModelHarness::result({a, b}));
        Window window(harness);
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        window.scan();
        window.model->setSelected({a.url, b.url});

        QMenu* menu = window.menu("select-" + a.url);
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), "Show in File Manager");
        QCOMPARE(menu->actions().at(1)->text(), "Keep this item");
        menu->actions().at(0)->trigger();
        QCOMPARE(window.reveal.paths, std::vector<std::string>{a.url});

        menu = window.menu("select-" + a.url);
        QVERIFY(menu);
        // Keep removes the item from the selection and the list, and saves it to the preferences
        // file, which the wait below polls for.
        menu->actions().at(1)->trigger();
        QCOMPARE(window.model->kept(), PathSet{a.url});
        QCOMPARE(window.model->selected(), PathSet{b.url});
        QCOMPARE(window.model->visibleItems().size(), std::size_t(1));
        QCOMPARE(window.row("select-" + a.url), -1);
        QCOMPARE(listed(*window.results), QStringList{"b/build"});
        QVERIFY(QTest::qWaitFor([&] {
            return test::contentOf(harness.dataFile("preferences.json")).find(a.url) != std::string::npos;
        }));
    }

    // In the whole window, Keep from a row's menu lowers the header's and the sidebar's counts.
    void keepFromARowLowersTheWindowsCounts() {
        // Uses the full ContentView, so the header's total and the sidebar's per-category counts
        // are checked together.
        ModelHarness harness;
        const auto a = harness.item("a/build", 500'000'000);
        const auto b = harness.item("b/build", 250'000'000);
        harness.scanner->setResult(ModelHarness::result({a, b}));
        const auto model = harness.makeModel();
        const DisplaySettings display{QProcessEnvironment()};
        RecordingReveal reveal;
        ContentView window(*model,
                           ContentView::Context{display, reveal, [&harness] { return harness.now(); }});
        window.resize(1100, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        model->scan();
        QVERIFY(QTest::qWaitFor([&] { return !model->busy(); }));
        const auto text = [&](const char* id) {
            auto* label = find<QLabel>(&window, QLatin1String(id));
            return label ? label->text() : QString();
        };
        // Both 500 MB and 250 MB items count as builds before the keep.
        QCOMPARE(text("total-count"), "estimated on disk · 2 items");
        QCOMPARE(text("count-builds"), "2");

        ResultsView* view = nullptr;
        FIND(view, &window, "results");
        const int row = window.results().rowOf(qt("select-" + a.url));
        const QPoint point = view->visualRect(window.results().index(row)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
        QApplication::sendEvent(view->viewport(), &event);
        QVERIFY(view->openMenu());
        // Action 1 is "Keep this item", the order the menu test checks.
        view->openMenu()->actions().at(1)->trigger();
        QCOMPARE(text("total-count"), "estimated on disk · 1 item");
        // Only the 250 MB item is left in the total.
        QCOMPARE(text("total-size"), "250 MB");
        QCOMPARE(text("count-builds"), "1");
    }

    void theMenuKeyOpensTheCurrentRowsMenu() {
        ModelHarness harness;
        const auto a = harness.item("a/build", 100);
        harness.scanner->setResult(ModelHarness::result({a}));
        Window window(harness);
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowActive(&window.widget));
        window.scan();
        window.view()->setFocus();
        window.view()->setCurrentIndex(window.results->index(0));
        // The Menu key opens the current row's menu; action 0 reveals that row's path.
        QTest::keyClick(window.view(), Qt::Key_Menu);
        QVERIFY(window.view()->openMenu());
        window.view()->openMenu()->actions().at(0)->trigger();
        QCOMPARE(window.reveal.paths, std::vector<std::string>{a.url});
    }

    // While busy nothing in a row acts, yet the list scrolls.
    void busyRowsAreInertButScroll() {
        ModelHarness harness;
        std::vector<StorageItem> many;
        // Sixty items with falling sizes, enough that the list must scroll.
        for (int i = 0; i < 60; ++i)
            many.push_back(harness.item("p" + std::to_string(i) + "/build", 1000 - i));
        harness.scanner->setItems(many);
        harness.scanner->hold();
        Window window(harness);
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        std::vector<StorageItem> shown;
        QObject::connect(window.area, &ResultsArea::detailsRequested,
                         [&](const StorageItem& item) { shown.push_back(item); });
        window.model->scan();
        QVERIFY(harness.scanner->waitUntilHeld());
        // One poll delivers all sixty while the held scan keeps the model busy.
        harness.poll();
        QCOMPARE(window.results->rowCount(), 60);

        const auto first = many.front();
        window.click("select-" + first.url, ResultsView::Control::toggle);
        window.click("select-" + first.url, ResultsView::Control::details);
        // While busy, the toggle, details button and row menu do nothing and Select visible is
        // off. The age filter stays usable.
        QVERIFY(window.model->selected().empty());
        QVERIFY(shown.empty());
        QVERIFY(!window.menu("select-" + first.url));
        QPushButton* selectVisible = nullptr;
        FIND(selectVisible, &window.widget, "select-visible");
        QVERIFY(!selectVisible->isEnabled());
        QComboBox* age = nullptr;
        FIND(age, &window.widget, "age");
        QVERIFY(age->isEnabled());

        auto* bar = window.view()->verticalScrollBar();
        bar->setValue(0);
        const QPoint middle = window.view()->viewport()->rect().center();
        // A -360 vertical angle is three standard wheel notches down; the scroll bar must move
        // from 0.
        QWheelEvent wheel(middle, window.view()->viewport()->mapToGlobal(middle), {}, {0, -360}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.view()->viewport(), &wheel);
        QVERIFY(bar->value() > 0);

        harness.scanner->setResult(ModelHarness::result(many));
        harness.scanner->release();
        QVERIFY(QTest::qWaitFor([&] { return !window.model->busy(); }));
        // Once the scan ends, the same details click reaches detailsRequested with that item.
        window.click("select-" + first.url, ResultsView::Control::details);
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown.front().url, first.url);
    }

    void noMatchesAndShowingKeptItems() {
        ModelHarness harness;
        const auto a = harness.item("a/build", 100);
        const auto b = harness.item("b/build", 200);
        harness.scanner->setResult(ModelHarness::result({a, b}));
        Window window(harness);
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        window.scan();
        QLabel* title = nullptr;
        FIND(title, &window.widget, "no-matches-title");
        QLabel* text = nullptr;
        FIND(text, &window.widget, "no-matches-text");
        QPushButton* showKept = nullptr;
        FIND(showKept, &window.widget, "no-matches-show-kept");

        // With a text that matches nothing the area shows no matches, and the show-kept button
        // stays hidden since nothing is kept.
        window.controls->search()->setText("nothing like it");
        QCOMPARE(window.area->shown(), ResultsArea::Shown::noMatches);
        QCOMPARE(title->text(), "No matches.");
        QCOMPARE(text->text(), "Try another filter or age range.");
        QVERIFY(showKept->isHidden());
        window.controls->search()->clear();
        // No sidebar row also counts as no matches, and choosing "all" brings the list back.
        window.results->setCategory(std::nullopt); // no sidebar row
        QCOMPARE(window.area->shown(), ResultsArea::Shown::noMatches);
        window.results->setCategory("all");
        QCOMPARE(window.area->shown(), ResultsArea::Shown::list);

        window.model->keep(window.model->items().at(0));
        window.model->keep(window.model->items().at(1));
        // Keeping every item gives a different empty message, and a button that names the kept
        // count (2).
        QCOMPARE(window.area->shown(), ResultsArea::Shown::noMatches);
        QCOMPARE(title->text(), "A little breathing room.");
        QCOMPARE(text->text(),
                 "No matching storage found in accessible locations. Review scan coverage or try a "
                 "focused folder scan.");
        QVERIFY(!showKept->isHidden());
        QCOMPARE(showKept->text(), "Show kept items (2)");
        // The button clears all kept items. They return in size order, and the preferences file
        // loses the path, which may happen after the click returns.
        QTest::mouseClick(showKept, Qt::LeftButton);
        QVERIFY(window.model->kept().empty());
        QCOMPARE(window.area->shown(), ResultsArea::Shown::list);
        QCOMPARE(listed(*window.results), (QStringList{"b/build", "a/build"}));
        QVERIFY(QTest::qWaitFor([&] {
            return test::contentOf(harness.dataFile("preferences.json")).find(a.url) == std::string::npos;
        }));
    }

    void theFilterFieldTakesFocusWhenAScanEnds() {
        ModelHarness harness;
        harness.scanner->setResult(ModelHarness::result({harness.item("a/build")}));
        Window window(harness);
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowActive(&window.widget));
        QLineEdit* search = nullptr;
        FIND(search, &window.widget, "search");
        QComboBox* age = nullptr;
        FIND(age, &window.widget, "age");
        // Moves focus to the age box first, so the search field must regain focus through the scan
        // ending.
        age->setFocus();
        QTRY_VERIFY(!search->hasFocus());
        window.scan();
        QTRY_VERIFY(search->hasFocus());
    }

    // The rows draw only on their cards and headers: a repaint beside the cards
    // (a leaf drifting past the margins) paints no row; the cards' middles hide
    // what is behind them, their rounded corners do not.
    void rowsRepaintOnlyWhereTheyDraw() {
        ModelHarness harness;
        // One work folder and four builds. The work folder sorts into a section after the builds,
        // so its header is the second-to-last row.
        std::vector<StorageItem> items{workFolder(harness, "w/one", 300, "Agents")};
        for (int i = 0; i < 4; ++i)
            items.push_back(harness.item("p" + std::to_string(i) + "/build", 1000 - i));
        harness.scanner->setResult(ModelHarness::result(items));
        Window window(harness);
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        window.scan();
        ResultsView* view = window.view();
        auto* counting = new PaintCounter(view->itemDelegate(), view);
        view->setItemDelegate(counting);
        QWidget* viewport = view->viewport();
        const auto painted = [&](const QRect& area) {
            // Handles pending paint events first, so the count covers only the repaint below.
            QCoreApplication::processEvents(); // what waits to be painted anyway
            counting->painted = 0;
            viewport->repaint(area);
            return counting->painted;
        };
        // The last row, a work folder, sits under its section header, which draws across its row.
        const QModelIndex headerIndex = window.results->index(window.results->rowCount() - 2);
        QVERIFY(headerIndex.data(ResultsListModel::HeaderRole).toBool());
        const QRect header = view->visualRect(headerIndex);
        const QRect first = view->visualRect(window.results->index(0));
        // A strip as wide as the inset, from the top down to the header. Cards are inset from both
        // edges, so repaints in either strip reach no row.
        const QRect margin(0, 0, ResultsDelegate::inset, header.top());
        QCOMPARE(painted(margin), 0);
        QCOMPARE(painted(margin.translated(viewport->width() - ResultsDelegate::inset, 0)), 0);
        // Small areas inside the first card and inside the header do paint rows.
        QVERIFY(painted(QRect(first.center(), QSize(4, 4))) > 0);
        QVERIFY(painted(QRect(header.topLeft() + QPoint(2, 2), QSize(4, 4))) > 0);

        // The card's middle counts as covered, hiding what lies behind. Its rounded corner, the
        // side margin and the whole header do not.
        const QRegion covered = view->coveredRegion();
        const QRect card = first.adjusted(ResultsDelegate::inset, 0, -ResultsDelegate::inset, 0);
        QVERIFY(covered.contains(card.center()));
        QVERIFY(!covered.contains(card.topLeft()));
        QVERIFY(!covered.contains(QPoint(2, first.center().y())));
        QVERIFY(!covered.intersects(header));
    }
};

SORVANE_APP_TEST_MAIN(ResultsListTests)
#include "ResultsListTests.moc"
