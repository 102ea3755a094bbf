/*
 * Builds a read-only panel of labels from one StorageItem's safety assessment and rebuilds it in
 * full whenever the item changes. The constructor and setItem both store the item and call
 * rebuild. rebuild deletes every widget in the vertical layout, then adds, top to bottom: the
 * verdict headline with a shield, a fixed caution, a prompt when there is no assessment, one row
 * per observation, and the still-unverified line. SafetyPresentation supplies the wording and the
 * ordering; this file only lays the texts out, colours them and names them.
 */
#include "App/safety/SafetyEvidenceView.h"

#include "App/safety/SafetyPresentation.h"
#include "App/theme/SymbolView.h"
#include "App/theme/TextStyle.h"
#include "App/theme/Woodland.h"
#include "Core/base/Formatting.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sorvane {

namespace {

// The size is passed explicitly, so the view does not need to be null-terminated.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Plain text keeps item-provided strings such as details from being read as rich text. A null
// colour keeps the palette's default text colour.
QLabel* text(const QString& content, const QFont& font, const AdaptiveColor* color, QWidget* parent) {
    auto* made = new QLabel(content, parent);
    made->setFont(font);
    made->setWordWrap(true);
    made->setTextFormat(Qt::PlainText);
    if (color) Woodland::setColor(*made, QPalette::WindowText, *color);
    return made;
}

// A symbol before a text, as a label with an icon shows them.
QWidget* labelled(std::string_view symbol, const AdaptiveColor& color, QLabel* label, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    label->setParent(row);
    // The symbol tracks the text's real pixel size, even for fonts set in points. For example, a
    // 13-pixel caption gets a 15-pixel symbol. AlignTop keeps the symbol beside the first line
    // when the text wraps.
    const int side = QFontInfo(label->font()).pixelSize() + 2;
    layout->addWidget(new SymbolView(symbol, color, side, row), 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

// Unknown, and any value outside the enum, falls through to the question mark.
std::string_view outcomeSymbol(SafetyCheckOutcome outcome) {
    switch (outcome) {
    case SafetyCheckOutcome::passed:
        return "checkmark.circle";
    case SafetyCheckOutcome::failed:
        return "exclamationmark.shield";
    case SafetyCheckOutcome::unknown:
        break;
    }
    return "questionmark.circle";
}

} // namespace

SafetyEvidenceView::SafetyEvidenceView(StorageItem item, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("safety-evidence"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    rebuild();
}

void SafetyEvidenceView::setItem(StorageItem item) {
    item_ = std::move(item);
    rebuild();
}

void SafetyEvidenceView::rebuild() {
    // Empties the layout before refilling it. Deleting each row widget also deletes the labels
    // parented to it, and the layout item is freed separately.
    while (auto* child = layout_->takeAt(0)) {
        delete child->widget();
        delete child;
    }

    // Only a review candidate gets the accent colour and the checked shield. Every other verdict,
    // and an item with no assessment, gets the warning colour and the half shield.
    const bool recommended = safetyRecommended(item_);
    const auto& verdictColor = recommended ? Woodland::accent : Woodland::warning;
    auto* verdict = text(qt(safetyTitle(item_)), textFont(TextStyle::headline), &verdictColor, this);
    verdict->setObjectName(QStringLiteral("safety-verdict"));
    layout_->addWidget(
        labelled(recommended ? "checkmark.shield" : "shield.lefthalf.filled", verdictColor, verdict, this));

    layout_->addWidget(
        text(QStringLiteral("These are read-only observations, not permission to delete. Refresh "
                            "before making a manual decision."),
             textFont(TextStyle::caption), &Woodland::muted, this));
    // With no assessment, orderedEvidence returns nothing, so this prompt is the only body text.
    if (!item_.safety)
        layout_->addWidget(
            text(QStringLiteral("Run a safety check to inspect processes and local Git state. Saved "
                                "scans never authorize cleanup."),
                 textFont(TextStyle::callout), nullptr, this));

    // Rows are named safety-observation-0, -1, … in display order, so the worst observation is
    // always number 0.
    int position = 0;
    for (const auto& evidence : orderedEvidence(item_)) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("safety-observation-%1").arg(position++));
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        // Only failed observations are drawn in the warning colour. Unknown and passed ones use
        // ink, and the symbol shares the title's colour.
        const bool failed = evidence.outcome == SafetyCheckOutcome::failed;
        const auto& titleColor = failed ? Woodland::warning : Woodland::ink;
        auto* title = text(qt(displayTitle(evidence.check)), textFont(TextStyle::callout, QFont::Medium),
                           &titleColor, row);
        stack->addWidget(labelled(outcomeSymbol(evidence.outcome), titleColor, title, row));
        auto* detail = text(qt(evidence.detail), textFont(TextStyle::caption), nullptr, row);
        // The detail stays selectable so it can be copied.
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        stack->addWidget(detail);
        stack->addWidget(text(QStringLiteral("Observed ") + qt(Formatting::standardTime(evidence.observedAt)),
                              textFont(TextStyle::caption2), &Woodland::muted, row));
        layout_->addWidget(row);
    }

    // Present only when blockers name checks that have no observation.
    if (const auto line = stillUnverifiedLine(item_)) {
        auto* unverified = text(qt(*line), textFont(TextStyle::caption), &Woodland::warning, this);
        unverified->setObjectName(QStringLiteral("safety-unverified"));
        layout_->addWidget(unverified);
    }
}

} // namespace sorvane
