/*
 * Tests the plain presentation functions for safety results without constructing any application
 * object. It covers safetyTitle and safetyRecommended for each kind and verdict, displayTitle for
 * checks from across the enumeration, the sort in orderedEvidence, and how stillUnverifiedLine
 * picks and names blockers. Small helpers build items with just the kind and the assessment set.
 * The data-driven cases carry whole StorageItems through QTest columns, which is why the type is
 * declared as a metatype.
 */
#include "App/safety/SafetyPresentation.h"

#include <QStringList>
#include <QTest>

using namespace sorvane;

namespace {

// With nullopt, safety stays unset, meaning not checked. Otherwise the verdict comes with no
// blockers and no evidence.
StorageItem itemOf(StorageKind kind, std::optional<CleanupVerdict> verdict) {
    StorageItem item;
    item.kind = kind;
    if (verdict) item.safety = SafetyAssessment{*verdict, {}, {}};
    return item;
}

// No observed time is set, since these tests compare only the check, the outcome and the detail.
SafetyCheckEvidence observation(SafetyCheck check, SafetyCheckOutcome outcome, std::string detail = {}) {
    SafetyCheckEvidence evidence;
    evidence.check = check;
    evidence.outcome = outcome;
    evidence.detail = std::move(detail);
    return evidence;
}

// Every blocker built here has the missingEvidence reason. A nullopt check gives a blocker tied to
// no check.
SafetyBlocker blocker(std::optional<SafetyCheck> check) {
    return {check, SafetyBlocker::Reason::missingEvidence};
}

// Always a builds item with a blocked verdict, so between cases only the blockers and the evidence
// vary.
StorageItem assessed(std::vector<SafetyBlocker> blockers, std::vector<SafetyCheckEvidence> evidence) {
    StorageItem item;
    item.kind = StorageKind::builds;
    item.safety = SafetyAssessment{CleanupVerdict::blocked, std::move(blockers), std::move(evidence)};
    return item;
}

} // namespace

// QTest::addColumn and QFETCH need StorageItem registered with the meta-type system.
Q_DECLARE_METATYPE(sorvane::StorageItem)

class SafetyPresentationTests : public QObject {
    Q_OBJECT

  private slots:
    void headline_data() {
        QTest::addColumn<StorageItem>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("recommended");
        // Unchecked items differ by kind: workspaces and review read "Manual review only", builds
        // and caches "Safety not checked". Once assessed, the verdict alone decides, and only
        // recommend counts as recommended.
        QTest::newRow("unchecked work folder")
            << itemOf(StorageKind::workspaces, std::nullopt) << "Manual review only" << false;
        QTest::newRow("unchecked review folder")
            << itemOf(StorageKind::review, std::nullopt) << "Manual review only" << false;
        QTest::newRow("unchecked build")
            << itemOf(StorageKind::builds, std::nullopt) << "Safety not checked" << false;
        QTest::newRow("unchecked cache")
            << itemOf(StorageKind::caches, std::nullopt) << "Safety not checked" << false;
        QTest::newRow("auto") << itemOf(StorageKind::caches, CleanupVerdict::auto_)
                              << "Eligible after fresh verification" << false;
        QTest::newRow("recommend") << itemOf(StorageKind::builds, CleanupVerdict::recommend)
                                   << "Review candidate" << true;
        QTest::newRow("blocked, whatever the kind") << itemOf(StorageKind::review, CleanupVerdict::blocked)
                                                    << "Keep until checks are resolved" << false;
        QTest::newRow("never") << itemOf(StorageKind::review, CleanupVerdict::never)
                               << "Personal files · report only" << false;
    }

    void headline() {
        QFETCH(StorageItem, item);
        QFETCH(QString, title);
        QFETCH(bool, recommended);
        QCOMPARE(QString::fromStdString(safetyTitle(item)), title);
        QCOMPARE(safetyRecommended(item), recommended);
    }

    void checkTitlesFollowTheEnumeration() {
        // Each sampled check is compared with its own title, so a title attached to a neighbouring
        // enum value would show up here.
        QCOMPARE(displayTitle(SafetyCheck::pathIdentity), "Folder identity");
        QCOMPARE(displayTitle(SafetyCheck::openFilesAbsent), "Open files and working directories");
        QCOMPARE(displayTitle(SafetyCheck::rebuildability), "How to rebuild");
        QCOMPARE(displayTitle(SafetyCheck::toolRegistryState), "Agent and IDE registrations");
        QCOMPARE(displayTitle(SafetyCheck::simulatorState), "Simulator state");
    }

    void evidenceWorstFirstThenByTitleKeepingStoredOrder() {
        using enum SafetyCheck;
        using enum SafetyCheckOutcome;
        // Two failed, one unknown and three passed entries, with the two ownership passes stored
        // as "first" then "second".
        const auto item = assessed({}, {
                                           observation(ownership, passed, "first passed"),
                                           observation(processesIdle, failed, "ps"),
                                           observation(localPath, unknown, "statfs"),
                                           observation(buildsIdle, failed, "builds"),
                                           observation(ownership, passed, "second passed"),
                                           observation(completeInspection, passed, "walk"),
                                       });
        QStringList order;
        for (const auto& evidence : orderedEvidence(item))
            order << QString::fromStdString(std::string(displayTitle(evidence.check)) + ": " +
                                            evidence.detail);
        // Failed comes before unknown, which comes before passed. Within an outcome, entries sort
        // by display title, so Inspection coverage precedes Ownership. Equal titles keep their
        // stored order, as the two ownership entries show.
        QCOMPARE(order, (QStringList{"Build activity: builds", "Running processes: ps",
                                     "Local storage: statfs", "Inspection coverage: walk",
                                     "Ownership: first passed", "Ownership: second passed"}));
        // An item with no assessment yields an empty list, not an error.
        QVERIFY(orderedEvidence(itemOf(StorageKind::builds, std::nullopt)).empty());
    }

    void stillUnverified_data() {
        using enum SafetyCheck;
        QTest::addColumn<StorageItem>("item");
        QTest::addColumn<QString>("line");
        QTest::newRow("unobserved blockers, titles sorted")
            << assessed({blocker(rebuildability), blocker(cleanupMethod), blocker(rebuildability)}, {})
            << "Still unverified: Cleanup method, How to rebuild";
        QTest::newRow("an unknown observation counts as observed")
            << assessed({blocker(locksAbsent), blocker(rebuildability)},
                        {observation(locksAbsent, SafetyCheckOutcome::unknown)})
            << "Still unverified: How to rebuild";
        // A blocker with no check has nothing to name, so no line is produced.
        QTest::newRow("blockers without a check") << assessed({blocker(std::nullopt)}, {}) << QString();
        QTest::newRow("only observed checks")
            << assessed({blocker(processesIdle)}, {observation(processesIdle, SafetyCheckOutcome::failed)})
            << QString();
        QTest::newRow("no assessment") << itemOf(StorageKind::builds, std::nullopt) << QString();
    }

    void stillUnverified() {
        QFETCH(StorageItem, item);
        QFETCH(QString, line);
        const auto shown = stillUnverifiedLine(item);
        // An empty expected string stands for no line. has_value must then be false, and the text
        // is compared only when a line exists.
        QCOMPARE(shown.has_value(), !line.isEmpty());
        if (shown) QCOMPARE(QString::fromStdString(*shown), line);
    }
};

QTEST_APPLESS_MAIN(SafetyPresentationTests)
#include "SafetyPresentationTests.moc"
