// The single-item safety re-check: a fresh measurement and a fresh audit of one
// shown item on the scan lane, with copies; the result replaces the item on the
// main thread.

#include "App/state/BackgroundPool.h"
#include "App/state/StorageModel.h"
#include "Core/base/ScanCancellation.h"
#include "Core/base/Uuid.h"
#include "Core/files/FileInspection.h"
#include "Core/history/ScanHistory.h"
#include "Core/safety/SystemStorageSafetyAuditor.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace sorvane {

namespace {

StorageItem recheck(StorageItem item, ScanCancellation& cancellation, const ScanConfiguration& configuration,
                    const std::function<std::shared_ptr<StorageSafetyCommandRunning>()>& makeRunner) {
    // The walk and the commands keep time by the system clock, so the deadline does too.
    const Date deadline = std::chrono::system_clock::now() + StorageModel::safetyCheckTimeLimit;
    Measurement measurement = FileInspection::measure(
        item.url, cancellation, deadline, FileInspection::measurementEntryLimit, configuration.profile);
    // Measured again now, so no longer a saved result; any other protection stays.
    if (item.protection == ScanHistory::savedResultProtection) item.protection.reset();
    item.url = FileInspection::canonicalURL(item.url, configuration.profile);
    item.measurement = std::move(measurement);
    item.safety.reset();

    // Every auditor gets a runner of its own.
    std::shared_ptr<StorageSafetyCommandRunning> runner =
        makeRunner ? makeRunner() : std::make_shared<SystemStorageSafetyCommandRunner>();
    SystemStorageSafetyAuditor auditor(configuration.home, cancellation, std::move(runner), {},
                                       configuration.profile);
    item.safety = auditor.inspect(item, configuration, Uuid::random(), deadline);
    return item;
}

} // namespace

void StorageModel::checkSafety(const StorageItem& item) {
    if (busy_) return;
    if (item.kind == StorageKind::review) {
        setStatus(reviewRecheckStatus);
        return;
    }
    assign(busy_, true, &StorageModel::busyChanged);
    setStatus(checkingSafetyStatus);
    // Replacing the token lets stopScan() end the re-check early.
    cancellation_ = std::make_shared<ScanCancellation>();

    auto task = [this, item, token = cancellation_, configuration = configuration(),
                 makeRunner = services_.makeSafetyRunner] {
        std::optional<StorageItem> result;
        try {
            result = recheck(item, *token, configuration, makeRunner);
        } catch (const std::exception&) {
            // Only memory can run out here; the item then stays as it was shown.
        }
        QMetaObject::invokeMethod(
            this,
            [this, started = item.url, result = std::move(result)]() mutable {
                auto& shown = items();
                const auto found = std::find_if(shown.begin(), shown.end(), [&](const StorageItem& entry) {
                    return entry.url == started;
                });
                const bool selectable = result && result->selectable();
                if (result && found != shown.end()) {
                    itemList_->replace(static_cast<std::size_t>(found - shown.begin()), std::move(*result));
                    emit itemsChanged();
                }
                if (!selectable && selected_.contains(started)) {
                    PathSet remaining = selected_;
                    remaining.erase(started);
                    assign(selected_, std::move(remaining), &StorageModel::selectedChanged);
                }
                assign(busy_, false, &StorageModel::busyChanged);
                setStatus(safetyUpdatedStatus);
            },
            Qt::QueuedConnection);
    };
    pool_->run(BackgroundPool::Lane::scan, std::move(task));
}

} // namespace sorvane
