// Plan building: the planner checks copies of the selected items on the scan
// lane; the preview plan and its refusals come back to the main thread.

#include "App/state/BackgroundPool.h"
#include "App/state/StorageModel.h"
#include "Core/base/Formatting.h"
#include "Core/model/StorageError.h"
#include "Core/plan/CleanupPlanner.h"

#include <QMetaObject>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane {

namespace {

// Stands in when the model has no simulator tool: every simulator item is kept.
class NoSimulators final : public SimulatorManaging {
  public:
    std::vector<SimulatorDevice> inventory() override { throw StorageError::simulatorUnavailable(); }
};

std::string previewStatus(std::size_t count) {
    return "Preview ready for " + Formatting::counted(static_cast<std::int64_t>(count), "item", "items") +
           ". No files moved or deleted.";
}

} // namespace

void StorageModel::createPlan(bool allowSimulators) {
    if (busy_) return;
    assign(busy_, true, &StorageModel::busyChanged);

    std::vector<StorageItem> chosen;
    for (const StorageItem& item : selectedItems())
        chosen.push_back(item);
    std::shared_ptr<SimulatorManaging> simulators = services_.simulators;
    if (!simulators) simulators = std::make_shared<NoSimulators>();

    auto task = [this, chosen = std::move(chosen), configuration = configuration(),
                 simulators = std::move(simulators), allowSimulators] {
        std::optional<CleanupPlan> plan;
        try {
            plan = CleanupPlanner::make(chosen, configuration, *simulators, allowSimulators);
        } catch (const std::exception&) {
            // The planner turns every refusal into a note; only memory can run out.
        }
        QMetaObject::invokeMethod(
            this,
            [this, plan = std::move(plan)]() mutable {
                if (!plan) {
                    assign(busy_, false, &StorageModel::busyChanged);
                    return;
                }
                const std::vector<std::string> kept = plan->kept;
                const std::size_t count = plan->items.size();
                assign(plan_, OptionalPlan(std::move(plan)), &StorageModel::planChanged);
                if (!kept.empty()) {
                    notes_.insert(notes_.end(), kept.begin(), kept.end());
                    emit notesChanged();
                }
                assign(busy_, false, &StorageModel::busyChanged);
                setStatus(previewStatus(count));
            },
            Qt::QueuedConnection);
    };
    pool_->run(BackgroundPool::Lane::scan, std::move(task));
}

} // namespace sorvane
