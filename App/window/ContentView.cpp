/*
 * Builds the main window: a horizontal splitter with the sidebar on the left and, on the right, a
 * detail column of header, controls row, results list and footer, each side on its own Woodland
 * background. The window owns a ResultsListModel built over the storage model, and the sidebar's
 * category choice drives it. It uses the context's folder chooser when one is given and otherwise
 * makes and owns a system one. The storage model's busy, scanning, paused and scope signals
 * refresh the toolbar, and the busy signal also turns the detail surface's motion on or off.
 */
#include "App/window/ContentView.h"

#include "App/sheets/FolderChooser.h"
#include "App/state/StorageModel.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandBackground.h"
#include "App/theme/WoodlandButtons.h"
#include "App/theme/WoodlandMotion.h"
#include "App/window/ControlsRow.h"
#include "App/window/ResultsArea.h"
#include "App/window/ResultsListModel.h"
#include "App/window/ResultsView.h"
#include "App/window/Sidebar.h"
#include "App/window/StorageHeader.h"
#include "App/window/WindowFooter.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace sorvane {

namespace {

// Sidebar widths in pixels: the sidebar's ground is held between 205 and 260, and the splitter
// starts it at 220.
constexpr int sidebarMinimum = 205;
constexpr int sidebarFirst = 220;
constexpr int sidebarMaximum = 260;

} // namespace

// When no chooser is passed, folders_ refers to the owned systemFolders_, so it relies on
// systemFolders_ being initialised first.
ContentView::ContentView(StorageModel& model, const Context& context, QWidget* parent)
    : QMainWindow(parent), model_(model), results_(new ResultsListModel(model, context.now, this)),
      reveal_(context.reveal),
      systemFolders_(context.folders ? nullptr : std::make_unique<SystemFolderChooser>()),
      folders_(context.folders ? *context.folders : *systemFolders_) {
    setWindowTitle(QStringLiteral("Developer storage"));
    // The toolbar stays: no menu to hide it.
    setContextMenuPolicy(Qt::PreventContextMenu);
    WoodlandButtons::pressOnReturn(*this);
    WoodlandButtons::holdFocusWhileDisabled(*this);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("split"));
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    Woodland::setColor(*split, QPalette::Window, Woodland::rule);
    split->addWidget(makeSidebar(context.display));
    split->addWidget(makeDetail(context));
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The oversized second entry hands the detail side all remaining width, while the sidebar's
    // minimum and maximum still bound its share.
    split->setSizes({sidebarFirst, 100'000});
    setCentralWidget(split);

    makeToolbar();

    // These connections follow makeDetail because motion_ is only set there.
    connect(&model_, &StorageModel::busyChanged, this, [this] {
        motion_->setWorking(model_.busy());
        updateToolbar();
    });
    connect(&model_, &StorageModel::scanningChanged, this, &ContentView::updateToolbar);
    connect(&model_, &StorageModel::pausedChanged, this, &ContentView::updateToolbar);
    connect(&model_, &StorageModel::scopeChanged, this, &ContentView::updateToolbar);
    // The signals report only changes, so motion and toolbar are brought in line with the model's
    // state once here.
    motion_->setWorking(model_.busy());
    updateToolbar();
}

ContentView::~ContentView() = default;

QWidget* ContentView::makeSidebar(const DisplaySettings& display) {
    auto* ground = new WoodlandBackground(WoodlandBackground::Surface::sidebar, display);
    ground->setObjectName(QStringLiteral("sidebar"));
    ground->setMinimumWidth(sidebarMinimum);
    ground->setMaximumWidth(sidebarMaximum);
    auto* layout = new QVBoxLayout(ground);
    layout->setContentsMargins(0, 0, 0, 0);
    sidebar_ = new Sidebar(model_, ground);
    layout->addWidget(sidebar_);
    connect(sidebar_, &Sidebar::categoryChosen, results_, &ResultsListModel::setCategory);
    return ground;
}

// Header, controls row, results and footer over the main surface and its leaves.
QWidget* ContentView::makeDetail(const Context& context) {
    auto* ground = new WoodlandBackground(WoodlandBackground::Surface::main, context.display);
    ground->setObjectName(QStringLiteral("detail"));
    // The motion belongs to the detail surface, and motion_ is a pointer into it.
    motion_ = &ground->addMotion();
    auto* column = new QVBoxLayout(ground);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new StorageHeader(model_, ground));

    auto* controls = new ControlsRow(*results_, ground);
    controls->setAutoFillBackground(true);
    Woodland::setColor(*controls, QPalette::Window, Woodland::main);
    column->addWidget(controls);

    auto* results = new ResultsArea(*results_, context.reveal, ground);
    // The leaves are not redrawn behind the list's rows, nor the rows over them.
    ResultsView* list = results->view();
    list_ = list;
    // The region the list reports as covered by its rows is left out of the motion's drawing and
    // is asked for again on each call.
    motion_->addCover(*list->viewport(), [list] { return list->coveredRegion(); });
    connect(results, &ResultsArea::settingsRequested, this, [this] { setSettings(true); });
    connect(results, &ResultsArea::detailsRequested, this,
            [this](const StorageItem& item) { setInspecting(item); });
    column->addWidget(results, 1);

    auto* footer = new WindowFooter(model_, ground);
    footer->setObjectName(QStringLiteral("footer"));
    connect(footer, &WindowFooter::viewPlanRequested, this, [this] { setShowPlan(true); });
    connect(footer, &WindowFooter::reviewRequested, this, [this] { setReview(true); });
    column->addWidget(footer);
    return ground;
}

const ResultFilters& ContentView::filters() const {
    return results_->filters();
}

// The sidebar's categoryChosen only flows into the results model, so a category set from elsewhere
// is passed to both to keep the sidebar's highlight in step.
void ContentView::setCategory(const std::optional<std::string>& category) {
    results_->setCategory(category);
    sidebar_->setCategory(category);
}

} // namespace sorvane
