#pragma once

#include "Core/base/Date.h"
#include "Core/base/EnumStrings.h"
#include "Core/base/JsonFwd.h"
#include "Core/base/Uuid.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

namespace JsonCoding {

// None of our documents nests more than a few levels; a deeper one is refused
// before it can cost memory in proportion to its depth.
inline constexpr std::size_t nestingLimit = 512;

// Linear in the text whatever its shape. Objects keep their keys in the order
// read; a repeated key keeps its first place and takes its last value.
Json parse(std::string_view text);
// indent < 0 gives the compact form. Strings that are not valid UTF-8 raise JsonError.
std::string dump(const Json& value, int indent = -1);

bool isValidUTF8(std::string_view text);

// `text` with every byte that belongs to no well-formed UTF-8 sequence written as
// "\xNN" (upper-case hex), so that it can be shown and saved; valid text is unchanged.
std::string escapingInvalidUTF8(std::string_view text);

// Strict readers: no number, boolean or string is converted into another type.
const Json& requireObject(const Json& value);
const Json& requireArray(const Json& value);
const Json& requireKey(const Json& object, std::string_view key);
// Missing or null both mean absent.
const Json* optionalKey(const Json& object, std::string_view key);

std::int64_t int64Value(const Json& value);
bool boolValue(const Json& value);
double doubleValue(const Json& value);
std::string stringValue(const Json& value);
Date dateValue(const Json& value);
Uuid uuidValue(const Json& value);

template <class E> E enumValue(const Json& value) {
    const auto parsed = fromRaw<E>(stringValue(value));
    if (!parsed) throw JsonError("unknown case string");
    return *parsed;
}

Json dateJson(Date date);

// "file://" followed by the percent-encoded path; the path must be absolute UTF-8.
std::string fileURLString(std::string_view path);
// Only "file:" URLs with an absolute path; the decoded path keeps no trailing "/".
std::optional<std::string> pathFromFileURL(std::string_view url);

} // namespace JsonCoding
} // namespace sorvane
