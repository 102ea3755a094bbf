/*
 * Shows a CleanupPlan for review. The constructor stacks a notice, then a scroll area with one
 * block per plan item in the plan's order, then a footer. plannedBlock builds each block from the
 * item's title, its operationText wording, its path shortened against the home folder, and its
 * estimated size. Copy puts plan_.json() on the clipboard given at construction, and Done accepts.
 */
#include "App/sheets/PlanSheet.h"

#include "App/sheets/SheetLayout.h"
#include "App/sheets/SheetScrollArea.h"
#include "App/theme/Woodland.h"
#include "Core/base/Formatting.h"
#include "Core/paths/PathText.h"

#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane {

using SheetLayout::qt;

// The switch has no default, so moveFolderToTrash and any value outside the enumerators both end
// at the trash wording below.
std::string_view PlanSheet::operationText(PlannedOperation operation) {
    switch (operation) {
    case PlannedOperation::eraseSimulator:
        return "Would permanently erase this simulator";
    case PlannedOperation::moveFolderToTrash:
        break;
    }
    return "Would move this folder to Trash";
}

namespace {

QWidget* plannedBlock(const PlannedItem& item, const std::string& home) {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(SheetLayout::text(SheetLayout::oneLine(item.title), textFont(TextStyle::headline)));
    column->addWidget(
        SheetLayout::text(qt(PlanSheet::operationText(item.operation)), textFont(TextStyle::callout)));
    // The shown path is shortened against `home` and may lose its start; the tooltip below carries
    // the whole path.
    QLabel* path =
        SheetLayout::selectableText(SheetLayout::oneLine(PathText::abbreviatedPath(item.path, home)),
                                    SheetLayout::monospaced(textFont(TextStyle::caption)));
    path->setToolTip(SheetLayout::oneLine(item.path));
    column->addWidget(path);
    column->addWidget(SheetLayout::text(
        QStringLiteral("Estimated on disk: %1").arg(qt(Formatting::byteCount(item.estimatedBytes))),
        textFont(TextStyle::caption), &Woodland::muted));
    return block;
}

} // namespace

PlanSheet::PlanSheet(CleanupPlan plan, std::string home, QClipboard& clipboard, QWidget* parent)
    : QDialog(parent), plan_(std::move(plan)), home_(std::move(home)), clipboard_(clipboard) {
    setWindowTitle(QStringLiteral("Plan"));
    QVBoxLayout* column = SheetLayout::column(*this, width, padding);
    column->addWidget(
        SheetLayout::symbolLabel("lock.shield", Woodland::ink,
                                 SheetLayout::text(QStringLiteral("Preview only. Nothing changed."),
                                                   textFont(TextStyle::title2, QFont::DemiBold))));
    column->addWidget(
        SheetLayout::text(QStringLiteral("This plan is for review. No files have changed, and this "
                                         "version does not run cleanup actions."),
                          textFont(TextStyle::body), &Woodland::muted));
    // scrollArea sets `blocks` through its reference parameter; it stays null until that call
    // returns.
    QVBoxLayout* blocks = nullptr;
    column->addWidget(SheetLayout::scrollArea(*this, scrollHeight, 14, blocks));
    // An empty plan leaves the scroll area with no blocks.
    for (const auto& item : plan_.items)
        blocks->addWidget(plannedBlock(item, home_));

    QHBoxLayout* footer = SheetLayout::footer();
    QPushButton* copy = SheetLayout::button(QStringLiteral("Copy plan as JSON"));
    QPushButton* done = SheetLayout::button(QStringLiteral("Done"));
    // Done is the dialog's default button; Copy, made by SheetLayout::button, is not auto-default.
    done->setDefault(true);
    footer->addWidget(copy);
    footer->addStretch(1);
    footer->addWidget(done);
    column->addLayout(footer);
    connect(copy, &QPushButton::clicked, this, &PlanSheet::copyJSON);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // Runs last because it measures the finished layout to fix the sheet's height, so widgets
    // added after it would not count.
    SheetLayout::fit(*this);
}

// setText replaces whatever the clipboard held, in every format, with this one text.
void PlanSheet::copyJSON() {
    clipboard_.setText(qt(plan_.json()));
}

} // namespace sorvane
