#include "Core/platform/ScanActivity.h"

#include "Core/base/Interrupted.h"
#include "Core/base/TextFields.h"
#include "Core/platform/FolderListing.h"
#include "Core/platform/SysCalls.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane::ScanActivity {
namespace {

// One sysfs attribute as a word, without its newline; nothing when it is missing
// or unreadable. Attributes are a page at most; the ones read here are short.
std::optional<std::string> attribute(int supply, const char* name) {
    sys::FileDescriptor fd(sys::openat(supply, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    char buffer[64];
    const ssize_t got = retryInterrupted([&] { return sys::read(fd.get(), buffer, sizeof buffer); });
    if (got < 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    return std::string(text);
}

// Chargers that negotiate their voltage (USB PD) report 2, fixed ones 1; text
// that is no number says nothing about line power.
bool reportsOnline(const std::optional<std::string>& online) {
    if (!online) return false;
    const std::optional<std::int64_t> value = TextFields::decimalInteger(*online);
    return value && *value != 0;
}

bool isUsbType(std::string_view type) {
    // Older kernels name USB chargers by their kind: USB_DCP, USB_C, USB_PD…
    return type == "USB" || type.starts_with("USB_");
}

} // namespace

bool externallyPowered(const std::string& folder) {
    sys::FileDescriptor fd(sys::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return errno == ENOENT; // no power-supply class: no supplies
    FolderListing listing(std::move(fd));
    bool doubt = false;
    bool externalOnline = false;
    bool adapterListed = false; // a mains or USB supply or a UPS's line, online or not
    bool charging = false;
    bool full = false;
    bool systemSupply = false;
    bool discharging = false;
    FolderListing::Entry entry;
    while (listing.next(entry)) {
        // The class folder holds links to the devices: follow them.
        sys::FileDescriptor supply(sys::openat(listing.fd(), entry.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::optional<std::string> type = supply.valid() ? attribute(supply.get(), "type") : std::nullopt;
        if (!type) {
            doubt = true;
            continue;
        }
        if (*type == "Battery" || *type == "UPS") {
            // Without a scope attribute a battery powers the system.
            if (attribute(supply.get(), "scope").value_or("System") == "Device") continue;
            systemSupply = true;
            // A UPS may say whether it runs on line power, like an adapter.
            if (*type == "UPS") {
                std::optional<std::string> online = attribute(supply.get(), "online");
                if (online) adapterListed = true;
                if (reportsOnline(online)) externalOnline = true;
            }
            std::optional<std::string> status = attribute(supply.get(), "status");
            if (!status) {
                doubt = true;
            } else if (*status == "Discharging") {
                discharging = true;
            } else if (*status == "Charging") {
                charging = true;
            } else if (*status == "Full") {
                full = true;
            }
        } else if (*type == "Mains" || isUsbType(*type)) {
            systemSupply = true;
            adapterListed = true;
            if (reportsOnline(attribute(supply.get(), "online"))) externalOnline = true;
        } else {
            systemSupply = true;
        }
    }
    if (listing.error() != 0) doubt = true;

    // A supply we could not read might be a discharging battery.
    if (discharging || doubt) return false;
    // Some laptops and docks list no adapter at all, yet a battery charges only
    // on external power.
    if (externalOnline || charging) return true;
    // Some firmware keeps a full battery "Full" for a while after the plug is
    // pulled: an adapter or UPS line that reports itself offline outweighs it.
    if (full) return !adapterListed;
    return !systemSupply;
}

} // namespace sorvane::ScanActivity
