#pragma once

#include <string>

namespace sorvane::ScanActivity {

inline constexpr const char* powerSupplyFolder = "/sys/class/power_supply";

// Whether the computer runs on external power, from the kernel's power-supply
// class folder (injectable for tests). The app's automatic refresh asks this on
// every tick and scans only when it is true, so every doubt answers false:
//   - a system battery or UPS reporting "Discharging": false;
//   - otherwise a mains or USB supply or a UPS that is online: true;
//   - a battery or UPS reporting "Charging": true; "Full": true unless a mains
//     or USB supply or a UPS's line is listed and none is online;
//   - no supplies at all, or only device batteries (a mouse, a headset): true;
//   - anything else, or a folder or attribute that cannot be read: false.
bool externallyPowered(const std::string& folder = powerSupplyFolder);

} // namespace sorvane::ScanActivity
