// The detail sheet. Map of this file, in order:
//   the two texts of the size-change rows (changedSize, observedRate)
//   the sheet built once, its rows filled from the current item on every change
//   the three actions

#include "App/sheets/DetailSheet.h"

#include "App/safety/SafetyEvidenceView.h"
#include "App/sheets/LabelledValue.h"
#include "App/sheets/SheetLayout.h"
#include "App/sheets/SheetScrollArea.h"
#include "App/state/FileReveal.h"
#include "App/state/StorageModel.h"
#include "App/theme/SymbolView.h"
#include "App/theme/Woodland.h"
#include "Core/base/Formatting.h"
#include "Core/base/UnicodeText.h"
#include "Core/paths/PathText.h"

#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace sorvane {

using SheetLayout::qt;

// Zero gives "No change". A positive delta gets an explicit "+" before byteCount's text, and a
// negative one gets the typographic minus before its magnitude.
std::string DetailSheet::changedSize(std::int64_t delta) {
    if (delta == 0) return "No change";
    if (delta > 0) return "+" + Formatting::byteCount(delta);
    // The magnitude of the most negative delta does not fit a signed count.
    return "\u2212" + Formatting::byteCountMagnitude(delta);
}

// The unit is chosen by absolute size, so negative rates scale the same way as positive ones. For
// example, -1234 has magnitude 1234, which reaches 1e3, so it is divided to -1.234 and shown in
// KB. Anything under 1000 keeps divisor 1 and "bytes".
std::string DetailSheet::observedRate(double bytesPerDay) {
    struct Unit {
        double divisor;
        const char* name;
    };
    // Largest first: the loop stops at the first divisor the magnitude reaches, so this order
    // decides the unit.
    static constexpr std::array<Unit, 4> units{{{1e12, "TB"}, {1e9, "GB"}, {1e6, "MB"}, {1e3, "KB"}}};
    const double magnitude = std::fabs(bytesPerDay);
    Unit unit{1, "bytes"};
    for (const Unit& candidate : units)
        if (magnitude >= candidate.divisor) {
            unit = candidate;
            break;
        }
    // Only strictly positive rates get "+". Zero gets no sign, and a negative rate's sign comes
    // from the formatted number, an ASCII hyphen as in the header's example, unlike changedSize's
    // U+2212.
    std::string text = bytesPerDay > 0 ? "+" : "";
    text += Formatting::decimal(bytesPerDay / unit.divisor, 1, 3);
    text += ' ';
    text += unit.name;
    text += "/day";
    return text;
}

namespace {

// An absent date shows the caller's fallback, "Unknown" or "Not recorded".
QString date(const std::optional<Date>& value, const char* missing) {
    return value ? qt(Formatting::dateTime(*value)) : QString::fromUtf8(missing);
}

// Byte test: any byte of 0x80 or above belongs to a multibyte UTF-8 sequence.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Equal paths, canonically equivalent spellings included.
bool samePath(const std::string& a, const std::string& b) {
    // Byte-equal paths match at once.
    if (a == b) return true;
    // Two different all-ASCII strings cannot become equal through composition, so normalisation is
    // skipped for them.
    if (isASCII(a) && isASCII(b)) return false;
    // Comparing composed forms makes a precomposed letter match the same letter spelled with a
    // combining mark.
    return UnicodeText::composed(a) == UnicodeText::composed(b);
}

} // namespace

// Every widget is created once here with empty text, and refresh fills them. shown_ starts empty,
// so the final refresh always draws.
DetailSheet::DetailSheet(StorageItem item, StorageModel& model, FileReveal& reveal, QWidget* parent)
    : QDialog(parent), item_(std::move(item)), model_(model), reveal_(reveal) {
    setWindowTitle(QStringLiteral("Details"));
    QVBoxLayout* column = SheetLayout::column(*this, width, padding);
    const QFont caption = textFont(TextStyle::caption);
    const auto captionText = [&caption](const char* text) {
        return SheetLayout::text(QString::fromUtf8(text), caption, &Woodland::muted);
    };

    title_ = SheetLayout::text(QString(), textFont(TextStyle::title2, QFont::DemiBold));
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // The symbol is sized from the title font, as the evidence panel sizes its symbols.
    symbol_ = new SymbolView(symbol(item_.kind), Woodland::ink, QFontInfo(title_->font()).pixelSize() + 2);
    titleRow->addWidget(symbol_, 0, Qt::AlignTop);
    titleRow->addWidget(title_, 1);
    column->addLayout(titleRow);
    path_ = SheetLayout::selectableText(QString(), SheetLayout::monospaced(textFont(TextStyle::callout)));
    column->addWidget(path_);

    // The call sets content_, which every row below is added to.
    scroll_ = SheetLayout::scrollArea(*this, scrollHeight, contentSpacing, content_);
    column->addWidget(scroll_);
    explanation_ = SheetLayout::text(QString(), textFont(TextStyle::body));
    content_->addWidget(explanation_);
    bytes_ = new LabelledValue(QStringLiteral("Estimated on disk"), QString());
    content_->addWidget(bytes_);
    logicalBytes_ = new LabelledValue(QStringLiteral("Logical file size"), QString());
    content_->addWidget(logicalBytes_);
    content_->addWidget(
        captionText("Allocated and logical sizes are estimates. Shared extents (reflinks) and snapshots "
                    "can make actual reclaimed space different."));
    // An empty container; showGrowth replaces its rows on each redraw and hides it when there is
    // no change.
    growth_ = new QWidget;
    auto* growthRows = new QVBoxLayout(growth_);
    growthRows->setContentsMargins(0, 0, 0, 0);
    growthRows->setSpacing(contentSpacing);
    content_->addWidget(growth_);
    files_ = new LabelledValue(QStringLiteral("Files"), QString());
    content_->addWidget(files_);
    modified_ = new LabelledValue(QStringLiteral("Last changed"), QString());
    content_->addWidget(modified_);
    lastBoot_ = new LabelledValue(QStringLiteral("Last boot (metadata)"), QString());
    content_->addWidget(lastBoot_);
    lastBootCaption_ =
        captionText("A device's metadata may omit its last boot. A change/access date is not proof of use.");
    content_->addWidget(lastBootCaption_);
    heading_ = SheetLayout::text(QString(), textFont(TextStyle::headline));
    content_->addWidget(heading_);
    rebuild_ = SheetLayout::selectableText(QString(), SheetLayout::monospaced(textFont(TextStyle::callout)));
    content_->addWidget(rebuild_);
    protectionText_ = SheetLayout::text(QString(), textFont(TextStyle::body), &Woodland::warning);
    protection_ = SheetLayout::symbolLabel("lock.fill", Woodland::warning, protectionText_);
    content_->addWidget(protection_);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    Woodland::setColor(*divider, QPalette::WindowText, Woodland::rule);
    content_->addWidget(divider);
    // Built from the opening item; display passes each newer version to it through setItem.
    evidence_ = new SafetyEvidenceView(item_);
    content_->addWidget(evidence_);
    check_ = SheetLayout::button(QStringLiteral("Check safety again"), "check-safety");
    content_->addWidget(check_, 0, Qt::AlignLeft);
    reviewCaption_ =
        captionText("This total excludes builds and caches listed separately. Run a new scan to refresh "
                    "the aggregate without counting those items twice.");
    content_->addWidget(reviewCaption_);

    QHBoxLayout* footer = SheetLayout::footer();
    QPushButton* showInFiles = SheetLayout::button(QStringLiteral("Show in File Manager"));
    QPushButton* keep = SheetLayout::button(QStringLiteral("Keep this item"));
    QPushButton* done = SheetLayout::button(QStringLiteral("Done"));
    done->setDefault(true);
    footer->addWidget(showInFiles);
    footer->addWidget(keep);
    footer->addStretch(1);
    footer->addWidget(done);
    column->addLayout(footer);
    // Why the item could not be shown, under the button that tried.
    revealProblem_ = SheetLayout::text(QString(), caption, &Woodland::warning);
    revealProblem_->setObjectName(QStringLiteral("reveal-problem"));
    revealProblem_->hide();
    column->addWidget(revealProblem_);

    connect(check_, &QPushButton::clicked, this, &DetailSheet::checkSafety);
    connect(showInFiles, &QPushButton::clicked, this, &DetailSheet::revealItem);
    connect(keep, &QPushButton::clicked, this, &DetailSheet::keepItem);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // All three signals go to refresh. Changes that leave the item, its size change and the busy
    // flag as they were still update the check button but redraw nothing.
    connect(&model_, &StorageModel::itemsChanged, this, &DetailSheet::refresh);
    connect(&model_, &StorageModel::growthChangesChanged, this, &DetailSheet::refresh);
    connect(&model_, &StorageModel::busyChanged, this, &DetailSheet::refresh);
    refresh();
}

// A linear search by path. When the model no longer lists the path, the item the sheet opened with
// is returned. The result is a copy, so later model changes do not alter it.
StorageItem DetailSheet::current() const {
    const auto& items = model_.items();
    const auto found = std::find_if(items.begin(), items.end(), [this](const StorageItem& entry) {
        return samePath(entry.url, item_.url);
    });
    return found != items.end() ? *found : item_;
}

// Called on every change of the model's items, size changes or busy flag; the
// rows are redrawn only when what they show changed, so a running scan does not
// reset the scroll position or a selection.
void DetailSheet::refresh() {
    // Growth is looked up only for a complete measurement, and by the exact url string; an
    // incomplete measurement shows no growth rows.
    StorageItem item = current();
    std::optional<StorageGrowthChange> change;
    if (item.measurement.complete)
        if (const auto found = model_.growthChanges().find(item.url); found != model_.growthChanges().end())
            change = found->second;
    // Re-evaluated on every call, even when nothing is redrawn, so the button follows the busy
    // flag. It is always disabled for review items.
    check_->setEnabled(!model_.busy() && item.kind != StorageKind::review);
    // An unchanged item and change leave every row alone, which keeps the scroll position and any
    // selection during a running scan.
    if (shown_ == item && shownChange_ == change) return;
    display(item, change);
    shown_ = std::move(item);
    shownChange_ = std::move(change);
}

void DetailSheet::display(const StorageItem& item, const std::optional<StorageGrowthChange>& change) {
    // The scroll position is read before any text changes, because fit and new rows can move it.
    // It is restored afterwards.
    const int scrolled = scroll_->verticalScrollBar()->value();
    const Measurement& measurement = item.measurement;
    symbol_->setSymbol(symbol(item.kind), Woodland::ink);
    title_->setText(SheetLayout::oneLine(item.title));
    path_->setText(SheetLayout::oneLine(PathText::abbreviatedPath(item.url, model_.home())));
    path_->setToolTip(SheetLayout::oneLine(item.url));
    explanation_->setText(qt(item.explanation));
    bytes_->setValue(qt(Formatting::byteCount(measurement.bytes)));
    logicalBytes_->setValue(qt(Formatting::byteCount(measurement.logicalBytes)));
    showGrowth(change);
    files_->setValue(QString::number(measurement.files));
    modified_->setValue(date(measurement.modified, "Unknown"));
    // The last-boot value and its caption appear only for simulators.
    const bool simulator = item.kind == StorageKind::simulators;
    lastBoot_->setVisible(simulator);
    lastBootCaption_->setVisible(simulator);
    lastBoot_->setValue(date(item.lastBoot, "Not recorded"));
    // Review and workspaces items get guidance rather than recreation steps, under the same row.
    const bool manual = item.kind == StorageKind::review || item.kind == StorageKind::workspaces;
    heading_->setText(manual ? QStringLiteral("Review guidance") : QStringLiteral("To recreate"));
    rebuild_->setText(qt(item.rebuild));
    protection_->setVisible(item.protection.has_value());
    // An absent protection clears the text as well as hiding the row.
    protectionText_->setText(qt(item.protection.value_or(std::string())));
    evidence_->setItem(item);
    reviewCaption_->setVisible(item.kind == StorageKind::review);
    SheetLayout::fit(*this);
    scroll_->verticalScrollBar()->setValue(scrolled);
    // Rows made just now in the open sheet show, and count, only once the event
    // loop has run: fit again then.
    QMetaObject::invokeMethod(
        this,
        [this, scrolled] {
            SheetLayout::fit(*this);
            scroll_->verticalScrollBar()->setValue(scrolled);
        },
        Qt::QueuedConnection);
}

// Each call deletes the previous rows before adding new ones. With a change, it adds two delta
// rows, then the two rate rows and their caption only when both rates exist, and always the
// observation-window caption. If only one rate is known, no rate rows appear.
void DetailSheet::showGrowth(const std::optional<StorageGrowthChange>& change) {
    QLayout* rows = growth_->layout();
    while (QLayoutItem* row = rows->takeAt(0)) {
        delete row->widget();
        delete row;
    }
    growth_->setVisible(change.has_value());
    if (!change) return;
    const auto add = [rows](QWidget* row) { rows->addWidget(row); };
    const QFont caption = textFont(TextStyle::caption);
    add(new LabelledValue(QStringLiteral("On-disk change"), qt(changedSize(change->allocatedDelta))));
    add(new LabelledValue(QStringLiteral("Logical size change"), qt(changedSize(change->logicalDelta))));
    const auto allocatedRate = change->allocatedBytesPerDay();
    const auto logicalRate = change->logicalBytesPerDay();
    if (allocatedRate && logicalRate) {
        add(new LabelledValue(QStringLiteral("Observed on-disk rate"), qt(observedRate(*allocatedRate))));
        add(new LabelledValue(QStringLiteral("Observed logical rate"), qt(observedRate(*logicalRate))));
        add(SheetLayout::text(
            QStringLiteral("Daily-equivalent change across this observation window, not a forecast."),
            caption, &Woodland::muted));
    }
    // %1 is the earlier observation and %2 the later one.
    add(SheetLayout::text(
        QStringLiteral("Observed from %1 to %2. These are observed totals at this path, not space "
                       "freed. Recreated folders may contain different files.")
            .arg(qt(Formatting::dateTime(change->previousDate)), qt(Formatting::dateTime(change->date))),
        caption, &Woodland::muted));
}

// Uses current(), so the check runs on the model's latest version of the item rather than the one
// the sheet opened with.
void DetailSheet::checkSafety() {
    model_.checkSafety(current());
}

// A problem from an earlier attempt is hidden first, and the sheet is refitted so it shrinks back.
void DetailSheet::revealItem() {
    if (revealProblem_->isVisible()) {
        revealProblem_->hide();
        SheetLayout::fit(*this);
    }
    // The reveal may answer after the sheet is gone; the QPointer becomes null then, and the
    // callback does nothing.
    reveal_.reveal(current().url, [sheet = QPointer<DetailSheet>(this)](const std::string& sentence) {
        if (!sheet) return;
        sheet->revealProblem_->setText(qt(sentence));
        sheet->revealProblem_->show();
        SheetLayout::fit(*sheet);
    });
}

// Records the keep on the model's current version, then closes the sheet.
void DetailSheet::keepItem() {
    model_.keep(current());
    accept();
}

} // namespace sorvane
