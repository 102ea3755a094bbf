#pragma once

#include "Core/base/Date.h"
#include "Core/base/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane {

// What one measuring walk found for one folder.
struct Measurement {
    std::int64_t bytes = 0;        // allocated bytes of non-folder entries, each file once
    std::int64_t logicalBytes = 0; // logical sizes of the same entries
    std::int64_t files = 0;        // distinct non-folder entries
    std::optional<Date> modified;  // newest change of any inspected entry, folders included
    std::string fingerprint;       // 64 lowercase hex digits, or empty when no walk took place
    bool complete = true;

    friend bool operator==(const Measurement&, const Measurement&) = default;

    Json toJson() const;
    static Measurement fromJson(const Json& json);
};

} // namespace sorvane
