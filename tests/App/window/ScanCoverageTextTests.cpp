// What the window tells a user a scan covers, read where the user reads it:
// the scan settings' caption and the coverage note a real scan leaves in the
// window's scan notes, for a copy with the user's own rights and one with
// administrator rights (root, or capabilities that read past permissions).
#include "App/state/StorageModel.h"
#include "App/theme/DisplaySettings.h"
#include "App/window/ContentView.h"
#include "Core/scan/Scanner.h"
#include "support/AppTestSupport.h"
#include "support/FakeFolderChooser.h"
#include "support/ModelHarness.h"
#include "support/NoReveal.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QProcessEnvironment>
#include <QTextEdit>

#include <memory>

using namespace sorvane;
using test::find;

namespace {

// The window as the application builds it, over the real scanner with the
// rights the test gives it. The model's own configuration is scanned, kept to
// the fixture home: the whole computer would take minutes.
struct ScanningWindow {
    // Members are destroyed in reverse order, so the view goes first and the model second, each
    // before the harness, display, reveal and folder chooser that they were built over.
    test::ModelHarness harness;
    // Built from an empty environment rather than the runner's own.
    DisplaySettings display{QProcessEnvironment()};
    test::NoReveal reveal;
    test::FakeFolderChooser folders;
    std::unique_ptr<StorageModel> model;
    std::unique_ptr<ContentView> view;

    // Swaps the harness's scanner for one that runs the real Scanner, then builds the model over
    // those services and the view over the model, sized and shown as the window is.
    explicit ScanningWindow(bool administrator) {
        ModelServices services = harness.services();
        // The request arrives by value: its configuration is copied and narrowed, and the other
        // fields are moved or copied into a new request unchanged.
        services.scanner = [administrator](Scanner::ScanRequest request) {
            ScanConfiguration inHome = request.configuration;
            inHome.automaticRoots = {inHome.home};
            // Only the fixture home is left as a root, so a real scan ends in seconds.
            inHome.temporaryRoots.clear();
            // The rights the scan reports come from this row's flag, not from whether the test
            // process itself runs as root.
            request.environment.administrator = [administrator] { return administrator; };
            return Scanner::scan({.configuration = inHome,
                                  .devices = std::move(request.devices),
                                  .cancellation = request.cancellation,
                                  .cached = std::move(request.cached),
                                  .changedPaths = std::move(request.changedPaths),
                                  .safetyAuditor = request.safetyAuditor,
                                  .progress = std::move(request.progress),
                                  .discovered = std::move(request.discovered),
                                  .environment = std::move(request.environment)});
        };
        model = std::make_unique<StorageModel>(std::move(services));
        view = std::make_unique<ContentView>(
            *model, ContentView::Context{display, reveal, [this] { return harness.now(); }, &folders});
        view->resize(1100, 760);
        view->show();
    }

    // A failed QVERIFY2 here leaves only this helper; the calling test goes on and fails at its
    // next check.
    void press(QWidget* within, const char* id) const {
        auto* button = find<QAbstractButton>(within, QLatin1String(id));
        QVERIFY2(button && button->isVisible() && button->isEnabled(), id);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The shown caption of the scan settings that begins with `start`.
    QString settingsCaption(const QString& start) const {
        // The placeholder texts make a failed QCOMPARE say whether the sheet or the caption was
        // missing.
        QDialog* sheet = view->sheet(ContentView::Sheet::settings);
        if (!sheet) return QStringLiteral("(no scan settings)");
        // isVisibleTo(sheet) judges each label against the sheet alone, so labels hidden inside
        // the sheet are skipped even when the sheet itself is hidden.
        for (const auto* label : sheet->findChildren<QLabel*>())
            if (label->isVisibleTo(sheet) && label->text().startsWith(start)) return label->text();
        return QStringLiteral("(no caption)");
    }
};

// The exact caption expected, compared as a whole.
const QString caption =
    "Protected system folders, the trash, FUSE mounts and network drives are skipped. Known developer "
    "locations are checked separately. Coverage notes show inaccessible locations.";
// The opening the coverage note shares in both rows; each row appends its own sentence about
// rights.
const QString coverage = "Coverage: accessible local userland on this computer's file systems. Protected OS "
                         "directories, the trash, "
                         "symlinks, network and FUSE file systems and volumes under /media, /mnt and "
                         "/run/media are excluded. Known "
                         "developer locations are inspected separately.";

} // namespace

class ScanCoverageTextTests : public QObject {
    Q_OBJECT

  private slots:
    void theWordsSayWhatThisScanLeavesOutAndWithWhichRights_data() {
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<QString>("note");
        QTest::newRow("the user's own rights") << false << coverage + " No administrator access is used.";
        QTest::newRow("administrator rights") << true << coverage + " Administrator access is used.";
    }

    // Checks the settings caption first, then runs a real scan and reads the note it leaves.
    void theWordsSayWhatThisScanLeavesOutAndWithWhichRights() {
        QFETCH(bool, administrator);
        QFETCH(QString, note);
        ScanningWindow window(administrator);

        window.press(window.view.get(), "locations");
        // The sheet is waited for, since pressing the button need not create it at once.
        QTRY_VERIFY(window.view->sheet(ContentView::Sheet::settings));
        QCOMPARE(window.settingsCaption(QStringLiteral("Protected system folders")), caption);
        QTest::keyClick(window.view->sheet(ContentView::Sheet::settings), Qt::Key_Escape);
        // After Escape the sheet may be gone or only hidden; either counts as closed.
        QTRY_VERIFY(!window.view->sheet(ContentView::Sheet::settings) ||
                    !window.view->sheet(ContentView::Sheet::settings)->isVisible());

        window.press(window.view.get(), "scan");
        // The scan runs off the event loop; it is over once the model has scanned and is no longer
        // busy, within 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(window.model->didScan() && !window.model->busy(), 30'000);
        // The notes stay hidden until the toggle opens them.
        window.press(window.view.get(), "scan-notes-toggle");
        auto* notes = find<QTextEdit>(window.view.get(), QStringLiteral("scan-notes-text"));
        QVERIFY(notes && notes->isVisible());
        const QStringList shown = notes->toPlainText().split(QLatin1Char('\n'));
        // Splitting into lines means the note must match one whole line, not merely appear inside
        // a longer one.
        QVERIFY2(shown.contains(note), qPrintable(notes->toPlainText()));
    }
};

SORVANE_APP_TEST_MAIN(ScanCoverageTextTests)
#include "ScanCoverageTextTests.moc"
