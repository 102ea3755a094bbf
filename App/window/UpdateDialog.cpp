/*
 * Shows the outcome of one update check and opens the release page on request. follow connects the
 * updater's checkFinished signal to making a fresh window-modal dialog that deletes itself when
 * closed. The constructor always shows a headline; an available release adds a link and a hidden
 * problem label, and a failed check adds its reason. Clicking the link hands the outcome's page to
 * the opener together with a callback that shows the problem label. The default opener refuses
 * when it reports running in another user's home, and otherwise reports a failure whether it
 * happens at once or later.
 */
#include "App/window/UpdateDialog.h"

#include "App/state/AppUpdater.h"
#include "App/state/DesktopOpener.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace sorvane {

namespace {

QLabel* plainLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Plain text, so a version or reason from outside is never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString headline(const UpdateOutcome& outcome) {
    // Only available and upToDate return here; failed breaks out to the failure sentence below.
    switch (outcome.kind) {
    case UpdateOutcome::Kind::available:
        return QStringLiteral("Sorvane %1 is available.").arg(outcome.version);
    case UpdateOutcome::Kind::upToDate:
        return QStringLiteral("Sorvane is up to date.");
    case UpdateOutcome::Kind::failed:
        break;
    }
    return QStringLiteral("Could not check for updates.");
}

void openInBrowser(const QUrl& page, const UpdateDialog::Failed& failed) {
    DesktopOpener& opener = DesktopOpener::forThisProcess();
    // In this case the page is not tried at all and the sentence explains why.
    if (opener.inAnotherUsersHome()) {
        failed(QString::fromUtf8(UpdateDialog::othersHomeSentence));
        return;
    }
    // The same callback serves both as the opener's later failure report and for an immediate
    // false return.
    const auto notOpened = [failed] { failed(QString::fromUtf8(UpdateDialog::notOpenedSentence)); };
    if (!opener.open(page, notOpened)) notOpened();
}

} // namespace

UpdateDialog::UpdateDialog(const UpdateOutcome& outcome, QWidget* parent, LinkOpener openLink)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Check for Updates"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(headline(outcome), "update-headline", this));

    if (outcome.kind == UpdateOutcome::Kind::available) {
        // Escaped so characters such as & or < in the address cannot break the anchor; %1 fills
        // both the href and the shown text.
        const QString address = outcome.page.toString(QUrl::FullyEncoded).toHtmlEscaped();
        auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(address), this);
        link->setObjectName(QStringLiteral("update-page"));
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // Activation is left to the lambda below, which opens outcome.page rather than whatever
        // the label holds.
        link->setOpenExternalLinks(false);
        if (!openLink) openLink = openInBrowser;
        QLabel* problem = plainLabel(QString(), "update-page-problem", this);
        problem->setWordWrap(true);
        problem->hide();
        // The page opened is the one the signed feed named, never the label's text.
        connect(link, &QLabel::linkActivated, this,
                [openLink = std::move(openLink), page = outcome.page, shown = QPointer<QLabel>(problem)] {
                    // Clears an earlier failure before each new attempt.
                    shown->hide();
                    openLink(page, [shown](const QString& sentence) {
                        // A late failure after the dialog closed is dropped.
                        if (!shown) return;
                        shown->setText(sentence);
                        shown->show();
                    });
                });
        layout->addWidget(link);
        layout->addWidget(problem);
    } else if (outcome.kind == UpdateOutcome::Kind::failed) {
        // simplified() collapses runs of whitespace and newlines, so the reason stays on one line.
        layout->addWidget(plainLabel(outcome.reason.simplified(), "update-reason", this));
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setAutoDefault(false);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void UpdateDialog::follow(AppUpdater& updater, QWidget* window) {
    QPointer<QWidget> owner(window);
    // The window is the connection's context, so no dialog is made once the window is destroyed.
    QObject::connect(&updater, &AppUpdater::checkFinished, window, [owner](const UpdateOutcome& outcome) {
        auto* dialog = new UpdateDialog(outcome, owner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
    });
}

} // namespace sorvane
