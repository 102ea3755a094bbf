/*
 * Tests ScanActivity::externallyPowered against fake sysfs power-supply trees built in a temporary
 * folder. Each case maps supply names to attribute files, which are written under devices/<name>
 * and reached through power_supply/<name> links, as in sysfs. The expected values set the rules.
 * No supplies, or no class folder at all, means external power. A discharging system battery means
 * battery power. Device-scoped batteries are ignored. An unreadable or missing type, or an unknown
 * supply kind alone, gives false.
 */
#include "Core/platform/ScanActivity.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sorvane {
namespace {

// One power supply as sysfs shows it: attribute name -> content. An attribute
// written as "<folder>" is made a folder, so reading it fails.
using Supply = std::map<std::string, std::string>;

// The name is traced on failure. supplies maps each supply's folder name to its attributes, and
// expected is the result externallyPowered must return.
struct Case {
    const char* name;
    std::map<std::string, Supply> supplies;
    bool expected;
};

// Values end with a newline as sysfs writes them, so the reader must trim it. One USB_PD case
// omits the newline and must still parse.
Supply battery(const char* status) {
    return {{"type", "Battery\n"}, {"status", std::string(status) + "\n"}};
}
Supply upsOn(const char* online, const char* status) {
    return {
        {"type", "UPS\n"}, {"online", std::string(online) + "\n"}, {"status", std::string(status) + "\n"}};
}
Supply mains(const char* online) {
    return {{"type", "Mains\n"}, {"online", std::string(online) + "\n"}};
}

// The mouse battery carries scope Device, so it is ignored. The ups copy keeps the battery's
// status under type UPS. The systemScoped battery states scope System and still counts.
TEST(Power, SupplyTreesDecideExternalPower) {
    Supply mouse = battery("Discharging");
    mouse["scope"] = "Device\n";
    Supply ups = battery("Discharging");
    ups["type"] = "UPS\n";
    Supply systemScoped = battery("Discharging");
    systemScoped["scope"] = "System\n";

    // Online must be numeric: "1" and "2" count, and "yes" does not. With no adapter listed, a
    // charging or full battery means external power, and "Not charging" does not. With an adapter
    // offline, charging still counts but full does not. Any discharging battery wins over a
    // charging one. A UPS counts when online unless it discharges, and a full UPS without an
    // online attribute counts.
    const std::vector<Case> cases = {
        {"no supplies (a desktop)", {}, true},
        {"a discharging system battery", {{"BAT0", battery("Discharging")}}, false},
        {"discharging beside mains online", {{"AC", mains("1")}, {"BAT0", battery("Discharging")}}, false},
        {"a discharging UPS", {{"ups", ups}}, false},
        {"a battery scoped to the system", {{"AC", mains("1")}, {"BAT0", systemScoped}}, false},
        {"charging on mains", {{"AC", mains("1")}, {"BAT0", battery("Charging")}}, true},
        {"full on mains", {{"ADP1", mains("1")}, {"BAT1", battery("Full")}}, true},
        {"USB online",
         {{"usb", {{"type", "USB\n"}, {"online", "1\n"}}}, {"BAT0", battery("Not charging")}},
         true},
        {"an older kernel's USB charger type", {{"usb", {{"type", "USB_PD\n"}, {"online", "1"}}}}, true},
        {"a USB-C charger that negotiated its voltage",
         {{"ucsi", {{"type", "USB\n"}, {"online", "2\n"}}}, {"BAT0", battery("Not charging")}},
         true},
        {"mains reporting a word as online",
         {{"AC", mains("yes")}, {"BAT0", battery("Not charging")}},
         false},
        {"mains offline, battery not discharging", {{"AC", mains("0")}, {"BAT0", battery("Unknown")}}, false},
        {"mains offline alone", {{"AC", mains("0")}}, false},
        {"only a mouse battery, discharging", {{"hidpp_battery_0", mouse}}, true},
        {"a mouse battery beside mains online", {{"AC", mains("1")}, {"hidpp_battery_0", mouse}}, true},
        {"a system battery whose status cannot be read",
         {{"AC", mains("1")}, {"BAT0", {{"type", "Battery\n"}, {"status", "<folder>"}}}},
         false},
        {"a supply whose type cannot be read", {{"AC", mains("1")}, {"odd", {{"type", "<folder>"}}}}, false},
        {"a supply without a type", {{"AC", mains("1")}, {"odd", {{"status", "Discharging\n"}}}}, false},
        {"mains without an online attribute", {{"AC", {{"type", "Mains\n"}}}}, false},
        {"an unknown kind of supply only", {{"wl", {{"type", "Wireless\n"}, {"online", "0\n"}}}}, false},
        // Laptops and docks that list no adapter: the battery alone tells.
        {"a charging battery, no adapter listed", {{"BAT0", battery("Charging")}}, true},
        {"a full battery, no adapter listed", {{"BAT0", battery("Full")}}, true},
        {"a battery not charging, no adapter listed", {{"BAT0", battery("Not charging")}}, false},
        {"a charging battery beside an adapter offline",
         {{"AC", mains("0")}, {"BAT0", battery("Charging")}},
         true},
        {"a full battery beside an adapter offline", {{"AC", mains("0")}, {"BAT0", battery("Full")}}, false},
        {"a full battery beside a USB port offline",
         {{"usb", {{"type", "USB\n"}, {"online", "0\n"}}}, {"BAT0", battery("Full")}},
         false},
        {"one battery charging, another discharging",
         {{"BAT0", battery("Charging")}, {"BAT1", battery("Discharging")}},
         false},
        {"a UPS on line power", {{"ups", upsOn("1", "Unknown")}}, true},
        {"a UPS on line power, charging", {{"ups", upsOn("1", "Charging")}}, true},
        {"a full UPS off line power", {{"ups", upsOn("0", "Full")}}, false},
        {"a full UPS that reports no line", {{"ups", {{"type", "UPS\n"}, {"status", "Full\n"}}}}, true},
        {"a UPS off line power", {{"ups", upsOn("0", "Unknown")}}, false},
        {"a UPS on line power that says it discharges", {{"ups", upsOn("1", "Discharging")}}, false},
    };
    // Each case gets a fresh temporary folder, so supplies from one case never appear in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        // sysfs lists each supply as a link to its device folder.
        for (const auto& [name, attributes] : c.supplies) {
            root.makeDir("devices/" + name);
            for (const auto& [attribute, content] : attributes) {
                // A folder stands where a file is expected, so reading that attribute fails. This
                // exercises the unreadable-attribute paths.
                if (content == "<folder>") {
                    root.makeDir("devices/" + name + "/" + attribute);
                } else {
                    root.writeFile("devices/" + name + "/" + attribute, content);
                }
            }
            root.makeDir("power_supply");
            // The relative target resolves from inside power_supply to devices/<name>, so the
            // class entry is a link, as in sysfs.
            root.symlink("../devices/" + name, "power_supply/" + name);
        }
        // Ensures the class folder exists even when there are no supplies, so the empty case tests
        // an empty folder and not a missing one.
        root.makeDir("power_supply");
        EXPECT_EQ(ScanActivity::externallyPowered(root / "power_supply"), c.expected);
    }
}

// A missing class folder counts as having no supplies and returns true. A path that is a regular
// file returns false.
TEST(Power, TheFolderItself) {
    test::TempDir root;
    EXPECT_TRUE(ScanActivity::externallyPowered(root / "missing")) << "no power-supply class: no supplies";
    root.writeFile("not-a-folder", "");
    EXPECT_FALSE(ScanActivity::externallyPowered(root / "not-a-folder"));
}

} // namespace
} // namespace sorvane
