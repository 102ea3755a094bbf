#pragma once

#include "Core/base/Date.h"
#include "Core/base/JsonFwd.h"
#include "Core/model/Measurement.h"
#include "Core/model/SafetyAssessment.h"
#include "Core/model/StorageKind.h"

#include <optional>
#include <string>

namespace sorvane {

// One found location, identified by its path.
struct StorageItem {
    std::string url{}; // absolute path; canonical when built through make()
    StorageKind kind = StorageKind::review;
    std::string title{};
    std::string explanation{};
    std::string rebuild{};
    Measurement measurement{};
    std::optional<std::string> deviceID{};
    std::optional<Date> lastBoot{};
    std::optional<std::string> protection{};
    std::optional<SafetyAssessment> safety{};
    std::optional<std::string> workspaceGroup{};

    // The item with the canonical form of `fields.url` and every other field
    // unchanged; written with designated initialisers:
    //     StorageItem::make({.url = path, .kind = StorageKind::caches, .title = "npm", ...})
    static StorageItem make(StorageItem fields);

    // The path without a trailing "/".
    std::string id() const;
    bool selectable() const;

    friend bool operator==(const StorageItem&, const StorageItem&) = default;

    // Throws JsonError for a path or text that is not valid UTF-8.
    Json toJson() const;
    // Keeps the URL's path as stored, without canonicalising it.
    static StorageItem fromJson(const Json& json);
};

} // namespace sorvane
