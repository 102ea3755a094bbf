#include "Core/CleanupPlan.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvane {
namespace {

TEST(CleanupPlan, JsonIsTheItemsPrettyPrintedWithSortedKeys) {
    const CleanupPlan plan{
        Uuid::random(),
        {{"/home/u/.npm/_cacache", "npm cache", PlannedOperation::moveFolderToTrash, 4096},
         {"/home/u/Library/Developer/CoreSimulator/Devices/0D2B2C4E-8B4A-4E4B-9C1D-3E8F2A6B7C10",
          "iPhone 15 \"Pro\" · iOS 17", PlannedOperation::eraseSimulator, -1}},
        {"Kept: This item changed after the scan. Scan again before cleaning it."}};
    EXPECT_EQ(plan.json(), R"([
  {
    "estimatedBytes": 4096,
    "operation": "moveFolderToTrash",
    "path": "/home/u/.npm/_cacache",
    "title": "npm cache"
  },
  {
    "estimatedBytes": -1,
    "operation": "eraseSimulator",
    "path": "/home/u/Library/Developer/CoreSimulator/Devices/0D2B2C4E-8B4A-4E4B-9C1D-3E8F2A6B7C10",
    "title": "iPhone 15 \"Pro\" · iOS 17"
  }
])");

    const auto parsed = JsonCoding::parse(plan.json());
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(PlannedItem::fromJson(parsed[0]), plan.items[0]);
    EXPECT_EQ(PlannedItem::fromJson(parsed[1]), plan.items[1]);
}

TEST(CleanupPlan, EmptyAndUnwritablePlans) {
    EXPECT_EQ(CleanupPlan{}.json(), "[]");
    // Only a hand-built plan can hold such an item: the planner refuses it.
    const CleanupPlan unwritable{
        Uuid::random(), {{"/home/u/a\xff", "a", PlannedOperation::moveFolderToTrash, 1}}, {}};
    EXPECT_EQ(unwritable.json(), "[]");
}

TEST(PlannedItem, DecodingIsStrict) {
    const PlannedItem item{"/p", "P", PlannedOperation::eraseSimulator, 7};
    EXPECT_EQ(
        PlannedItem::fromJson(JsonCoding::parse(
            R"({"path":"/p","title":"P","operation":"eraseSimulator","estimatedBytes":7,"extra":true})")),
        item);
    for (const char* text : {
             R"({"path":"/p","title":"P","operation":"EraseSimulator","estimatedBytes":7})",
             R"({"path":"/p","title":"P","operation":"delete","estimatedBytes":7})",
             R"({"path":"/p","title":"P","estimatedBytes":7})",
             R"({"path":"/p","title":"P","operation":"eraseSimulator","estimatedBytes":7.5})",
             R"({"path":"/p","title":"P","operation":"eraseSimulator","estimatedBytes":"7"})",
             R"({"path":"/p","operation":"eraseSimulator","estimatedBytes":7})",
             R"(["/p"])",
         })
        EXPECT_THROW(PlannedItem::fromJson(JsonCoding::parse(text)), JsonError) << text;
}

} // namespace
} // namespace sorvane
