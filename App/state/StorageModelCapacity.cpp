// The home volume's capacity: the free-space text and the low-space notice.
// Readings are taken on the files lane; the main thread only judges them.

#include "App/state/BackgroundPool.h"
#include "App/state/StorageModel.h"
#include "Core/base/Formatting.h"
#include "Core/policy/LowSpacePolicy.h"

#include <QMetaObject>

namespace sorvane {

// At most one reading waits at a time, however long the lane is busy.
void StorageModel::readCapacity() {
    if (capacityReadPending_) return;
    capacityReadPending_ = true;
    pool_->run(BackgroundPool::Lane::files, [this, read = services_.readCapacity, home = home_] {
        const auto reading = read(home);
        QMetaObject::invokeMethod(
            this,
            [this, reading] {
                capacityReadPending_ = false;
                showCapacity(reading);
            },
            Qt::QueuedConnection);
    });
}

void StorageModel::showCapacity(const CapacityReading& reading) {
    std::string text =
        reading.volume ? Formatting::byteCount(reading.volume->availableBytes) + std::string(freeSpaceSuffix)
                       : std::string(freeSpaceUnavailable);
    assign(freeSpace_, std::move(text), &StorageModel::freeSpaceChanged);
}

void StorageModel::refreshCapacityNotice(const CapacityReading& reading, Date readAt) {
    if (!lowSpaceWarnings_) {
        assign(lowSpaceObservation_, OptionalObservation(), &StorageModel::lowSpaceObservationChanged);
        assign(capacityUnavailable_, false, &StorageModel::capacityUnavailableChanged);
        return;
    }
    // A volume that does not say it is local counts as not local.
    if (!reading.safeLocalHome || !reading.volume || reading.volume->isLocal != true) {
        applyCapacityObservation(std::nullopt);
        return;
    }
    applyCapacityObservation(StorageCapacityObservation{.availableBytes = reading.volume->availableBytes,
                                                        .totalBytes = reading.volume->totalBytes,
                                                        .date = readAt});
}

void StorageModel::applyCapacityObservation(const OptionalObservation& observation) {
    const auto state = LowSpacePolicy::evaluate(lowSpaceWarnings_, observation, services_.now());
    assign(lowSpaceObservation_, state == LowSpacePolicy::State::low ? observation : OptionalObservation(),
           &StorageModel::lowSpaceObservationChanged);
    assign(capacityUnavailable_, state == LowSpacePolicy::State::unknown,
           &StorageModel::capacityUnavailableChanged);
}

} // namespace sorvane
