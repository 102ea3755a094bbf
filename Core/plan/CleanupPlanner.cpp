/*
 * Builds a preview plan by rechecking every selected item through check(), which either returns
 * the operation to propose or throws the refusal. make() catches each throw and records it in
 * kept, so one refused item never stops the others. Checks run cheapest first: text, selectability
 * and scan rules, then a fresh full measurement, then, for simulator items alone, the
 * acknowledgement and an inventory lookup.
 */
#include "Core/plan/CleanupPlanner.h"

#include "Core/base/JsonCoding.h"
#include "Core/base/ScanCancellation.h"
#include "Core/base/TextFields.h"
#include "Core/files/FileInspection.h"
#include "Core/model/StorageError.h"
#include "Core/scan/ScannerRules.h"

#include <algorithm>
#include <exception>
#include <string_view>

namespace sorvane::CleanupPlanner {

namespace {

constexpr std::string_view shutdownState = "Shutdown";

// The operation the item may be planned with; throws the refusal.
PlannedOperation check(const StorageItem& item, const ScanConfiguration& configuration,
                       SimulatorManaging& simulators, bool acknowledgeSimulatorRisk) {
    // A plan is read as JSON: an item it could not hold is no target either.
    const bool writable = JsonCoding::isValidUTF8(item.url) && JsonCoding::isValidUTF8(item.title);
    // Text the JSON writer would reject, an item that is not selectable, or one the scan rules no
    // longer recognise is refused as an unsafe path.
    if (!writable || !item.selectable() || !Scanner::recognized(item, configuration))
        throw StorageError::unsafePath();

    // A cancellation that is never triggered lets the fresh walk run until it ends or reaches
    // measurementEntryLimit.
    ScanCancellation neverStopped;
    const Measurement fresh = FileInspection::measure(
        item.url, neverStopped, Date::max(), FileInspection::measurementEntryLimit, configuration.profile);
    // A walk cut short proves nothing, so it is refused rather than compared.
    if (!fresh.complete) throw StorageError::incomplete();
    // A different fingerprint means the folder changed after the scan, so the scanned size would
    // no longer describe it.
    if (fresh.fingerprint != item.measurement.fingerprint) throw StorageError::changed();

    // Items without a device ID are plain folders and are never held up by the simulator
    // acknowledgement or inventory.
    if (!item.deviceID) return PlannedOperation::moveFolderToTrash;
    if (!acknowledgeSimulatorRisk)
        throw StorageError::command("Simulator data loss has not been acknowledged.");

    const auto devices = simulators.inventory();
    // Both sides are compared in ASCII uppercase, so "abc-1" and "ABC-1" name the same device.
    const std::string wanted = TextFields::asciiUppercased(*item.deviceID);
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const SimulatorDevice& d) {
        return TextFields::asciiUppercased(d.udid) == wanted;
    });
    if (device == devices.end()) throw StorageError::simulatorUnavailable();
    // Only a device whose state is exactly "Shutdown" may be proposed for erasing; any other state
    // is refused as running.
    if (device->state != shutdownState) throw StorageError::simulatorRunning();
    return PlannedOperation::eraseSimulator;
}

} // namespace

CleanupPlan make(const std::vector<StorageItem>& items, const ScanConfiguration& configuration,
                 SimulatorManaging& simulators, bool acknowledgeSimulatorRisk) {
    CleanupPlan plan{Uuid::random(), {}, {}};
    for (const auto& item : items) {
        try {
            const PlannedOperation operation =
                check(item, configuration, simulators, acknowledgeSimulatorRisk);
            // The scan's size, not the fresh one: the fresh walk only proves nothing changed.
            plan.items.push_back({item.url, item.title, operation, item.measurement.bytes});
        } catch (const std::exception& error) {
            // A refused item leaves no entry in items, so the items keep input order and each
            // refusal reads as the title, ": ", and the exception's message.
            plan.kept.push_back(item.title + ": " + error.what());
        }
    }
    return plan;
}

} // namespace sorvane::CleanupPlanner
