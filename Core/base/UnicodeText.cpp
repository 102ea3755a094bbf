#include "Core/base/UnicodeText.h"

#include "Core/base/UserLocale.h"

#include <algorithm>
#include <cstdint>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace sorvane::UnicodeText {

bool isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    return u_isJavaSpaceChar(static_cast<UChar32>(c));
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::size_t lineBreakLength(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x0A && byte <= 0x0D) return 1;
    const auto rest = text.substr(at);
    if (rest.starts_with("\xC2\x85")) return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
    return 0;
}

std::size_t trailingLineBreakLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto last = static_cast<unsigned char>(text.back());
    if (last >= 0x0A && last <= 0x0D) return 1;
    if (text.ends_with("\xC2\x85")) return 2;
    if (text.ends_with("\xE2\x80\xA8") || text.ends_with("\xE2\x80\xA9")) return 3;
    return 0;
}

bool containsLineBreak(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at)
        if (lineBreakLength(text, at) > 0) return true;
    return false;
}

bool containsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // C1 controls are the two-byte sequences C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

namespace {

// The invisible characters that reorder the text around them: embeddings,
// overrides, isolates and the left-to-right, right-to-left and Arabic letter marks.
bool isBidiControl(UChar32 c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

constexpr UChar32 none = -1;
constexpr UChar32 zeroWidthNonJoiner = 0x200C, zeroWidthJoiner = 0x200D, cancelTag = 0xE007F;

bool isVariationSelector(UChar32 c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}
bool isMongolianFreeVariationSelector(UChar32 c) {
    return (c >= 0x180B && c <= 0x180D) || c == 0x180F;
}
bool isTagLetter(UChar32 c) {
    return c >= 0xE0020 && c <= 0xE007E;
}
bool has(UChar32 c, UProperty property) {
    return u_hasBinaryProperty(c, property) != 0;
}
bool isMark(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}
bool isLetter(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
}

bool joins(UChar32 c) {
    return u_getIntPropertyValue(c, UCHAR_JOINING_TYPE) != U_JT_NON_JOINING;
}
bool isVirama(UChar32 c) {
    return c >= 0 && u_getCombiningClass(c) == 9;
}

// A letter whose shape depends on its neighbours: a letter of a joining script
// (Arabic, Syriac, N'Ko, Mongolian...) or of an Indic one.
bool isShapingLetter(UChar32 c) {
    return isLetter(c) &&
           (joins(c) || u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY) != U_INSC_OTHER);
}

UScriptCode script(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status);
}

// Whether the invisible character at `at` of `text` shapes the text it sits in,
// and so draws as its writer meant rather than as a mark:
// - a joiner or non-joiner between two letters of one joining script (Persian
//   "می‌خواهم"), or beside a virama after a letter of an Indic script (a
//   Devanagari half form, a Malayalam chillu, a Bengali ya-phala);
// - a joiner between two pictographs (an emoji sequence; marks and skin tones
//   of the first may stand between);
// - a variation selector after a base that has variation sequences: text or
//   emoji style after an emoji, any after an ideograph, the first after a math
//   symbol; a Mongolian free variation selector after a Mongolian letter;
// - the tag letters and cancel tag of an emoji tag sequence (a subdivision flag).
// Anywhere else they draw nothing, so two names that differ only by them would
// look the same.
bool shapesText(const std::vector<UChar32>& text, std::size_t at) {
    const UChar32 c = text[at];
    const UChar32 before = at > 0 ? text[at - 1] : none;
    if (c == zeroWidthJoiner || c == zeroWidthNonJoiner) {
        if (at == 0) return false;
        std::size_t base = at - 1;
        while (base > 0 && (isMark(text[base]) || has(text[base], UCHAR_EMOJI_MODIFIER)))
            --base;
        const UChar32 first = text[base];
        const UChar32 after = at + 1 < text.size() ? text[at + 1] : none;
        if (c == zeroWidthJoiner && has(first, UCHAR_EXTENDED_PICTOGRAPHIC) && after >= 0 &&
            has(after, UCHAR_EXTENDED_PICTOGRAPHIC))
            return true;
        if (!isShapingLetter(first)) return false;
        if (!joins(first)) return isVirama(before) || isVirama(after);
        return after >= 0 && isLetter(after) && joins(after) && script(after) == script(first);
    }
    if (isVariationSelector(c)) {
        if (before < 0) return false;
        if (has(before, UCHAR_IDEOGRAPHIC)) return true;
        if ((c == 0xFE0E || c == 0xFE0F) && has(before, UCHAR_EMOJI)) return true;
        return c == 0xFE00 && u_charType(before) == U_MATH_SYMBOL;
    }
    if (isMongolianFreeVariationSelector(c)) return isLetter(before) && script(before) == USCRIPT_MONGOLIAN;
    if (isTagLetter(c) || c == cancelTag) {
        std::size_t end = at;
        while (end < text.size() && isTagLetter(text[end]))
            ++end;
        if (end == text.size() || text[end] != cancelTag) return false;
        std::size_t first = end;
        while (first > 0 && isTagLetter(text[first - 1]))
            --first;
        return first < end && first > 0 && has(text[first - 1], UCHAR_EXTENDED_PICTOGRAPHIC);
    }
    return false;
}

} // namespace

std::string onOneLine(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // Each code point with where it starts; bytes that are not UTF-8 as negative.
    std::vector<UChar32> points;
    std::vector<std::int32_t> starts;
    for (std::int32_t at = 0; at < length;) {
        starts.push_back(at);
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        points.push_back(c);
    }
    starts.push_back(length);
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t index = 0; index < points.size(); ++index) {
        const UChar32 c = points[index];
        const auto character = text.substr(static_cast<std::size_t>(starts[index]),
                                           static_cast<std::size_t>(starts[index + 1] - starts[index]));
        if (c < 0)
            shown.append(character);
        else if (isLineBreak(static_cast<char32_t>(c)))
            shown.append("\u23CE");
        else if (c == '\t')
            shown.append("\u21E5");
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || isBidiControl(c))
            shown.append("\uFFFD");
        else if (has(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) && !shapesText(points, index))
            shown.append("\uFFFD");
        else
            shown.append(character);
    }
    return shown;
}

namespace {

bool holdsRightToLeft(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) continue;
        const auto direction = u_charDirection(c);
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC ||
            direction == U_ARABIC_NUMBER)
            return true;
    }
    return false;
}

} // namespace

std::string namesInOrder(std::string_view shown) {
    if (!holdsRightToLeft(shown)) return std::string(shown);
    // A left-to-right mark first: a text document takes its direction from the
    // first strong letter even inside an isolate.
    std::string ordered = "\u200E";
    ordered.reserve(shown.size() + 16);
    constexpr std::string_view ellipsis = "\u2026";
    for (std::size_t start = 0; start <= shown.size();) {
        const auto slash = std::min(shown.find('/', start), shown.size());
        const auto cut = std::min(shown.find(ellipsis, start), shown.size());
        const auto end = std::min(slash, cut);
        if (end > start) ordered.append("\u2068").append(shown.substr(start, end - start)).append("\u2069");
        if (end == shown.size()) break;
        const auto separator = end == slash ? std::string_view("/") : ellipsis;
        ordered.append(separator);
        start = end + separator.size();
    }
    return ordered;
}

std::string slashesInOrder(std::string_view shown) {
    if (!holdsRightToLeft(shown)) return std::string(shown);
    std::string ordered;
    ordered.reserve(shown.size() + 16);
    for (const char c : shown)
        if (c == '/')
            ordered.append("\u200E/\u200E");
        else
            ordered.push_back(c);
    return ordered;
}

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto length = lineBreakLength(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        if (at > start) result.push_back(text.substr(start, at - start));
        at += length;
        start = at;
    }
    if (start < text.size()) result.push_back(text.substr(start));
    return result;
}

std::string_view trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

void forEachCharacter(std::string_view text, const std::function<bool(std::string_view)>& visit) {
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status)) ubrk_setUText(breaks, utext, &status);
    if (U_SUCCESS(status)) {
        std::int32_t start = ubrk_first(breaks);
        for (std::int32_t end = ubrk_next(breaks); end != UBRK_DONE; start = end, end = ubrk_next(breaks))
            if (!visit(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))))
                break;
    } else {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto length = static_cast<std::int32_t>(text.size());
        for (std::int32_t start = 0; start < length;) {
            std::int32_t end = start;
            U8_FWD_1(bytes, end, length);
            if (!visit(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))))
                break;
            start = end;
        }
    }
    if (breaks) ubrk_close(breaks);
    if (utext) utext_close(utext);
}

std::size_t characterCount(std::string_view text, std::size_t stopAfter) {
    std::size_t count = 0;
    forEachCharacter(text, [&](std::string_view) { return ++count < stopAfter; });
    return count;
}

std::string_view prefixCharacters(std::string_view text, std::size_t limit) {
    std::size_t end = 0;
    std::size_t count = 0;
    if (limit == 0) return text.substr(0, 0);
    forEachCharacter(text, [&](std::string_view character) {
        end = static_cast<std::size_t>(character.data() + character.size() - text.data());
        return ++count < limit;
    });
    return text.substr(0, end);
}

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string composedUTF8(const icu::UnicodeString& text) {
    std::string result;
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        const auto normalized = nfc->normalize(text, status);
        if (U_SUCCESS(status)) return normalized.toUTF8String(result);
    }
    return text.toUTF8String(result);
}

} // namespace

std::string composed(std::string_view text) {
    return composedUTF8(unicode(text));
}

std::string caseFolded(std::string_view text) {
    // The language text lives inside the locale, so the locale must outlive it.
    const icu::Locale locale = userLocale();
    const std::string_view language = locale.getLanguage();
    const bool turkic = language == "tr" || language == "az";
    return composedUTF8(unicode(text).foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT));
}

std::string lowercased(std::string_view text) {
    std::string lower;
    unicode(text).toLower(icu::Locale::getRoot()).toUTF8String(lower);
    return lower;
}

} // namespace sorvane::UnicodeText
