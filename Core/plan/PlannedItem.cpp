/*
 * Converts a PlannedItem to and from a JSON object. Writing throws JsonError for a path or title
 * that is not valid UTF-8; reading requires all four keys through requireKey.
 */
#include "Core/plan/PlannedItem.h"

#include "Core/base/JsonCoding.h"

namespace sorvane {

using namespace JsonCoding;

namespace {

// Returns the text unchanged so it can be assigned directly, or throws with the offending key
// named in quotes.
const std::string& writable(const std::string& text, const char* key) {
    if (!isValidUTF8(text)) throw JsonError(std::string("\"") + key + "\" is not valid UTF-8");
    return text;
}

} // namespace

Json PlannedItem::toJson() const {
    Json json = Json::object();
    json["estimatedBytes"] = estimatedBytes;
    json["operation"] = rawValue(operation);
    json["path"] = writable(path, "path");
    json["title"] = writable(title, "title");
    return json;
}

PlannedItem PlannedItem::fromJson(const Json& json) {
    PlannedItem item;
    item.path = stringValue(requireKey(json, "path"));
    item.title = stringValue(requireKey(json, "title"));
    item.operation = enumValue<PlannedOperation>(requireKey(json, "operation"));
    item.estimatedBytes = int64Value(requireKey(json, "estimatedBytes"));
    return item;
}

} // namespace sorvane
