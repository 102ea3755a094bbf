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
        {"\xC2\x85", "\u23CE"},                         // next line
        {"\xC2\x9C", "\uFFFD"},                         // C1, where Qt cuts a text short
        {"\xE2\x80\xA8|\xE2\x80\xA9", "\u23CE|\u23CE"}, // line and paragraph separators
        {"caf\u00E9\u00A0", "caf\u00E9\u00A0"},         // not controls
        {"bad\xFF\xC2", "bad\xFF\xC2"},                 // not UTF-8: left to the caller
        // Bidi controls would show the letters after them in another order.
        {"rtl-\u202Edcba/node_modules", "rtl-\uFFFDdcba/node_modules"},
        {"\u202A\u202B\u202C\u202D", "\uFFFD\uFFFD\uFFFD\uFFFD"},       // embeddings, pop, override
        {"\u2066a\u2067b\u2068c\u2069", "\uFFFDa\uFFFDb\uFFFDc\uFFFD"}, // isolates
        {"a\u200Eb\u200Fc\u061Cd", "a\uFFFDb\uFFFDc\uFFFDd"},           // marks
        {"\u05E9\u05DC\u05D5\u05DD/\u0645\u0634\u0631\u0648\u0639",
         "\u05E9\u05DC\u05D5\u05DD/\u0645\u0634\u0631\u0648\u0639"}, // Hebrew and Arabic letters stay
        {"a\u202Fb", "a\u202Fb"},                                    // narrow no-break space
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(UnicodeText::onOneLine(text), shown) << text;
        EXPECT_FALSE(UnicodeText::containsLineBreak(UnicodeText::onOneLine(text))) << text;
        EXPECT_FALSE(UnicodeText::containsControlCharacter(UnicodeText::onOneLine(text))) << text;
    }
}

// A character that draws nothing would make two names look the same: it shows
// as a mark, unless it shapes the letters it sits between.
TEST(UnicodeText, ShowsCharactersThatDrawNothingAsMarks) {
    const std::pair<std::string, std::string> cases[] = {
        {"web\u200Bshop", "web\uFFFDshop"},                           // zero-width space
        {"web\u2060shop", "web\uFFFDshop"},                           // word joiner
        {"web\u00ADshop", "web\uFFFDshop"},                           // soft hyphen
        {"\uFEFFwebshop", "\uFFFDwebshop"},                           // byte order mark
        {"a\u2061\u2062\u2063\u2064b", "a\uFFFD\uFFFD\uFFFD\uFFFDb"}, // invisible operators
        {"a\u180Eb", "a\uFFFDb"},                                     // Mongolian vowel separator
        {"a\u034Fb", "a\uFFFDb"},                                     // combining grapheme joiner
        {"a\U000E0041b\U000E007F", "a\uFFFDb\uFFFD"},                 // tags without a flag
        {"\u3164x\uFFA0\u115F\u1160", "\uFFFDx\uFFFD\uFFFD\uFFFD"},   // Hangul fillers
        {"web\u200Dshop", "web\uFFFDshop"},                           // joiners between Latin letters
        {"web\u200Cshop", "web\uFFFDshop"},
        {"\u200D\u0628", "\uFFFD\u0628"},                         // a joiner with nothing before it
        {"\u0628\u200C\u200C\u0628", "\u0628\uFFFD\uFFFD\u0628"}, // one too many
        {"\u0628\u200Dx", "\u0628\uFFFDx"},                       // between scripts
        {"\u0915\u200D\u0916", "\u0915\uFFFD\u0916"},             // Indic letters without a virama
        {"\u0E01\u200C\u0E02", "\u0E01\uFFFD\u0E02"},             // Thai
        {"web\uFE0Fshop", "web\uFFFDshop"},                       // variation selectors after a letter
        {"a\uFE00b\U000E0100c", "a\uFFFDb\uFFFDc"},
        {"\U0001F600\uFE0F\uFE0F", "\U0001F600\uFE0F\uFFFD"}, // a second one
        {"\u0915\u0094\u200D", "\u0915\uFFFD\uFFFD"},         // a control between
        // Where they shape the text they stay.
        {"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
         "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"},     // Persian: non-joiner in a word
        {"\u0915\u094D\u200D\u0937", "\u0915\u094D\u200D\u0937"}, // Devanagari half form
        {"\u0915\u094D\u200C\u0937", "\u0915\u094D\u200C\u0937"}, // and its explicit virama
        {"\u0D28\u0D4D\u200D", "\u0D28\u0D4D\u200D"},             // Malayalam chillu at the end
        {"\u09B0\u200D\u09CD\u09AF", "\u09B0\u200D\u09CD\u09AF"}, // Bengali ya-phala
        {"\U0001F469\U0001F3FD\u200D\U0001F4BB", "\U0001F469\U0001F3FD\u200D\U0001F4BB"}, // emoji sequence
        {"\U0001F3F3\uFE0F\u200D\U0001F308", "\U0001F3F3\uFE0F\u200D\U0001F308"},
        {"\u2764\uFE0E \u2764\uFE0F 1\uFE0F\u20E3",
         "\u2764\uFE0E \u2764\uFE0F 1\uFE0F\u20E3"},                      // text, emoji, keycap
        {"\u8FBB\U000E0100\u795E\uFE00", "\u8FBB\U000E0100\u795E\uFE00"}, // ideographic variants
        {"\u2229\uFE00", "\u2229\uFE00"},                                 // a math symbol's variant
        {"\u1820\u180B", "\u1820\u180B"},                                 // Mongolian free variation
        {"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",
         "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"}, // flag of Scotland
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(UnicodeText::onOneLine(text), shown) << text;
    // Of the four names only the real one reads "webshop".
    for (const char* name : {"web\u200Bshop", "web\u2060shop", "web\u00ADshop"})
        EXPECT_NE(UnicodeText::onOneLine(name), "webshop") << name;
}

// A path keeps its names in order when they are right to left: each is
// isolated, so no slash takes their direction. A left-to-right text is left as
// it is.
TEST(UnicodeText, KeepsNamesInOrder) {
    const std::string hebrew = "\u05E2\u05D1\u05E8\u05D9\u05EA", arabic = "\u0639\u0631\u0628\u064A";
    const std::pair<std::string, std::string> paths[] = {
        {"~/code/" + hebrew + "/" + arabic + "/node_modules", "\u200E\u2068~\u2069/\u2068code\u2069/\u2068" +
                                                                  hebrew + "\u2069/\u2068" + arabic +
                                                                  "\u2069/\u2068node_modules\u2069"},
        {"/" + hebrew + "//x", "\u200E/\u2068" + hebrew + "\u2069//\u2068x\u2069"},
        {hebrew + " / node_modules", "\u200E\u2068" + hebrew + " \u2069/\u2068 node_modules\u2069"},
        {"v\u0661", "\u200E\u2068v\u0661\u2069"}, // an Arabic digit
        {"~/" + hebrew + "\u2026dules",
         "\u200E\u2068~\u2069/\u2068" + hebrew + "\u2069\u2026\u2068dules\u2069"}, // cut short
        {"~/code/web\uFFFDshop/node_modules", "~/code/web\uFFFDshop/node_modules"},
        {"", ""},
    };
    for (const auto& [path, ordered] : paths)
        EXPECT_EQ(UnicodeText::namesInOrder(path), ordered) << path;
    EXPECT_EQ(UnicodeText::slashesInOrder("Cannot read /p/" + hebrew + "/" + arabic + ": denied"),
              "Cannot read \u200E/\u200Ep\u200E/\u200E" + hebrew + "\u200E/\u200E" + arabic + ": denied");
    EXPECT_EQ(UnicodeText::slashesInOrder("Cannot read /p/x: denied"), "Cannot read /p/x: denied");
    // The disk's own isolates are marks before ours are added.
    EXPECT_EQ(UnicodeText::namesInOrder(UnicodeText::onOneLine("\u2068" + hebrew + "\u2069")),
              "\u200E\u2068\uFFFD" + hebrew + "\uFFFD\u2069");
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
