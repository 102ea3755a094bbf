#pragma once

#include "Core/base/Date.h"
#include "Core/base/Uuid.h"
#include "Core/model/SafetyAssessment.h"
#include "Core/model/StorageItem.h"

namespace sorvane {

struct ScanConfiguration;

// The one operation through which the scanner and the single-item re-check ask
// for an item's safety assessment.
class StorageSafetyAuditing {
  public:
    virtual ~StorageSafetyAuditing() = default;

    // Never fails: whatever cannot be observed is recorded as unknown or left out.
    // Runs on the caller's thread; no further observation starts after `deadline`.
    virtual SafetyAssessment inspect(const StorageItem& item, const ScanConfiguration& configuration,
                                     const Uuid& runID, Date deadline) = 0;
};

} // namespace sorvane
