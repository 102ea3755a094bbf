#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sorvane::UnicodeText {

// Unicode space, line and paragraph separators, tab to carriage return, and next line.
bool isWhitespaceOrNewline(char32_t c);

// Length in bytes of the line break (LF, VT, FF, CR, NEL, LS, PS) starting at `at`
// in UTF-8 `text`, or 0 when none starts there.
std::size_t lineBreakLength(std::string_view text, std::size_t at);

// `text` without leading and trailing whitespace and newlines; `text` is valid UTF-8.
std::string_view trimmed(std::string_view text);

// Calls `visit` with each user-perceived character (extended grapheme cluster) of
// UTF-8 `text` in order, until it returns false. Without ICU's break rules it falls
// back to code points.
void forEachCharacter(std::string_view text, const std::function<bool(std::string_view)>& visit);

// Number of user-perceived characters, counting no further than `stopAfter`.
std::size_t characterCount(std::string_view text, std::size_t stopAfter = SIZE_MAX);

// The first `limit` user-perceived characters of `text`.
std::string_view prefixCharacters(std::string_view text, std::size_t limit);

// Locale-independent lower case of UTF-8 `text`.
std::string lowercased(std::string_view text);

} // namespace sorvane::UnicodeText
