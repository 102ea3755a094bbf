/*
 * Serialises the plan's items, in order, as an indented JSON array; a JsonError from any one item
 * makes the whole result "[]".
 */
#include "Core/plan/CleanupPlan.h"

#include "Core/base/JsonCoding.h"

namespace sorvane {

std::string CleanupPlan::json() const {
    try {
        Json array = Json::array();
        for (const auto& item : items)
            array.push_back(item.toJson());
        return JsonCoding::dump(array, 2);
    } catch (const JsonError&) {
        return "[]";
    }
}

} // namespace sorvane
