/*
 * Exercises the dialog that reports an update check's outcome. For an available release, it
 * confirms that the page opens only through the injected opener, and only on a click on the link.
 * It also checks that a failure to open, reported at once or later through the callback passed to
 * the opener, appears in a label under the link. Further tests check the texts for the up-to-date
 * and failed outcomes. Through follow, a finished check on the updater opens a window-modal dialog
 * that goes away once accepted.
 */
#include "App/state/AppUpdater.h"
#include "App/window/UpdateDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace sorvane;

namespace {

// Gives an empty string when no label has that name, so a missing label reads as empty text.
QString labelText(const QDialog& dialog, const char* name) {
    const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

} // namespace

class UpdateDialogTests : public QObject {
    Q_OBJECT

  private slots:
    void availableReleaseOpensItsPageOnlyOnClick() {
        QList<QUrl> opened;
        const UpdateOutcome outcome{
            UpdateOutcome::Kind::available, "1.10", QUrl("https://sorvane.example/r?a=1&b=\"2\""), {}};
        UpdateDialog dialog(outcome, nullptr,
                            [&](const QUrl& page, const UpdateDialog::Failed&) { opened.append(page); });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(labelText(dialog, "update-headline"), QString("Sorvane 1.10 is available."));
        auto* link = dialog.findChild<QLabel*>(QStringLiteral("update-page"));
        QVERIFY(link);
        QVERIFY(!link->openExternalLinks());
        QVERIFY(labelText(dialog, "update-reason").isEmpty());
        // Lets the event loop run a moment, so an opener called without a click would show up.
        QTest::qWait(50);
        QVERIFY(opened.isEmpty());

        // A point 8 px into the label, at mid-height, lands on the link text whatever the label's
        // width.
        const QPoint onText(link->contentsRect().left() + 8, link->contentsRect().center().y());
        QTest::mouseClick(link, Qt::LeftButton, {}, onText);
        QCOMPARE(opened, QList<QUrl>{outcome.page});
    }

    // A page that cannot be opened, at once or when the opener ends, is said
    // under the link, which stays to copy.
    void aPageThatDoesNotOpenIsSaidInPlace() {
        const UpdateOutcome outcome{
            UpdateOutcome::Kind::available, "1.10", QUrl("https://sorvane.example/r"), {}};
        UpdateDialog::Failed later;
        // The first click keeps the failure callback to call later; any further click reports a
        // failure at once.
        UpdateDialog dialog(outcome, nullptr, [&](const QUrl&, const UpdateDialog::Failed& failed) {
            if (later)
                failed(QString::fromUtf8(UpdateDialog::othersHomeSentence));
            else
                later = failed;
        });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* link = dialog.findChild<QLabel*>(QStringLiteral("update-page"));
        auto* problem = dialog.findChild<QLabel*>(QStringLiteral("update-page-problem"));
        QVERIFY(link && problem);
        QVERIFY(!problem->isVisible());
        const QPoint onText(link->contentsRect().left() + 8, link->contentsRect().center().y());

        QTest::mouseClick(link, Qt::LeftButton, {}, onText);
        QVERIFY(!problem->isVisible());
        // Reports the stored first click's failure only now, as an opener finishing late would.
        later(QString::fromUtf8(UpdateDialog::notOpenedSentence));
        QVERIFY(problem->isVisible());
        QCOMPARE(problem->text(), QString("Could not open the page in a browser; copy the address above."));

        // A second failure replaces the first sentence rather than adding to it.
        QTest::mouseClick(link, Qt::LeftButton, {}, onText);
        QCOMPARE(problem->text(), QString::fromUtf8(UpdateDialog::othersHomeSentence));
        QVERIFY(link->isVisible());
        QVERIFY(link->text().contains("https://sorvane.example/r"));
    }

    void upToDateAndFailedTexts() {
        UpdateDialog upToDate({UpdateOutcome::Kind::upToDate, {}, {}, {}});
        QCOMPARE(labelText(upToDate, "update-headline"), QString("Sorvane is up to date."));
        QVERIFY(!upToDate.findChild<QLabel*>(QStringLiteral("update-page")));
        QVERIFY(!upToDate.findChild<QLabel*>(QStringLiteral("update-reason")));

        UpdateDialog failed(
            {UpdateOutcome::Kind::failed, {}, {}, "The update server could not be reached:\nrefused"});
        QCOMPARE(labelText(failed, "update-headline"), QString("Could not check for updates."));
        QCOMPARE(labelText(failed, "update-reason"),
                 QString("The update server could not be reached: refused"));
        QVERIFY(!failed.findChild<QLabel*>(QStringLiteral("update-page")));
        // The failed outcome shows just one push button, and it must be the default so Return
        // closes the dialog.
        auto* ok = failed.findChild<QPushButton*>();
        QVERIFY(ok && ok->isDefault());
    }

    void finishedChecksOpenAWindowModalDialog() {
        AppUpdater updater(AppUpdater::Configuration{});
        QWidget window;
        window.show();
        UpdateDialog::follow(updater, &window);

        // Emitting the signal directly stands in for a finished check; no network request is made.
        emit updater.checkFinished({UpdateOutcome::Kind::upToDate, {}, {}, {}});
        auto* dialog = window.findChild<UpdateDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        dialog->accept();
        // Waits, because the accepted dialog can leave the window's children on a later pass of
        // the event loop.
        QTRY_VERIFY(!window.findChild<UpdateDialog*>());
    }
};

QTEST_MAIN(UpdateDialogTests)
#include "UpdateDialogTests.moc"
