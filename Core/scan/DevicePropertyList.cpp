#include "Core/scan/DevicePropertyList.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::DevicePropertyList {

namespace {

constexpr std::string_view binaryMagic = "bplist00";
constexpr std::size_t trailerSize = 32;

std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The object table of a binary list: who refers to whom. Only what the depth
// needs is read; the parser itself judges everything else.
class BinaryObjects {
  public:
    explicit BinaryObjects(std::string_view bytes) : bytes_(bytes) {}

    bool readTrailer() {
        if (bytes_.size() < binaryMagic.size() + trailerSize) return false;
        const std::size_t trailer = bytes_.size() - trailerSize;
        offsetSize_ = static_cast<unsigned char>(bytes_[trailer + 6]);
        referenceSize_ = static_cast<unsigned char>(bytes_[trailer + 7]);
        const std::uint64_t count = bigEndian(bytes_, trailer + 8, 8);
        top_ = bigEndian(bytes_, trailer + 16, 8);
        const std::uint64_t table = bigEndian(bytes_, trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8) return false;
        if (count == 0 || count > bytes_.size() || top_ >= count) return false;
        if (table < binaryMagic.size() || table > trailer || (trailer - table) / offsetSize_ < count)
            return false;
        count_ = static_cast<std::size_t>(count);
        table_ = static_cast<std::size_t>(table);
        return true;
    }

    std::size_t count() const { return count_; }
    std::size_t top() const { return static_cast<std::size_t>(top_); }

    enum class Kind { scalar, container, malformed };

    // Whether the object is a container, and then the objects it refers to.
    Kind children(std::size_t object, std::vector<std::size_t>& children) const {
        children.clear();
        const std::uint64_t offset = bigEndian(bytes_, table_ + object * offsetSize_, offsetSize_);
        if (offset < binaryMagic.size() || offset >= table_) return Kind::malformed;
        std::size_t at = static_cast<std::size_t>(offset);
        const auto marker = static_cast<unsigned char>(bytes_[at++]);
        const unsigned type = marker >> 4;
        // Arrays, sets and dictionaries; a dictionary lists its keys, then its values.
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD) return Kind::scalar;
        std::uint64_t count = marker & 0x0F;
        if (count == 0x0F) {
            if (at >= table_) return Kind::malformed;
            const auto sizeMarker = static_cast<unsigned char>(bytes_[at++]);
            const std::size_t width = std::size_t{1} << (sizeMarker & 0x0F);
            if (sizeMarker >> 4 != 1 || width > 8 || table_ - at < width) return Kind::malformed;
            count = bigEndian(bytes_, at, width);
            at += width;
        }
        if (count > bytes_.size()) return Kind::malformed;
        const std::uint64_t references = type == 0xD ? count * 2 : count;
        if ((table_ - at) / referenceSize_ < references) return Kind::malformed;
        for (std::uint64_t i = 0; i < references; ++i) {
            const std::uint64_t child = bigEndian(bytes_, at, referenceSize_);
            at += referenceSize_;
            if (child >= count_) return Kind::malformed;
            children.push_back(static_cast<std::size_t>(child));
        }
        return Kind::container;
    }

  private:
    std::string_view bytes_;
    std::size_t offsetSize_ = 0;
    std::size_t referenceSize_ = 0;
    std::size_t count_ = 0;
    std::uint64_t top_ = 0;
    std::size_t table_ = 0;
};

// The longest chain of containers from the top object, each object reckoned
// once, so shared objects cost nothing twice; a cycle is refused. With a node
// limit, also the nodes the parser would build: it copies a shared object for
// every reference to it, so a few shared arrays can stand for billions of nodes.
bool binaryNestedWithin(std::string_view bytes, std::size_t limit,
                        std::size_t nodeLimit = std::numeric_limits<std::size_t>::max()) {
    BinaryObjects objects(bytes);
    if (!objects.readTrailer()) return false;
    enum : unsigned char { unseen, open, done };
    std::vector<unsigned char> state(objects.count(), unseen);
    std::vector<std::size_t> levels(objects.count(), 0); // of a finished object; a scalar has none
    std::vector<std::size_t> nodes(objects.count(), 1);  // of a finished object, itself included
    struct Step {
        std::size_t object;
        std::vector<std::size_t> children;
        std::size_t next = 0;
    };
    std::vector<Step> path;
    const auto visit = [&](std::size_t object) {
        Step step{object, {}, 0};
        switch (objects.children(object, step.children)) {
        case BinaryObjects::Kind::malformed:
            return false;
        case BinaryObjects::Kind::scalar:
            state[object] = done;
            return true;
        case BinaryObjects::Kind::container:
            state[object] = open;
            path.push_back(std::move(step));
            return path.size() <= limit;
        }
        return false;
    };
    if (!visit(objects.top())) return false;
    while (!path.empty()) {
        Step& step = path.back();
        if (step.next < step.children.size()) {
            const std::size_t child = step.children[step.next++];
            if (state[child] == open) return false;
            if (state[child] == unseen && !visit(child)) return false;
            continue;
        }
        std::size_t deepest = 0;
        std::size_t built = 1;
        for (const std::size_t child : step.children) {
            deepest = std::max(deepest, levels[child]);
            if (nodes[child] > nodeLimit - built) return false;
            built += nodes[child];
        }
        levels[step.object] = deepest + 1;
        nodes[step.object] = built;
        if (levels[step.object] > limit) return false;
        state[step.object] = done;
        path.pop_back();
    }
    return true;
}

// Whether a start tag (name first) is written self-closed in a way no reader
// could take otherwise: no quote before its first '>', which readers that skip
// quoted text would read past.
bool plainlySelfClosed(std::string_view text, std::size_t name) {
    const std::size_t close = text.find_first_of("\">", name);
    return close != std::string_view::npos && text[close] == '>' && text[close - 1] == '/';
}

bool startsTag(std::string_view text, std::size_t at, std::string_view name) {
    if (text.compare(at, name.size(), name) != 0) return false;
    const std::size_t after = at + name.size();
    if (after >= text.size()) return false;
    const char next = text[after];
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r';
}

// Counts every <dict> and <array> start tag in the text, wherever it stands, and
// every <plist> after the first (a reader may descend into a nested one): no
// reader nests deeper. Neither closing tags nor skipped stretches are trusted:
// readers differ in what they pass over unread (libplist reads past quoted text
// in a tag, and ends a DOCTYPE's internal subset at its first "]>", comment or
// not), so either could hide levels the parser still builds.
bool xmlNestedWithin(std::string_view text, std::size_t limit) {
    // libplist ends a tag name at a NUL byte and opens a level for "<array\0>", a
    // tag this count cannot tell from text; no XML writer puts a NUL in a list.
    if (text.find('\0') != std::string_view::npos) return false;
    std::size_t levels = 0;
    bool plistSeen = false;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const std::size_t name = at + 1;
        const bool container = startsTag(text, name, "dict") || startsTag(text, name, "array");
        const bool plist = startsTag(text, name, "plist");
        if ((!container && !plist) || plainlySelfClosed(text, name)) continue;
        if (plist && !std::exchange(plistSeen, true)) continue;
        if (++levels > limit) return false;
    }
    return true;
}

// Seconds since 1970 of a date node, at full width: the parser holds them as
// such, but its accessor narrows them to 32 bits (dates after 2069 would wrap),
// while its XML form writes them out whole.
std::optional<std::int64_t> unixSeconds(plist_t date) {
    const std::unique_ptr<void, decltype(&plist_free)> copy(plist_copy(date), &plist_free);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(copy.get(), &xml, &length);
    if (!xml) return std::nullopt;
    const std::string text(xml, length);
    plist_to_xml_free(xml);
    const auto open = text.find("<date>");
    if (open == std::string::npos) return std::nullopt;
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char zone = 0;
    if (std::sscanf(text.c_str() + open + 6, "%d-%u-%uT%u:%u:%u%c", &year, &month, &day, &hour, &minute,
                    &second, &zone) != 7 ||
        zone != 'Z' || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    const std::chrono::year_month_day calendarDay{std::chrono::year{year}, std::chrono::month{month},
                                                  std::chrono::day{day}};
    if (!calendarDay.ok()) return std::nullopt;
    const auto days = std::chrono::sys_days(calendarDay).time_since_epoch().count();
    return std::int64_t{days} * 86'400 + hour * 3'600 + minute * 60 + second;
}

} // namespace

bool nestedWithin(std::string_view bytes, std::size_t limit) {
    return bytes.starts_with(binaryMagic) ? binaryNestedWithin(bytes, limit) : xmlNestedWithin(bytes, limit);
}

std::optional<Date> lastBootedAt(std::string_view bytes) {
    if (bytes.size() > sizeLimit) return std::nullopt;
    // A list whose containers are not shared has fewer nodes than bytes.
    const bool within = bytes.starts_with(binaryMagic) ? binaryNestedWithin(bytes, nestingLimit, sizeLimit)
                                                       : xmlNestedWithin(bytes, nestingLimit);
    if (!within) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    const std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
    const plist_t value = plist_dict_get_item(root, "lastBootedAt");
    if (!value || plist_get_node_type(value) != PLIST_DATE) return std::nullopt;
    const auto seconds = unixSeconds(value);
    if (!seconds) return std::nullopt;
    std::int32_t narrowSeconds = 0;
    std::int32_t microseconds = 0;
    plist_get_date_val(value, &narrowSeconds, &microseconds);
    return dateFromReferenceSeconds(static_cast<double>(*seconds) - referenceDateUnixSeconds +
                                    static_cast<double>(microseconds) / 1e6);
}

} // namespace sorvane::DevicePropertyList
