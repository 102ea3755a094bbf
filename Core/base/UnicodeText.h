#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::UnicodeText {

// Unicode space, line and paragraph separators, tab to carriage return, and next line.
bool isWhitespaceOrNewline(char32_t c);

// The Unicode line breaks: LF, VT, FF, CR, NEL, LS and PS. What "." of a regular
// expression does not match.
bool isLineBreak(char32_t c);

// Length in bytes of the line break starting at `at` in UTF-8 `text`, or 0 when
// none starts there.
std::size_t lineBreakLength(std::string_view text, std::size_t at);

// Length in bytes of the line break that ends `text`, or 0.
std::size_t trailingLineBreakLength(std::string_view text);

bool containsLineBreak(std::string_view text);

// Whether UTF-8 `text` holds a control character: U+0000 to U+001F, U+007F or
// U+0080 to U+009F.
bool containsControlCharacter(std::string_view text);

// `text` for a single line of a list: each line break shown as "⏎", a tab as
// "⇥" and any other control character, bidi controls included, as "�" (marks
// DejaVu Sans holds), so no character breaks the line, cuts it short, draws
// nothing or shows the letters around it in another order. So is a character
// that draws nothing (zero-width space, word joiner, soft hyphen, byte order
// mark, tags, fillers...), unless it shapes the letters it sits between: two
// names that differ only by it would look the same. Letters of
// right-to-left scripts stay as they are. Bytes that are not UTF-8 pass through
// unchanged.
std::string onOneLine(std::string_view text);

// A name, path or title from disk, already on one line, for a left-to-right
// line that keeps its names in their order. When it holds a right-to-left
// letter or number, each part between slashes is isolated (FSI…PDI): it keeps
// its own direction inside, the parts follow one another from left to right, and
// the line begins with a left-to-right mark, so it reads left to right whatever
// letter it begins with; a slash between
// two right-to-left names would otherwise take their direction and swap them.
// An ellipsis separates parts too: a text cut short in the middle of a name is
// ordered after the cut, which joins the ends of two names. Without a
// right-to-left letter the text is returned as it is. The isolates come after
// the marking, so the disk's own bidi controls are still marks.
std::string namesInOrder(std::string_view shown);

// The same for a sentence that holds a path, whose names' ends are unknown:
// each slash is held left to right (a left-to-right mark either side).
std::string slashesInOrder(std::string_view shown);

// The lines of `text` between line breaks, empty ones left out.
std::vector<std::string_view> nonEmptyLines(std::string_view text);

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

// The canonically composed form (NFC): canonically equivalent texts become equal bytes.
std::string composed(std::string_view text);

// `text` case-folded as the user's language folds it (Turkic dotted and dotless i),
// then composed: two texts that differ only in letter case become equal, and a
// folded text contains a folded part where the original contains it in any case.
std::string caseFolded(std::string_view text);

} // namespace sorvane::UnicodeText
