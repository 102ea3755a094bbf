/*
 * Builds the footer under the results and keeps each part in step with the model. The constructor
 * lays out, top to bottom, the divider, the scan coverage row, the foldable notes, the status
 * column with its low-space and capacity notices and the standing preview reminder beside the View
 * plan button, and the tinted selection bar. It connects model signals to one show method per
 * part, then calls each once so the footer starts in step. The buttons only emit viewPlanRequested
 * or reviewRequested, or clear the model's selection. fitNotes sizes the notes text and runs again
 * whenever the notes change, the fold is toggled or the footer is resized.
 */
#include "App/window/WindowFooter.h"

#include "App/state/StorageModel.h"
#include "App/theme/SymbolView.h"
#include "App/theme/TextStyle.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandButtons.h"
#include "App/window/ItemTotals.h"
#include "App/window/WindowLabels.h"
#include "Core/base/Formatting.h"
#include "Core/base/UnicodeText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

namespace {

// The most height the notes text may take, in pixels; longer notes scroll inside it.
constexpr int notesMaxHeight = 95;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

using WindowLabels::label;

QPushButton* button(const QString& title, const char* name, QWidget* parent) {
    auto* pushed = new QPushButton(title, parent);
    // A null name leaves the object name unset.
    if (name) pushed->setObjectName(QLatin1String(name));
    // Autodefault off, so pressing Enter in the window does not press a footer button.
    pushed->setAutoDefault(false);
    return pushed;
}

// The selection bar's rounded, tinted ground.
class SelectionGround : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Woodland::selection.resolved(Woodland::scheme(palette()), 0.7));
        // 12-pixel rounded corners; the tint follows the palette's scheme.
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

WindowFooter::WindowFooter(StorageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 18);
    column->setSpacing(12);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // A plain horizontal line is drawn in the WindowText role, so the rule colour goes there.
    Woodland::setColor(*divider, QPalette::WindowText, Woodland::rule);
    column->addWidget(divider);

    coverage_ = new QWidget(this);
    coverage_->setObjectName(QStringLiteral("scan-coverage"));
    auto* coverageRow = new QHBoxLayout(coverage_);
    coverageRow->setContentsMargins(0, 0, 0, 0);
    coverageCounts_ = label({}, textFont(TextStyle::caption), Woodland::muted, coverage_);
    coverageCounts_->setObjectName(QStringLiteral("coverage-counts"));
    lastFinished_ = label({}, textFont(TextStyle::caption), Woodland::muted, coverage_);
    lastFinished_->setObjectName(QStringLiteral("last-finished"));
    coverageRow->addWidget(coverageCounts_);
    // The stretch pushes the last-finished date to the right edge, away from the counts.
    coverageRow->addStretch(1);
    coverageRow->addWidget(lastFinished_);
    column->addWidget(coverage_);

    // Notes fold away under their count; the text stays selectable.
    notes_ = new QWidget(this);
    notes_->setObjectName(QStringLiteral("scan-notes"));
    auto* notesColumn = new QVBoxLayout(notes_);
    notesColumn->setContentsMargins(0, 0, 0, 0);
    notesColumn->setSpacing(6);
    notesToggle_ = new QToolButton(notes_);
    notesToggle_->setObjectName(QStringLiteral("scan-notes-toggle"));
    // Checkable, so the button's checked state is the fold state, and the toggled handler below
    // follows it.
    notesToggle_->setCheckable(true);
    notesToggle_->setAutoRaise(true);
    notesToggle_->setArrowType(Qt::RightArrow);
    notesToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    WoodlandButtons::focusRing(*notesToggle_);
    notesColumn->addWidget(notesToggle_, 0, Qt::AlignLeft);
    notesText_ = new QTextEdit(notes_);
    notesText_->setObjectName(QStringLiteral("scan-notes-text"));
    notesText_->setAccessibleName(QStringLiteral("Scan notes"));
    notesText_->setReadOnly(true);
    notesText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notesText_->setFrameShape(QFrame::NoFrame);
    notesText_->setFont(textFont(TextStyle::caption));
    notesText_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without its own fill, the footer's background shows through the notes.
    notesText_->viewport()->setAutoFillBackground(false);
    notesText_->setVisible(false);
    notesColumn->addWidget(notesText_);
    connect(notesToggle_, &QToolButton::toggled, this, [this](bool open) {
        notesToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        notesText_->setVisible(open);
        // Runs after setVisible, because fitNotes does nothing while the text is hidden.
        fitNotes();
    });
    column->addWidget(notes_);

    // The status line, the notice under it and the standing reminder.
    auto* statusRow = new QHBoxLayout;
    auto* statusColumn = new QVBoxLayout;
    statusColumn->setSpacing(5);
    status_ = label({}, textFont(TextStyle::callout), Woodland::ink, this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    statusColumn->addWidget(status_);
    lowSpace_ = new QWidget(this);
    auto* lowSpaceRow = new QHBoxLayout(lowSpace_);
    lowSpaceRow->setContentsMargins(0, 0, 0, 0);
    lowSpaceRow->setSpacing(6);
    lowSpaceRow->addWidget(
        new SymbolView("externaldrive.badge.exclamationmark", Woodland::warning, 14, lowSpace_));
    lowSpaceText_ = label({}, textFont(TextStyle::caption), Woodland::warning, lowSpace_);
    lowSpaceText_->setObjectName(QStringLiteral("low-space-notice"));
    lowSpaceRow->addWidget(lowSpaceText_, 1);
    statusColumn->addWidget(lowSpace_);
    capacityUnavailable_ = label(QStringLiteral("Home drive capacity unavailable. Try another scan."),
                                 textFont(TextStyle::caption), Woodland::muted, this);
    capacityUnavailable_->setObjectName(QStringLiteral("capacity-unavailable"));
    statusColumn->addWidget(capacityUnavailable_);
    statusColumn->addWidget(label(
        QStringLiteral("PREVIEW ONLY · No cleanup actions are available. Changed is not proven last use."),
        textFont(TextStyle::caption), Woodland::muted, this));
    statusRow->addLayout(statusColumn, 1);
    viewPlan_ = button(QStringLiteral("View plan…"), "view-plan", this);
    statusRow->addWidget(viewPlan_, 0, Qt::AlignVCenter);
    column->addLayout(statusRow);

    // Hidden by showSelection whenever nothing is selected.
    selectionBar_ = new SelectionGround(this);
    selectionBar_->setObjectName(QStringLiteral("selection-bar"));
    auto* selectionRow = new QHBoxLayout(selectionBar_);
    selectionRow->setContentsMargins(12, 12, 12, 12);
    selectionSummary_ = label({}, textFont(TextStyle::callout, QFont::Medium), Woodland::ink, selectionBar_);
    selectionSummary_->setObjectName(QStringLiteral("selection-summary"));
    selectionRow->addWidget(selectionSummary_);
    QPushButton* clear = button(QStringLiteral("Clear"), "clear-selection", selectionBar_);
    selectionRow->addWidget(clear);
    selectionRow->addStretch(1);
    review_ = button(QStringLiteral("Review plan…"), "review", selectionBar_);
    WoodlandButtons::prominent(*review_);
    selectionRow->addWidget(review_);
    column->addWidget(selectionBar_);

    connect(viewPlan_, &QPushButton::clicked, this, &WindowFooter::viewPlanRequested);
    connect(review_, &QPushButton::clicked, this, &WindowFooter::reviewRequested);
    // Clearing goes through the model; its selectedChanged signal then hides the bar.
    connect(clear, &QPushButton::clicked, this, [this] { model_.setSelected({}); });

    connect(&model_, &StorageModel::didScanChanged, this, &WindowFooter::showCoverage);
    connect(&model_, &StorageModel::coverageChanged, this, &WindowFooter::showCoverage);
    connect(&model_, &StorageModel::lastScanChanged, this, &WindowFooter::showCoverage);
    connect(&model_, &StorageModel::notesChanged, this, &WindowFooter::showNotes);
    connect(&model_, &StorageModel::statusChanged, this, &WindowFooter::showStatus);
    connect(&model_, &StorageModel::lowSpaceObservationChanged, this, &WindowFooter::showNotice);
    connect(&model_, &StorageModel::capacityUnavailableChanged, this, &WindowFooter::showNotice);
    connect(&model_, &StorageModel::planChanged, this, &WindowFooter::showPlanButton);
    connect(&model_, &StorageModel::busyChanged, this, &WindowFooter::showPlanButton);
    // busyChanged feeds both methods, because each one enables its own button.
    connect(&model_, &StorageModel::busyChanged, this, &WindowFooter::showSelection);
    connect(&model_, &StorageModel::selectedChanged, this, &WindowFooter::showSelection);
    // The selected items' bytes can change with the items even when the selected paths stay the
    // same.
    connect(&model_, &StorageModel::itemsChanged, this, &WindowFooter::showSelection);
    // Each show method runs once here, because the signals only report later changes.
    showCoverage();
    showNotes();
    showStatus();
    showNotice();
    showPlanButton();
    showSelection();
}

void WindowFooter::showCoverage() {
    // The texts below are refreshed even while the row is hidden, so they are current when it
    // appears.
    coverage_->setVisible(model_.didScan());
    const ScanCoverage& coverage = model_.coverage();
    // Only the discovery-entry count asks for grouped digits; the unavailable-location count uses
    // the default.
    coverageCounts_->setText(text(
        Formatting::counted(coverage.checkedEntries, "discovery entry", "discovery entries",
                            Formatting::CountDigits::grouped) +
        " checked · " +
        Formatting::counted(coverage.skippedLocations, "unavailable location", "unavailable locations")));
    const OptionalDate& lastScan = model_.lastScan();
    // With no finished scan the date label is hidden and keeps its old text.
    lastFinished_->setVisible(lastScan.has_value());
    if (lastScan)
        lastFinished_->setText(QStringLiteral("Last finished ") + text(Formatting::dateTime(*lastScan)));
}

void WindowFooter::showNotes() {
    const Notes& notes = model_.notes();
    notes_->setVisible(!notes.empty());
    // Each new set of notes starts folded, as the first one did.
    if (notes.empty()) notesToggle_->setChecked(false);
    // The count is kept current even while the notes are hidden.
    notesToggle_->setText(QStringLiteral("Scan notes (%1)").arg(notes.size()));
    // One block per note, inserted as plain text, 8 points apart.
    notesText_->clear();
    QTextCursor cursor(notesText_->document());
    QTextBlockFormat spaced;
    spaced.setBottomMargin(8);
    // The first note goes into the document's existing block and later notes open new ones, so the
    // text has no empty leading block.
    for (std::size_t index = 0; index < notes.size(); ++index) {
        if (index > 0)
            cursor.insertBlock(spaced);
        else
            cursor.setBlockFormat(spaced);
        // A note ends in a path from disk: one line, its controls shown as marks,
        // its names in their order.
        cursor.insertText(text(UnicodeText::slashesInOrder(UnicodeText::onOneLine(notes[index]))));
    }
    // The text's own caret moved along with the insertions; read from the first note.
    notesText_->moveCursor(QTextCursor::Start);
    fitNotes();
}

// As tall as the notes, up to the limit; beyond it the text scrolls.
void WindowFooter::fitNotes() {
    // A folded notes box keeps its size; the toggle calls this again when it opens.
    if (!notesText_->isVisible()) return;
    QTextDocument* document = notesText_->document();
    // Wraps at the viewport's width, so the measured height matches what is shown.
    document->setTextWidth(notesText_->viewport()->width());
    // With no frame, frameWidth adds nothing: a 60-pixel document stays 60, while a 140-pixel one
    // is capped at 95 and scrolls.
    const int height = static_cast<int>(document->size().height()) + 2 * notesText_->frameWidth();
    notesText_->setFixedHeight(std::min(height, notesMaxHeight));
}

void WindowFooter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A width change rewraps the notes, so their height is measured again.
    fitNotes();
}

void WindowFooter::showStatus() {
    // Progress and failures may name an item or folder from disk.
    status_->setText(text(UnicodeText::slashesInOrder(UnicodeText::onOneLine(model_.status()))));
}

void WindowFooter::showNotice() {
    const OptionalObservation& observation = model_.lowSpaceObservation();
    lowSpace_->setVisible(observation.has_value());
    // The capacity notice shows only when there is no low-space observation; the observation wins
    // when both apply.
    capacityUnavailable_->setVisible(!observation && model_.capacityUnavailable());
    // The notice text is set only when there is an observation; when hidden it keeps its last
    // text.
    if (observation)
        lowSpaceText_->setText(
            QStringLiteral("Home drive: ") + text(Formatting::byteCount(observation->availableBytes)) +
            QStringLiteral(" available at ") + text(Formatting::dateTime(observation->date)) +
            QStringLiteral(". Below 20 GB."));
}

void WindowFooter::showPlanButton() {
    // The button appears once a plan exists and stays visible but disabled while the model is
    // busy.
    viewPlan_->setVisible(model_.plan().has_value());
    viewPlan_->setEnabled(!model_.busy());
}

void WindowFooter::showSelection() {
    const PathSet& selected = model_.selected();
    selectionBar_->setVisible(!selected.empty());
    // Set before the early return, so the button's state is right whenever the bar reappears.
    review_->setEnabled(!model_.busy());
    if (selected.empty()) return;
    // The count is of selected paths; the bytes are summed over the model's selectedItems.
    selectionSummary_->setText(QStringLiteral("%1 selected · ").arg(selected.size()) +
                               text(Formatting::byteCount(ItemTotals::bytes(model_.selectedItems()))) +
                               QStringLiteral(" estimated"));
}

} // namespace sorvane
