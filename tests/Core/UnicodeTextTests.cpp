#include "Core/base/StandardOrder.h"
#include "Core/base/UnicodeText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <unicode/locid.h>
#include <vector>

namespace sorvane {
namespace {

TEST(UnicodeText, TrimsUnicodeWhitespaceAndNewlinesOnly) {
    EXPECT_EQ(UnicodeText::trimmed(" \t\r\n\u00A0\u2028x y\u3000\u0085"), "x y");
    EXPECT_EQ(UnicodeText::trimmed("\u200Bx"), "\u200Bx"); // zero-width space is not a space separator
    EXPECT_EQ(UnicodeText::trimmed("   "), "");
    EXPECT_EQ(UnicodeText::trimmed(""), "");
}

TEST(UnicodeText, LineBreakLengths) {
    const std::string text = "a\nb\xC2\x85"
                             "c\xE2\x80\xA8"
                             "d\xE2\x80\xA9"
                             "e\x0B";
    EXPECT_EQ(UnicodeText::lineBreakLength(text, 0), 0u);
    EXPECT_EQ(UnicodeText::lineBreakLength(text, 1), 1u);
    EXPECT_EQ(UnicodeText::lineBreakLength(text, 3), 2u);
    EXPECT_EQ(UnicodeText::lineBreakLength(text, 6), 3u);
    EXPECT_EQ(UnicodeText::lineBreakLength(text, 10), 3u);
    EXPECT_EQ(UnicodeText::lineBreakLength(text, 14), 1u);
    EXPECT_EQ(UnicodeText::trailingLineBreakLength(text), 1u);
    EXPECT_EQ(UnicodeText::trailingLineBreakLength("d\xE2\x80\xA9"), 3u);
    EXPECT_EQ(UnicodeText::trailingLineBreakLength("x\xC2\x85"), 2u);
    EXPECT_EQ(UnicodeText::trailingLineBreakLength("x"), 0u);
    EXPECT_EQ(UnicodeText::trailingLineBreakLength(""), 0u);
    EXPECT_TRUE(UnicodeText::containsLineBreak("QD\xE2\x80\xA8Review"));
    EXPECT_FALSE(UnicodeText::containsLineBreak("QD \xC2\xA0Review"));
    EXPECT_EQ(UnicodeText::nonEmptyLines(text), (std::vector<std::string_view>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(UnicodeText::nonEmptyLines("\r\n\nx\r\n"), std::vector<std::string_view>{"x"});
    EXPECT_TRUE(UnicodeText::isLineBreak(U'\u2029'));
    EXPECT_FALSE(UnicodeText::isLineBreak(U'\t'));
}

TEST(UnicodeText, ShowsControlCharactersOnOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain name", "plain name"},
        {"a\nb", "a\u23CEb"},
        {"\r\n", "\u23CE\u23CE"},
        {"\v\f", "\u23CE\u23CE"},
        {"a\tb", "a\u21E5b"},
        {"\x1B[31m", "\uFFFD[31m"},
        {std::string("a\0b", 3), "a\uFFFDb"},
        {"\x7F", "\uFFFD"},
        {"\xC2\x85", "\u23CE"},                             // next line
        {"\xC2\x9C", "\uFFFD"},                             // C1, where Qt cuts a text short
        {"\xE2\x80\xA8|\xE2\x80\xA9", "\u23CE|\u23CE"},     // line and paragraph separators
        {"caf\u00E9\u00A0\u200B", "caf\u00E9\u00A0\u200B"}, // not controls
        {"bad\xFF\xC2", "bad\xFF\xC2"},                     // not UTF-8: left to the caller
        // Bidi controls would show the letters after them in another order.
        {"rtl-\u202Edcba/node_modules", "rtl-\uFFFDdcba/node_modules"},
        {"\u202A\u202B\u202C\u202D", "\uFFFD\uFFFD\uFFFD\uFFFD"},       // embeddings, pop, override
        {"\u2066a\u2067b\u2068c\u2069", "\uFFFDa\uFFFDb\uFFFDc\uFFFD"}, // isolates
        {"a\u200Eb\u200Fc\u061Cd", "a\uFFFDb\uFFFDc\uFFFDd"},           // marks
        {"\u05E9\u05DC\u05D5\u05DD/\u0645\u0634\u0631\u0648\u0639",
         "\u05E9\u05DC\u05D5\u05DD/\u0645\u0634\u0631\u0648\u0639"}, // Hebrew and Arabic letters stay
        {"\u200D\u2060\u202F", "\u200D\u2060\u202F"},                // joiner, word joiner, space
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(UnicodeText::onOneLine(text), shown) << text;
        EXPECT_FALSE(UnicodeText::containsLineBreak(UnicodeText::onOneLine(text))) << text;
        EXPECT_FALSE(UnicodeText::containsControlCharacter(UnicodeText::onOneLine(text))) << text;
    }
}

TEST(UnicodeText, CountsUserPerceivedCharacters) {
    const std::string family =
        "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character, many code points
    const std::string accented = "e\u0301";           // e + combining acute
    EXPECT_EQ(UnicodeText::characterCount(family + accented + "x"), 3u);
    EXPECT_EQ(UnicodeText::characterCount("abcdef", 3), 3u);
    EXPECT_EQ(UnicodeText::prefixCharacters(family + accented + "x", 2), family + accented);
    EXPECT_EQ(UnicodeText::prefixCharacters("abc", 0), "");
    EXPECT_EQ(UnicodeText::prefixCharacters("abc", 10), "abc");
}

TEST(UnicodeText, LowercasesIndependentlyOfLocale) {
    EXPECT_EQ(UnicodeText::lowercased("ÄBC.XcodeProj"), "äbc.xcodeproj");
    EXPECT_EQ(UnicodeText::lowercased("I"), "i"); // no Turkish dotless i
}

TEST(UnicodeText, ComposesCanonicallyEquivalentText) {
    EXPECT_EQ(UnicodeText::composed("Cafe\u0301"), "Caf\u00E9");
    EXPECT_EQ(UnicodeText::composed("Caf\u00E9"), "Caf\u00E9");
    EXPECT_EQ(UnicodeText::composed(""), "");
}

// Sets ICU's default locale for one test and puts the previous one back.
class DefaultLocale {
  public:
    explicit DefaultLocale(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~DefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

  private:
    icu::Locale previous_ = icu::Locale::getDefault();
};

TEST(UnicodeText, CaseFoldsAsTheUsersLanguageDoes) {
    DefaultLocale english("en_US");
    EXPECT_EQ(UnicodeText::caseFolded("ÄBC/Straße"), UnicodeText::caseFolded("äbc/STRASSE"));
    EXPECT_EQ(UnicodeText::caseFolded("CAFE\u0301"), "caf\u00E9");
    EXPECT_EQ(UnicodeText::caseFolded("I"), "i");
    {
        DefaultLocale turkish("tr_TR");
        EXPECT_EQ(UnicodeText::caseFolded("I"), "\u0131");
        EXPECT_EQ(UnicodeText::caseFolded("\u0130"), "i");
    }
}

TEST(StandardOrder, NamesInTheOrderAFileManagerUses) {
    DefaultLocale english("en_US");
    // Each name goes strictly before the next one.
    const std::vector<std::string> ordered{"alpha", "Beta", "build 9", "Build 10", "v1", "v2", "v10", "v10a"};
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        SCOPED_TRACE(ordered[i] + " before " + ordered[i + 1]);
        EXPECT_TRUE(StandardOrder::ascending(ordered[i], ordered[i + 1]));
        EXPECT_FALSE(StandardOrder::ascending(ordered[i + 1], ordered[i]));
        EXPECT_LT(StandardOrder::sortKey(ordered[i]), StandardOrder::sortKey(ordered[i + 1]));
    }
    // Letter case alone orders nothing, so a stable sort keeps such names as they came.
    EXPECT_FALSE(StandardOrder::ascending("Readme", "README"));
    EXPECT_FALSE(StandardOrder::ascending("README", "Readme"));
    EXPECT_EQ(StandardOrder::sortKey("Readme"), StandardOrder::sortKey("README"));
    EXPECT_LT(StandardOrder::sortKey(""), StandardOrder::sortKey("a"));
}

} // namespace
} // namespace sorvane
