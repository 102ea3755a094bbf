#include "Core/base/UnicodeText.h"

#include "Core/base/UserLocale.h"

#include <cstdint>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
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

} // namespace

std::string onOneLine(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string shown;
    shown.reserve(text.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        const auto character =
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
        if (c < 0)
            shown.append(character);
        else if (isLineBreak(static_cast<char32_t>(c)))
            shown.append("\u23CE");
        else if (c == '\t')
            shown.append("\u21E5");
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || isBidiControl(c))
            shown.append("\uFFFD");
        else
            shown.append(character);
    }
    return shown;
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
