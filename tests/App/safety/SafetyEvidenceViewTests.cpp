/*
 * Exercises SafetyEvidenceView by building StorageItems with or without a SafetyAssessment,
 * showing the view at a fixed size, and reading its labels back sorted by their vertical position.
 * One case checks the headline text, its colour and its shield symbol for each verdict. The other
 * checks that observations run worst outcome first, each followed by its detail and observed time,
 * then a line of still-unverified checks. It also checks that setItem replaces the whole contents.
 * Colours are compared as resolved in the light scheme.
 */
#include "App/safety/SafetyEvidenceView.h"
#include "App/theme/SymbolView.h"
#include "App/theme/Woodland.h"
#include "support/AppTestSupport.h"

#include <QLabel>

using namespace sorvane;
using namespace std::chrono;
using test::find;

namespace {

// Only the kind and the optional assessment are set; every other field stays default-constructed.
StorageItem itemOf(StorageKind kind, std::optional<SafetyAssessment> safety) {
    StorageItem item;
    item.kind = kind;
    item.safety = std::move(safety);
    return item;
}

SafetyCheckEvidence observation(SafetyCheck check, SafetyCheckOutcome outcome, std::string detail) {
    SafetyCheckEvidence evidence;
    evidence.check = check;
    evidence.outcome = outcome;
    evidence.detail = std::move(detail);
    // Every observation carries the same instant, so each row's time label equals the constant
    // observed string.
    evidence.observedAt = Date(seconds(test::FakeClock::startUnixSeconds)); // 9:05:12 AM UTC
    return evidence;
}

// The colour the label paints its text in, read from the WindowText role that the view sets on its
// palette.
QColor textColor(const QLabel& label) {
    return label.palette().color(QPalette::WindowText);
}

// The texts of the panel's labels from top to bottom.
QStringList texts(const SafetyEvidenceView& view) {
    // findChildren returns labels in object-tree order, not screen order. Sorting by y mapped into
    // the view gives reading order, and stable_sort keeps labels at the same height in tree order.
    QList<QLabel*> labels = view.findChildren<QLabel*>();
    std::stable_sort(labels.begin(), labels.end(), [&](QLabel* a, QLabel* b) {
        // Positions come from the layout, so callers resize and show the view before reading
        // texts.
        return a->mapTo(&view, QPoint()).y() < b->mapTo(&view, QPoint()).y();
    });
    QStringList out;
    for (auto* label : labels)
        out << label->text();
    return out;
}

const QString caution = QStringLiteral(
    "These are read-only observations, not permission to delete. Refresh before making a manual decision.");
// ICU's time style puts a narrow no-break space before the day period.
const QString observed = QStringLiteral("Observed 9:05:12\u202FAM");
const QString runACheck = QStringLiteral(
    "Run a safety check to inspect processes and local Git state. Saved scans never authorize cleanup.");

} // namespace

class SafetyEvidenceViewTests : public QObject {
    Q_OBJECT

  private slots:
    void verdictHeadline_data() {
        QTest::addColumn<int>("verdict"); // -1: no assessment
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("accent");
        // Only recommend uses the accent colour and the checkmark shield. Every other case, auto
        // included, uses the warning colour and the half-filled shield.
        QTest::newRow("review without an assessment") << -1 << "Manual review only" << false;
        QTest::newRow("auto is not the accent")
            << int(CleanupVerdict::auto_) << "Eligible after fresh verification" << false;
        QTest::newRow("recommend") << int(CleanupVerdict::recommend) << "Review candidate" << true;
        QTest::newRow("blocked") << int(CleanupVerdict::blocked) << "Keep until checks are resolved" << false;
    }

    void verdictHeadline() {
        QFETCH(int, verdict);
        QFETCH(QString, title);
        QFETCH(bool, accent);
        std::optional<SafetyAssessment> safety;
        // Blockers and evidence are empty, so the view shows just the headline and the caution,
        // plus the run-a-check prompt when there is no assessment at all.
        if (verdict >= 0) safety = SafetyAssessment{static_cast<CleanupVerdict>(verdict), {}, {}};
        SafetyEvidenceView view(itemOf(StorageKind::review, safety));
        view.resize(420, 400);
        view.show();
        QLabel* headline = nullptr;
        FIND(headline, &view, "safety-verdict");
        QCOMPARE(headline->text(), title);
        // The expected colours are resolved for the light scheme, so the test relies on the
        // application drawing in light appearance.
        const auto& colour = accent ? Woodland::accent : Woodland::warning;
        QCOMPARE(textColor(*headline), colour.resolved(ColorScheme::light));
        // The symbol is found as the first SymbolView under the headline's parent widget, next to
        // the headline.
        auto* symbol = headline->parentWidget()->findChild<SymbolView*>();
        QVERIFY(symbol);
        QCOMPARE(symbol->symbol(), std::string(accent ? "checkmark.shield" : "shield.lefthalf.filled"));

        QStringList expected{title, caution};
        // Only an item without an assessment gets the prompt after the caution.
        if (verdict < 0) expected << runACheck;
        QCOMPARE(texts(view), expected);
    }

    void observationsWorstFirstThenTheUnverifiedLine() {
        using enum SafetyCheck;
        using enum SafetyCheckOutcome;
        // Of the three blockers, processesIdle is also observed, so only rebuildability and
        // cleanupMethod reach the unverified line. Their titles are sorted: Cleanup method comes
        // before How to rebuild.
        SafetyAssessment assessment{CleanupVerdict::blocked,
                                    {{rebuildability, SafetyBlocker::Reason::missingEvidence},
                                     {processesIdle, SafetyBlocker::Reason::failedCheck},
                                     {cleanupMethod, SafetyBlocker::Reason::missingEvidence}},
                                    {observation(ownership, passed, "You own the folder."),
                                     observation(processesIdle, failed, "node is running here."),
                                     observation(locksAbsent, unknown, "No lock check yet."),
                                     observation(buildsIdle, failed, "A build is running.")}};
        SafetyEvidenceView view(itemOf(StorageKind::builds, assessment));
        view.resize(420, 800);
        view.show();
        // The two failed checks come first, Build activity before Running processes by title, then
        // the unknown one, then the passed one. Each observation yields three labels: title,
        // detail and time.
        QCOMPARE(texts(view), (QStringList{"Keep until checks are resolved", caution, "Build activity",
                                           "A build is running.", observed, "Running processes",
                                           "node is running here.", observed, "Runtime locks",
                                           "No lock check yet.", observed, "Ownership", "You own the folder.",
                                           observed, "Still unverified: Cleanup method, How to rebuild"}));
        QWidget* failedRow = nullptr;
        // Rows are named by their place in the ordered list, so row 0 is Build activity and row 3
        // is Ownership.
        FIND(failedRow, &view, "safety-observation-0");
        // The first label of a row is taken as its title. A failed title is drawn in the warning
        // colour, a passed one in ink.
        auto* failedTitle = failedRow->findChildren<QLabel*>().first();
        QCOMPARE(textColor(*failedTitle), Woodland::warning.resolved(ColorScheme::light));
        QWidget* passedRow = nullptr;
        FIND(passedRow, &view, "safety-observation-3");
        QCOMPARE(textColor(*passedRow->findChildren<QLabel*>().first()),
                 Woodland::ink.resolved(ColorScheme::light));
        QLabel* unverified = nullptr;
        FIND(unverified, &view, "safety-unverified");
        QCOMPARE(textColor(*unverified), Woodland::warning.resolved(ColorScheme::light));

        // setItem with no assessment must clear the earlier rows, not add to them. The caches kind
        // then gives the "Safety not checked" headline.
        view.setItem(itemOf(StorageKind::caches, std::nullopt));
        QCOMPARE(texts(view), (QStringList{"Safety not checked", caution, runACheck}));
    }
};

SORVANE_APP_TEST_MAIN(SafetyEvidenceViewTests)
#include "SafetyEvidenceViewTests.moc"
