#include "Core/base/UnicodeText.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace sorvane
