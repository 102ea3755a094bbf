/*
 * Converts scan coverage to and from JSON. The roots are written as one array and read back
 * element by element, which keeps their walk order.
 */
#include "Core/model/ScanCoverage.h"

#include "Core/base/JsonCoding.h"

namespace sorvane {

using namespace JsonCoding;

Json ScanCoverage::toJson() const {
    Json json = Json::object();
    json["checkedEntries"] = checkedEntries;
    json["skippedLocations"] = skippedLocations;
    json["limited"] = limited;
    json["roots"] = roots;
    return json;
}

ScanCoverage ScanCoverage::fromJson(const Json& json) {
    ScanCoverage coverage;
    coverage.checkedEntries = int64Value(requireKey(json, "checkedEntries"));
    coverage.skippedLocations = int64Value(requireKey(json, "skippedLocations"));
    coverage.limited = boolValue(requireKey(json, "limited"));
    // An empty "roots" array gives no roots. The key itself still goes through requireKey.
    for (const auto& root : requireArray(requireKey(json, "roots")))
        coverage.roots.push_back(stringValue(root));
    return coverage;
}

} // namespace sorvane
