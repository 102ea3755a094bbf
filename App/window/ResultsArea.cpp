/*
 * Builds the area under the controls: a progress strip shown only while the state object is busy,
 * above a stacked widget that switches between an empty-state page, the results list and a
 * no-matches page. refresh is the one place that picks the page and fills its texts. It reruns on
 * every model signal that can change either, and on the results model's filter changes and resets.
 * Both text pages are wrapped in GivingPage, which refits its symbol and margins to the height
 * available on each resize, show and page switch, and scrolls whatever still does not fit.
 */
#include "App/window/ResultsArea.h"

#include "App/state/StorageModel.h"
#include "App/theme/SymbolView.h"
#include "App/theme/TextStyle.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandButtons.h"
#include "App/window/ResultsListModel.h"
#include "App/window/ResultsView.h"
#include "Core/base/UnicodeText.h"
#include "Core/paths/PathText.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

// The explicit length means a string_view that is not null-terminated is read only up to its size.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// This is the smallest height, in pixels, that both the results view and each text page keep.
constexpr int listFloor = 24;
// A page's margins, and what is left of them above and below when it is short of room.
constexpr int pageMargin = 24;
constexpr int tightMargin = 8;

// A side in pixels for a symbol designed `points` large next to a 13-point body.
int symbolSide(double points) {
    // For example, with a 16-pixel application font, a symbol designed at 48 points gets round(16
    // × 48 / 13) = round(59.08) = 59 pixels.
    return static_cast<int>(std::lround(QFontInfo(QApplication::font()).pixelSize() * points / 13.0));
}

QLabel* label(const QString& text, const QFont& font, QWidget* parent) {
    auto* made = new QLabel(text, parent);
    made->setFont(font);
    made->setAlignment(Qt::AlignHCenter);
    made->setWordWrap(true);
    // The text cannot be selected or clicked into, so these labels only display.
    made->setTextInteractionFlags(Qt::NoTextInteraction);
    return made;
}

QLabel* mutedLabel(const QString& text, const QFont& font, int maxWidth, QWidget* parent) {
    auto* made = label(text, font, parent);
    made->setMaximumWidth(maxWidth);
    Woodland::setColor(*made, QPalette::WindowText, Woodland::muted);
    return made;
}

// A vertical stack centred in the whole area, at most `width` wide: wrapped
// texts take the stack's width, so they keep their lines whole.
QVBoxLayout* centredStack(QWidget* area, int spacing, int width) {
    auto* outer = new QVBoxLayout(area);
    outer->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    // The equal stretches above and below centre the row vertically. pageMargin is only the
    // starting margin, since GivingPage::fit rewrites the top and bottom margins.
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* column = new QWidget(area);
    column->setMaximumWidth(width);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A factor of 100 against the side stretches' 1 gives the column nearly all the spare width
    // until it reaches `width`. After that the two sides split the rest evenly, which keeps the
    // column centred.
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

// A page that gives way in a short window: first the blank above and below it,
// then its symbol, and what is still too tall scrolls, so the header and footer
// around it keep their room and no text or button is squeezed.
class GivingPage final : public QScrollArea {
  public:
    GivingPage(QWidget* content, QWidget* symbol, QWidget* parent)
        : QScrollArea(parent), content_(content), symbol_(symbol) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The page's buttons take focus; the page itself is no stop of its own.
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        setWidget(content);
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        // The page keeps the same floor as the list, so a very short window leaves it a scrolling
        // strip instead of taking room from the header and footer.
        setMinimumHeight(listFloor);
        // A button reached by Tab scrolls into sight.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // focusChanged is application-wide, so the filter lets only widgets inside this page's
            // content scroll it. Using the page as the context object drops the connection when
            // the page is destroyed.
            if (now && content_->isAncestorOf(now)) ensureWidgetVisible(now);
        });
    }

    // Measured at the area's full width, so a scroll bar that comes or goes
    // cannot change the outcome.
    void fit() {
        QLayout* outer = content_->layout();
        const QMargins margins = outer->contentsMargins();
        const QSize room = maximumViewportSize();
        // Hiding the symbol saves its hinted height plus one gap of the column stack it sits in,
        // so both count as the symbol's cost.
        const int symbol = symbol_->sizeHint().height() + symbol_->parentWidget()->layout()->spacing();
        // bare removes the current top and bottom margins, and the symbol's cost only while it is
        // shown, so the same content gives the same bare whatever the last fit decided.
        const int bare =
            heightAt(room.width()) - margins.top() - margins.bottom() - (symbol_->isHidden() ? 0 : symbol);
        // Example with bare 200 and symbol 60: a room of 300 fits, because 200 + 60 + 16 ≤ 300,
        // and the margin becomes clamp((300 − 260) / 2, 8, 24) = 20. A room of 250 fails, so the
        // symbol hides and the margin becomes clamp(25, 8, 24) = 24.
        const bool withSymbol = bare + symbol + 2 * tightMargin <= room.height();
        symbol_->setHidden(!withSymbol);
        const int margin =
            std::clamp((room.height() - bare - (withSymbol ? symbol : 0)) / 2, tightMargin, pageMargin);
        outer->setContentsMargins(margins.left(), margin, margins.right(), margin);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // The page is refitted after the base class has handled the event, since the room it
        // measures is the scroll area's new size.
        fit();
    }
    void showEvent(QShowEvent* event) override {
        QScrollArea::showEvent(event);
        fit();
    }

  private:
    int heightAt(int width) const {
        // Height-for-width lets wrapped labels report their line count at this width. Content
        // without it, or returning a negative height, falls back to its size hint.
        const int height = content_->hasHeightForWidth() ? content_->heightForWidth(width) : -1;
        return height >= 0 ? height : content_->sizeHint().height();
    }

    QWidget* content_;
    QWidget* symbol_;
};

// The result is false when there are no items or when every item is kept. refresh then shows the
// "breathing room" texts in place of "No matches."
bool anyVisible(const StorageModel& model) {
    const auto& kept = model.kept();
    return std::any_of(model.items().begin(), model.items().end(),
                       [&](const StorageItem& item) { return !kept.contains(item.url); });
}

} // namespace

ResultsArea::ResultsArea(ResultsListModel& results, FileReveal& reveal, QWidget* parent)
    : QWidget(parent), results_(results), model_(results.storage()) {
    setObjectName(QStringLiteral("results-area"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The bar's row hides with it, padding and all, so an idle list starts right
    // under the controls.
    progressRow_ = new QWidget(this);
    auto* progressRow = new QHBoxLayout(progressRow_);
    progressRow->setContentsMargins(24, 8, 24, 4);
    auto* progress = new QProgressBar(progressRow_);
    progress->setObjectName(QStringLiteral("progress"));
    // A 0–0 range makes the bar an indeterminate busy indicator with no value to keep updated.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumHeight(6);
    progressRow->addWidget(progress);
    layout->addWidget(progressRow_);

    stack_ = new QStackedWidget(this);
    view_ = new ResultsView(results_, reveal, stack_);
    // The list is the part of the window that gives way: at the smallest window
    // with the notes open it keeps a strip, and the header and footer stay whole.
    view_->setMinimumHeight(listFloor);
    empty_ = makeEmptyState();
    noMatches_ = makeNoMatches();
    stack_->addWidget(empty_);
    stack_->addWidget(view_);
    stack_->addWidget(noMatches_);
    layout->addWidget(stack_, 1);

    connect(view_, &ResultsView::detailsRequested, this, &ResultsArea::detailsRequested);
    // Busy and didScan decide the page. Kept and items feed the no-matches texts and the kept
    // button. Scope and roots feed the empty state's caption and button label.
    for (const auto signal :
         {&StorageModel::busyChanged, &StorageModel::didScanChanged, &StorageModel::keptChanged,
          &StorageModel::itemsChanged, &StorageModel::scopeChanged, &StorageModel::rootsChanged})
        connect(&model_, signal, this, &ResultsArea::refresh);
    connect(&results_, &ResultsListModel::filteredChanged, this, &ResultsArea::refresh);
    connect(&results_, &QAbstractItemModel::modelReset, this, &ResultsArea::refresh);
    // Running refresh once at the end makes the first page and its texts match the state at
    // construction.
    refresh();
}

QWidget* ResultsArea::makeEmptyState() {
    // The page's content is made without a parent; GivingPage's setWidget takes it into the scroll
    // area.
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("empty-state"));
    auto* stack = centredStack(area, 16, 450);

    auto* symbol =
        new SymbolView("externaldrive.badge.magnifyingglass", Woodland::accent, symbolSide(48), area);
    stack->addWidget(symbol, 0, Qt::AlignHCenter);
    stack->addWidget(label(QStringLiteral("Find your next few gigabytes."),
                           textFont(TextStyle::title2, QFont::Medium), area));
    stack->addWidget(
        mutedLabel(QStringLiteral("Find project builds, simulator storage and temporary developer "
                                  "work folders, with process and Git evidence for review. No folder "
                                  "setup required."),
                   textFont(TextStyle::body), 450, area));
    // The caption starts empty; refresh fills it from suggestedLocations whenever the empty state
    // is shown.
    caption_ = mutedLabel({}, textFont(TextStyle::caption), 450, area);
    caption_->setObjectName(QStringLiteral("suggested-locations"));
    stack->addWidget(caption_);

    // The button has no text yet; refresh labels it by scan scope each time the empty state is
    // shown.
    startScan_ = new QPushButton(area);
    startScan_->setObjectName(QStringLiteral("start-scan"));
    startScan_->setAutoDefault(false);
    WoodlandButtons::prominent(*startScan_);
    connect(startScan_, &QPushButton::clicked, this, [this] { model_.scan(false); });
    stack->addWidget(startScan_, 0, Qt::AlignHCenter);

    auto* settings = new QPushButton(QStringLiteral("Scan settings…"), area);
    settings->setObjectName(QStringLiteral("empty-scan-settings"));
    settings->setAutoDefault(false);
    WoodlandButtons::tinted(*settings, Woodland::ink);
    // Clicking only emits settingsRequested; opening the settings is left to whoever listens.
    connect(settings, &QPushButton::clicked, this, &ResultsArea::settingsRequested);
    stack->addWidget(settings, 0, Qt::AlignHCenter);

    stack->addWidget(
        mutedLabel(QStringLiteral("Scanning reads metadata. This build can only preview cleanup plans."),
                   textFont(TextStyle::caption), 450, area));
    return new GivingPage(area, symbol, stack_);
}

QWidget* ResultsArea::makeNoMatches() {
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("no-matches"));
    auto* stack = centredStack(area, 12, 400);

    // This symbol is sized from the large-title font's pixel size, not from symbolSide's ratio to
    // the body font.
    const int side = QFontInfo(textFont(TextStyle::largeTitle)).pixelSize();
    auto* symbol = new SymbolView("checkmark.circle", Woodland::accent, side, area);
    stack->addWidget(symbol, 0, Qt::AlignHCenter);
    noMatchesTitle_ = label({}, textFont(TextStyle::title2), area);
    noMatchesTitle_->setObjectName(QStringLiteral("no-matches-title"));
    stack->addWidget(noMatchesTitle_);
    noMatchesText_ = mutedLabel({}, textFont(TextStyle::body), 400, area);
    noMatchesText_->setObjectName(QStringLiteral("no-matches-text"));
    stack->addWidget(noMatchesText_);

    showKept_ = new QPushButton(area);
    showKept_->setObjectName(QStringLiteral("no-matches-show-kept"));
    showKept_->setAutoDefault(false);
    connect(showKept_, &QPushButton::clicked, this, [this] {
        // Clearing the whole kept set brings every kept item back into the results at once, and
        // the state is then saved.
        model_.setKept({});
        model_.save();
    });
    stack->addWidget(showKept_, 0, Qt::AlignHCenter);
    return new GivingPage(area, symbol, stack_);
}

QString ResultsArea::suggestedLocations(const StorageModel& model) {
    // A whole-computer scan needs no location list, so it gets a fixed text.
    if (model.scope() == ScanScope::mac)
        return QStringLiteral("Ready to scan accessible local storage on this computer.");
    if (model.roots().empty())
        return QStringLiteral(
            "Known caches and Xcode locations are ready to scan. Add a custom project location anytime.");
    QStringList names;
    // There is one name per root, in the roots' order. Each is cut to its last path component by
    // the path helpers, put on one line and passed through namesInOrder, then joined with ", ".
    for (const auto& root : model.roots())
        names << qt(UnicodeText::namesInOrder(
            UnicodeText::onOneLine(PathText::lastComponent(PathText::withoutTrailingSlashes(root)))));
    return QStringLiteral("Suggested project locations: ") + names.join(QStringLiteral(", "));
}

ResultsArea::Shown ResultsArea::shown() const {
    // While busy the list shows even with zero filtered rows, so results can fill in during a
    // scan. After a scan, zero filtered rows shows the no-matches page. With no scan done and
    // nothing running, the empty state shows.
    if (model_.didScan() || model_.busy())
        return results_.filteredCount() > 0 || model_.busy() ? Shown::list : Shown::noMatches;
    return Shown::empty;
}

// Only the shown page asks for room: the empty state's height must not hold the
// header and footer back while the list is shown.
void ResultsArea::showPage(QWidget* page) {
    for (int index = 0; index < stack_->count(); ++index) {
        QWidget* each = stack_->widget(index);
        QSizePolicy policy = each->sizePolicy();
        // Ignored takes the hidden pages' size hints out of the stack's own hint.
        policy.setVerticalPolicy(each == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        each->setSizePolicy(policy);
    }
    stack_->setCurrentWidget(page);
    // Its texts may have changed how much room it needs.
    if (page != view_) static_cast<GivingPage*>(page)->fit();
}

void ResultsArea::refresh() {
    // The progress row is shown exactly while the state object is busy, whichever page is showing.
    progressRow_->setVisible(model_.busy());
    switch (shown()) {
    case Shown::empty:
        // Both texts are set again each time, since scope and roots may have changed while another
        // page was showing.
        caption_->setText(suggestedLocations(model_));
        startScan_->setText(model_.scope() == ScanScope::folders ? QStringLiteral("Scan folders")
                                                                 : QStringLiteral("Scan this computer"));
        showPage(empty_);
        break;
    case Shown::list:
        showPage(view_);
        break;
    case Shown::noMatches: {
        // "A little breathing room." appears only when there are no items or every item is kept.
        // Otherwise the filters hid the results, and the text suggests changing them.
        const bool nothingVisible = !anyVisible(model_);
        noMatchesTitle_->setText(nothingVisible ? QStringLiteral("A little breathing room.")
                                                : QStringLiteral("No matches."));
        noMatchesText_->setText(nothingVisible
                                    ? QStringLiteral("No matching storage found in accessible locations. "
                                                     "Review scan coverage or try a focused folder scan.")
                                    : QStringLiteral("Try another filter or age range."));
        // The button shows only when something is kept, and its label gives the count. For
        // example, 3 kept items read "Show kept items (3)".
        const auto kept = model_.kept().size();
        showKept_->setVisible(kept > 0);
        showKept_->setText(QStringLiteral("Show kept items (%1)").arg(kept));
        showPage(noMatches_);
        break;
    }
    }
}

} // namespace sorvane
