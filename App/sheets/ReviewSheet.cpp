/*
 * Shows the items about to go into a preview plan and asks before calling `perform`. Each item
 * becomes a block from itemBlock, with its symbol, title, size, URL, explanation and rebuild note.
 * When any item carries a deviceID, an acknowledgement box is added, and the confirm button stays
 * disabled until the box is checked. confirm then passes the box's last state to `perform` and
 * accepts the sheet.
 */
#include "App/sheets/ReviewSheet.h"

#include "App/sheets/SheetLayout.h"
#include "App/sheets/SheetScrollArea.h"
#include "App/sheets/WrappingToggle.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandButtons.h"
#include "Core/base/Formatting.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

using SheetLayout::qt;

namespace {

QWidget* itemBlock(const StorageItem& item) {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* heading = new QHBoxLayout;
    heading->addWidget(SheetLayout::symbolLabel(symbol(item.kind), Woodland::ink,
                                                SheetLayout::text(SheetLayout::oneLine(item.title),
                                                                  textFont(TextStyle::headline))),
                       1);
    auto* size = new QLabel(qt(Formatting::byteCount(item.measurement.bytes)));
    size->setFont(textFont(TextStyle::body));
    // Aligned to the top so that a title which wraps to several lines keeps the size beside its
    // first line.
    heading->addWidget(size, 0, Qt::AlignTop);
    column->addLayout(heading);
    // The URL is selectable so it can be copied, and oneLine flattens it to a single line.
    column->addWidget(SheetLayout::selectableText(SheetLayout::oneLine(item.url),
                                                  textFont(TextStyle::caption), &Woodland::muted));
    column->addWidget(SheetLayout::text(qt(item.explanation), textFont(TextStyle::callout)));
    column->addWidget(SheetLayout::symbolLabel(
        "arrow.triangle.2.circlepath", Woodland::muted,
        SheetLayout::text(qt(item.rebuild), textFont(TextStyle::caption), &Woodland::muted)));
    return block;
}

} // namespace

ReviewSheet::ReviewSheet(std::vector<StorageItem> items, Perform perform, QWidget* parent)
    : QDialog(parent), items_(std::move(items)), perform_(std::move(perform)) {
    setWindowTitle(QStringLiteral("Review plan"));
    QVBoxLayout* column = SheetLayout::column(*this, width, padding);
    column->addWidget(SheetLayout::text(QStringLiteral("Preview a cleanup plan."),
                                        textFont(TextStyle::title2, QFont::DemiBold)));
    column->addWidget(
        SheetLayout::text(QStringLiteral("This build does not move or delete anything. It only records "
                                         "proposed actions for your manual review."),
                          textFont(TextStyle::body), &Woodland::muted));
    QVBoxLayout* blocks = nullptr;
    column->addWidget(SheetLayout::scrollArea(*this, scrollHeight, 16, blocks));
    for (const auto& item : items_)
        blocks->addWidget(itemBlock(item));
    column->addWidget(SheetLayout::text(
        QStringLiteral(
            "Changed items are kept. Close builds and development servers first. Disk-space estimates can "
            "differ because of shared blocks (reflinks, snapshots) and hard links."),
        textFont(TextStyle::caption), &Woodland::muted));

    // An item counts as a simulator only when deviceID holds a value; for example, three items
    // with one deviceID set turn on the acknowledgement.
    const bool simulator = std::any_of(items_.begin(), items_.end(),
                                       [](const StorageItem& item) { return item.deviceID.has_value(); });
    // Stays null without a simulator, so no toggle is made and nothing connects to it below.
    QCheckBox* acknowledgement = nullptr;
    if (simulator) {
        auto* toggle =
            new WrappingToggle(QStringLiteral("I understand that actually erasing a simulator would "
                                              "permanently lose its apps and data. This is a preview only."));
        acknowledgement = toggle->box();
        acknowledgement->setObjectName(QStringLiteral("erase-ack"));
        Woodland::setColor(*toggle, QPalette::WindowText, Woodland::warning);
        column->addWidget(toggle);
    }

    QHBoxLayout* footer = SheetLayout::footer();
    QPushButton* cancel = SheetLayout::button(QStringLiteral("Cancel"), "cleanup-cancel");
    // Not the default: confirming takes a click, never Return.
    confirm_ = SheetLayout::button(QStringLiteral("Create preview plan"), "confirm-cleanup");
    WoodlandButtons::prominent(*confirm_);
    // Enabled at once when no simulator is listed; otherwise it stays disabled until the
    // acknowledgement is checked.
    confirm_->setEnabled(!simulator);
    footer->addStretch(1);
    footer->addWidget(cancel);
    footer->addWidget(confirm_);
    column->addLayout(footer);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &ReviewSheet::confirm);
    if (acknowledgement)
        connect(acknowledgement, &QCheckBox::toggled, this, [this](bool on) {
            acknowledged_ = on;
            confirm_->setEnabled(on);
        });
    SheetLayout::fit(*this);
}

void ReviewSheet::confirm() {
    // acknowledged_ is false whenever no simulator was listed. perform_ runs before accept(),
    // while the sheet is still open, and an empty Perform is skipped.
    if (perform_) perform_(acknowledged_);
    accept();
}

} // namespace sorvane
