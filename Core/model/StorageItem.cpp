/*
 * Builds, identifies and serialises found storage items. make canonicalises the path, and id
 * strips trailing slashes to give the key. selectable decides from the kind, protection,
 * measurement and safety verdict whether the user may pick the item. toJson stores the path as a
 * file URL and refuses text that is not valid UTF-8, and fromJson decodes the URL back into a
 * path.
 */
#include "Core/model/StorageItem.h"

#include "Core/base/JsonCoding.h"
#include "Core/paths/CanonicalPaths.h"

namespace sorvane {

using namespace JsonCoding;

StorageItem StorageItem::make(StorageItem fields) {
    fields.url = FileInspection::canonicalURL(fields.url);
    return fields;
}

std::string StorageItem::id() const {
    std::string path = url;
    // Stops at one character, so "/" stays "/" while "/a/b//" becomes "/a/b".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool StorageItem::selectable() const {
    // Work folders and items to review are never selectable, whatever their verdict says.
    if (kind == StorageKind::workspaces || kind == StorageKind::review) return false;
    // Any protection text, or a measurement that is not complete, also rules the item out.
    if (protection || !measurement.complete) return false;
    // An item with no assessment is selectable. With an assessment, only auto and recommend allow
    // selection, so blocked and never keep the item out.
    return !safety || safety->verdict == CleanupVerdict::auto_ ||
           safety->verdict == CleanupVerdict::recommend;
}

Json StorageItem::toJson() const {
    Json json = Json::object();
    // The path is written as a file URL, and fromJson decodes it with pathFromFileURL.
    json["url"] = fileURLString(url);
    json["kind"] = rawValue(kind);
    json["title"] = title;
    json["explanation"] = explanation;
    json["rebuild"] = rebuild;
    json["measurement"] = measurement.toJson();
    if (deviceID) json["deviceID"] = *deviceID;
    if (lastBoot) json["lastBoot"] = dateJson(*lastBoot);
    if (protection) json["protection"] = *protection;
    if (safety) json["safety"] = safety->toJson();
    if (workspaceGroup) json["workspaceGroup"] = *workspaceGroup;
    // Fail here, not later inside a writer, when any text cannot be JSON.
    for (const auto& [key, value] : json.items())
        if (value.is_string() && !isValidUTF8(value.get_ref<const std::string&>()))
            throw JsonError("\"" + key + "\" is not valid UTF-8");
    return json;
}

StorageItem StorageItem::fromJson(const Json& json) {
    StorageItem item;
    const auto path = pathFromFileURL(stringValue(requireKey(json, "url")));
    if (!path) throw JsonError("\"url\" is not a file URL");
    item.url = *path;
    item.kind = enumValue<StorageKind>(requireKey(json, "kind"));
    item.title = stringValue(requireKey(json, "title"));
    item.explanation = stringValue(requireKey(json, "explanation"));
    item.rebuild = stringValue(requireKey(json, "rebuild"));
    item.measurement = Measurement::fromJson(requireKey(json, "measurement"));
    // Optional fields missing from the object stay empty, matching toJson, which writes them only
    // when they are set.
    if (const auto* value = optionalKey(json, "deviceID")) item.deviceID = stringValue(*value);
    if (const auto* value = optionalKey(json, "lastBoot")) item.lastBoot = dateValue(*value);
    if (const auto* value = optionalKey(json, "protection")) item.protection = stringValue(*value);
    if (const auto* value = optionalKey(json, "safety")) item.safety = SafetyAssessment::fromJson(*value);
    if (const auto* value = optionalKey(json, "workspaceGroup")) item.workspaceGroup = stringValue(*value);
    return item;
}

} // namespace sorvane
