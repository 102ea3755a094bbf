/*
 * Parses and writes JSON documents, reads strictly typed values from them, and converts between
 * absolute paths and file URLs, reporting every failure as JsonError. parse passes nlohmann's SAX
 * events to DocumentBuilder. The builder keeps a stack of frames, one per open container, and the
 * finished value of a frame is stored into the frame below it or becomes the root. The typed
 * readers check a value's kind before converting it. A single UTF-8 check, sequenceLength, serves
 * validation, escaping and both URL directions.
 */
#include "Core/base/JsonCoding.h"

#include "Core/base/KeyedHash.h"
#include "Core/base/TextFields.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::JsonCoding {

namespace {

// Builds the document from the parser's events. nlohmann's own builder inserts
// each key into an ordered object by a linear search, so one object of n keys
// costs n² comparisons; here members gather in a plain list (with a hash index
// once an object grows past a few keys) and become the object in one move. The
// index hashes with this process's secret key: under a fixed-seed hash a file
// could hold keys that all share one probe chain, n² again.
// A repeated key keeps its first place and takes its last value, as before.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
  public:
    // This is only meaningful once sax_parse has returned. It moves the root out, leaving the
    // builder empty.
    Json take() { return std::move(root_); }

    // Every scalar event goes through put, which stores it in the innermost open container.
    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
    bool string(string_t& value) override { return put(Json(std::move(value))); }
    bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }

    // Marking the frame as an object makes put fill the member that the last key selected, and not
    // append to an array.
    bool start_object(std::size_t) override {
        enter();
        frames_.back().object = true;
        return true;
    }

    // A repeated name finds its existing index, so the next value overwrites that member. The key
    // keeps its first position and takes its last value.
    bool key(string_t& name) override {
        auto& frame = frames_.back();
        auto& members = frame.members;
        // While there are fewer than 16 members, a linear scan is used. The hash index is built
        // the first time a key arrives with 16 members already present.
        if (members.size() < indexFrom) {
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].first == name) {
                    frame.pending = i;
                    return true;
                }
        } else {
            // The first index has 64 slots. Sizes are always powers of two, so the mask takes the
            // place of a modulo.
            if (frame.slots.empty()) rebuildIndex(frame, indexFrom * 4);
            const std::size_t mask = frame.slots.size() - 1;
            // Slots hold a member's index plus one, so 0 marks a free slot. Linear probing stops
            // at a matching name or at the first free slot.
            std::size_t slot = keyHash(name) & mask;
            for (; frame.slots[slot] != 0; slot = (slot + 1) & mask)
                if (members[frame.slots[slot] - 1].first == name) {
                    frame.pending = frame.slots[slot] - 1;
                    return true;
                }
            // A new member claims the free slot where the probe stopped. It stores
            // members.size()+1, its index plus one, before the member is appended.
            frame.slots[slot] = members.size() + 1;
        }
        frame.pending = members.size();
        members.emplace_back(std::move(name), nullptr);
        // This keeps the table at most half full, which guarantees every probe finds a free slot.
        // With 64 slots, the 33rd member makes 66 > 64, so the table grows to 128.
        if (frame.slots.size() != 0 && members.size() * 2 > frame.slots.size())
            rebuildIndex(frame, frame.slots.size() * 2);
        return true;
    }

    bool end_object() override {
        auto& members = frames_.back().members;
        Json value(Json::value_t::object);
        // The member list already has unique keys, so the ordered object is built in one move with
        // no search for duplicates, and the read order is kept.
        value.get_ref<Json::object_t&>() =
            Json::object_t(std::make_move_iterator(members.begin()), std::make_move_iterator(members.end()));
        frames_.pop_back();
        return put(std::move(value));
    }

    bool start_array(std::size_t) override {
        enter();
        // Array elements are appended directly, with no lookup.
        frames_.back().elements = Json::array();
        return true;
    }

    bool end_array() override {
        Json value = std::move(frames_.back().elements);
        frames_.pop_back();
        return put(std::move(value));
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // Throwing carries nlohmann's message out. JsonError is not a Json::exception, so the
        // catch in parse lets it pass unchanged.
        throw JsonError(error.what());
    }

  private:
    // Below this many keys a linear search is cheaper than hashing.
    static constexpr std::size_t indexFrom = 16;
    static constexpr KeyedHash keyHash{};

    // There is one frame per open container. An object frame uses members, slots and pending; an
    // array frame uses elements.
    struct Frame {
        bool object = false;
        Json elements;
        std::vector<std::pair<std::string, Json>> members;
        // Open addressing over member numbers plus one (0: free), at most half full.
        std::vector<std::size_t> slots;
        // The index of the member whose value the next put fills.
        std::size_t pending = 0;
    };

    // size must be a power of two. Every member is inserted again, so earlier slot positions do
    // not matter.
    static void rebuildIndex(Frame& frame, std::size_t size) {
        frame.slots.assign(size, 0);
        const std::size_t mask = size - 1;
        for (std::size_t i = 0; i < frame.members.size(); ++i) {
            std::size_t slot = keyHash(frame.members[i].first) & mask;
            while (frame.slots[slot] != 0)
                slot = (slot + 1) & mask;
            frame.slots[slot] = i + 1;
        }
    }

    void enter() {
        // Depth is checked before the frame is pushed, so at most nestingLimit frames exist and a
        // deeper document is refused.
        if (frames_.size() >= nestingLimit)
            throw JsonError("nested deeper than " + std::to_string(nestingLimit));
        frames_.emplace_back();
    }

    bool put(Json value) {
        // An empty stack means the value is at the top level and becomes the document itself.
        if (frames_.empty()) {
            root_ = std::move(value);
        } else if (auto& frame = frames_.back(); frame.object) {
            frame.members[frame.pending].second = std::move(value);
        } else {
            frame.elements.get_ref<Json::array_t&>().push_back(std::move(value));
        }
        return true;
    }

    std::vector<Frame> frames_;
    Json root_;
};

} // namespace

Json parse(std::string_view text) {
    DocumentBuilder builder;
    try {
        // Errors raised by nlohmann are rethrown as JsonError. JsonError thrown by the builder
        // passes through untouched.
        Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception& error) {
        throw JsonError(error.what());
    }
    return builder.take();
}

std::string dump(const Json& value, int indent) {
    try {
        // nlohmann's default dump throws when a string is not valid UTF-8; that error reaches the
        // caller as JsonError.
        return value.dump(indent);
    } catch (const Json::exception& error) {
        throw JsonError(error.what());
    }
}

namespace {

// Length of the well-formed UTF-8 sequence starting at `at`, or 0 when none does
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t sequenceLength(const unsigned char* bytes, std::size_t size, std::size_t at) {
    const unsigned char lead = bytes[at];
    // The lead byte sets the length and the leading bits of the code point. A continuation byte or
    // a byte from F8 upward as the lead gives 0.
    if (lead < 0x80) return 1;
    std::size_t length;
    std::uint32_t code;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused.
    if (at + length > size) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((bytes[at + k] & 0xC0) != 0x80) return 0;
        code = code << 6 | (bytes[at + k] & 0x3F);
    }
    // A code point must need its full length. For example, C0 80 decodes to 0 in two bytes, which
    // is overlong and refused; ED A0 80 decodes to U+D800, a surrogate, and is refused.
    const bool overlong =
        (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // This stops at the first bad sequence. Empty text is valid.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(bytes, text.size(), i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string escapingInvalidUTF8(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string result;
    result.reserve(text.size());
    // Only the first byte of a bad sequence is escaped, and checking starts again at the next
    // byte. So the byte FF alone becomes "\xFF", while the valid sequences after it are copied as
    // they are.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(bytes, text.size(), i);
        if (length > 0) {
            result.append(text.substr(i, length));
            i += length;
            continue;
        }
        result += "\\x";
        result.push_back(hex[bytes[i] >> 4]);
        result.push_back(hex[bytes[i] & 0x0F]);
        ++i;
    }
    return result;
}

const Json& requireObject(const Json& value) {
    if (!value.is_object()) throw JsonError("expected an object");
    return value;
}

const Json& requireArray(const Json& value) {
    if (!value.is_array()) throw JsonError("expected an array");
    return value;
}

const Json& requireKey(const Json& object, std::string_view key) {
    // A value that is not an object fails with "expected an object" before any lookup.
    requireObject(object);
    const auto found = object.find(key);
    if (found == object.end()) throw JsonError("missing key \"" + std::string(key) + "\"");
    return *found;
}

const Json* optionalKey(const Json& object, std::string_view key) {
    requireObject(object);
    const auto found = object.find(key);
    // A key that is present with a null value returns nullptr, just like a missing key.
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::int64_t int64Value(const Json& value) {
    // nlohmann stores parsed non-negative integers as unsigned, so values above INT64_MAX are
    // refused here. Floats such as 1.0 are refused as well.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw JsonError("integer out of range");
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    throw JsonError("expected an integer");
}

bool boolValue(const Json& value) {
    if (!value.is_boolean()) throw JsonError("expected a boolean");
    return value.get<bool>();
}

double doubleValue(const Json& value) {
    // Both integers and floats are accepted here, unlike int64Value. Any value that is not finite
    // is refused.
    if (!value.is_number()) throw JsonError("expected a number");
    const double number = value.get<double>();
    if (!std::isfinite(number)) throw JsonError("number out of range");
    return number;
}

std::string stringValue(const Json& value) {
    if (!value.is_string()) throw JsonError("expected a string");
    return value.get<std::string>();
}

Date dateValue(const Json& value) {
    // The value is read as seconds since the reference date. Seconds outside what a Date can hold
    // are refused.
    const auto date = dateFromReferenceSeconds(doubleValue(value));
    if (!date) throw JsonError("date out of range");
    return *date;
}

Uuid uuidValue(const Json& value) {
    const auto uuid = Uuid::parse(stringValue(value));
    if (!uuid) throw JsonError("invalid UUID");
    return *uuid;
}

Json dateJson(Date date) {
    // The inverse of dateValue: the time is written as seconds, as a double, since the reference
    // date.
    return secondsSinceReferenceDate(date);
}

namespace {

// Unreserved URL characters and '/' are kept as they are; every other byte is percent-encoded.
bool keepsLiteral(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

} // namespace

std::string fileURLString(std::string_view path) {
    if (path.empty() || path.front() != '/') throw JsonError("not an absolute path");
    if (!isValidUTF8(path)) throw JsonError("path is not valid UTF-8");
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    url.reserve(url.size() + path.size());
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (keepsLiteral(c)) {
            url.push_back(ch);
        } else {
            url.push_back('%');
            url.push_back(digits[c >> 4]);
            url.push_back(digits[c & 0x0F]);
        }
    }
    return url;
}

std::optional<std::string> pathFromFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file:";
    // The scheme is matched without regard to case.
    if (url.size() < scheme.size() || TextFields::asciiLowercased(url.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    // An authority is accepted only when it is empty or "localhost". A form with no authority,
    // such as "file:/x", is also accepted.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const auto host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // A query or fragment is refused, not stripped.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;

    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // Two characters must follow '%', so a "%4" at the end of the URL is refused.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int high = TextFields::hexDigitValue(rest[i + 1]);
        const int low = TextFields::hexDigitValue(rest[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        path.push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    // A decoded NUL byte is refused because a path cannot contain one. Trailing slashes are
    // trimmed, but a lone "/" is kept.
    if (path.find('\0') != std::string::npos || !isValidUTF8(path)) return std::nullopt;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace sorvane::JsonCoding
