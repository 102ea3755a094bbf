/*
 * Pins the exact text of Formatting's locale-aware output: byte counts in decimal units, grouped
 * integers, significant-digit decimals, singular or plural counts, and dates. Every call names its
 * locale, and one test switches locales between calls to show that no earlier locale carries over.
 * Expected strings contain the no-break spaces the locale data places, so they must match byte for
 * byte.
 */
#include "Core/base/Formatting.h"

#include <gtest/gtest.h>
#include <limits>

namespace sorvane {
namespace {

// The extremes check that handling the sign does not overflow.
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();

struct ByteCase {
    std::int64_t bytes;
    const char* locale;
    const char* text;
};

// Units step by 1000 and values round to three significant digits, half up, so 999,999 first
// becomes 1,000 KB and is then written as 1 MB; the singular byte applies to 1 and to -1.
TEST(Formatting, ByteCountsInFileStyle) {
    const ByteCase cases[] = {
        {0, "en_US", "0 bytes"},
        {1, "en_US", "1 byte"},
        {999, "en_US", "999 bytes"},
        {1'000, "en_US", "1 KB"},
        {1'499, "en_US", "1 KB"},
        {1'500, "en_US", "2 KB"}, // half rounds up
        {999'499, "en_US", "999 KB"},
        {999'999, "en_US", "1 MB"}, // the unit is chosen after rounding
        {1'050'000, "en_US", "1.1 MB"},
        {1'000'000, "en_US", "1 MB"}, // trailing zeros dropped
        {500'000'000, "en_US", "500 MB"},
        {999'950'000, "en_US", "1 GB"},
        {1'234'567'890, "en_US", "1.23 GB"},
        {2'500'000'000'000, "en_US", "2.5 TB"},
        {1'000'000'000'000'000'000, "en_US", "1 EB"},
        {int64Max, "en_US", "9.22 EB"},
        {-1, "en_US", "-1 byte"},
        {-1'234, "en_US", "-1 KB"},
        {-2'000'000, "en_US", "-2 MB"},
        {int64Min, "en_US", "-9.22 EB"},
        {0, "de_DE", "0 Byte"},
        {1'500'000, "de_DE", "1,5 MB"},
        {1'234'567'890, "de_DE", "1,23\u00A0GB"}, // CLDR spaces it so
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formatting::byteCount(c.bytes, c.locale), c.text) << c.bytes << " in " << c.locale;
}

// The magnitude drops the sign; for the int64 minimum the absolute value is one past the int64
// maximum, so it cannot be negated as an int64.
TEST(Formatting, MagnitudeOfTheMostNegativeCountDoesNotOverflow) {
    EXPECT_EQ(Formatting::byteCountMagnitude(int64Min, "en_US"), "9.22 EB");
    EXPECT_EQ(Formatting::byteCountMagnitude(-2'000'000, "en_US"), "2 MB");
    EXPECT_EQ(Formatting::byteCountMagnitude(1, "en_US"), "1 byte");
}

TEST(Formatting, SwitchingLocalesBetweenCallsUsesEach) {
    EXPECT_EQ(Formatting::byteCount(1'500'000, "de_DE"), "1,5 MB");
    EXPECT_EQ(Formatting::byteCount(1'500'000, "en_US"), "1.5 MB");
    EXPECT_EQ(Formatting::byteCount(1'500'000, "de_DE"), "1,5 MB");
}

// With 3 as the last number, 1234.5 is cut to three significant digits, 1,230, and -1.234 becomes
// -1.23.
TEST(Formatting, GroupedIntegersAndSignificantDigits) {
    EXPECT_EQ(Formatting::integer(1'234'567, "en_US"), "1,234,567");
    EXPECT_EQ(Formatting::integer(1'234'567, "de_DE"), "1.234.567");
    EXPECT_EQ(Formatting::integer(int64Min, "en_US"), "-9,223,372,036,854,775,808");
    EXPECT_EQ(Formatting::decimal(2.5, 1, 3, "en_US"), "2.5");
    EXPECT_EQ(Formatting::decimal(-1.234, 1, 3, "en_US"), "-1.23");
    EXPECT_EQ(Formatting::decimal(1234.5, 1, 3, "en_US"), "1,230");
    EXPECT_EQ(Formatting::decimal(0, 1, 3, "en_US"), "0");
}

// The plain style writes 12345 with no separator, the grouped style writes 12,345; only a count of
// exactly one takes the singular.
TEST(Formatting, CountsTakeTheSingularForOne) {
    struct Case {
        std::int64_t count;
        Formatting::CountDigits digits;
        const char* text;
    };
    using enum Formatting::CountDigits;
    const Case cases[] = {
        {0, plain, "0 items"},   {1, plain, "1 item"},
        {2, plain, "2 items"},   {12'345, plain, "12345 items"},
        {0, grouped, "0 items"}, {1, grouped, "1 item"},
        {2, grouped, "2 items"}, {12'345, grouped, "12,345 items"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatting::counted(c.count, "item", "items", c.digits, "en_US"), c.text) << c.count;
    EXPECT_EQ(Formatting::counted(1'000, "entry", "entries", grouped, "de_DE"), "1.000 entries");
}

TEST(Formatting, DatesInTheProcessTimeZone) {
    // 2024-03-04 09:05:12 UTC; the tests run with TZ=UTC.
    const Date when{std::chrono::seconds(1'709'543'112)};
    // ICU writes a narrow no-break space before the day period.
    EXPECT_EQ(Formatting::dateTime(when, "en_US"), "Mar 4, 2024, 9:05\u202FAM");
    EXPECT_EQ(Formatting::date(when, "en_US"), "Mar 4, 2024");
    EXPECT_EQ(Formatting::standardTime(when, "en_US"), "9:05:12\u202FAM");
    // The German form uses a 24-hour clock and puts the day first.
    EXPECT_EQ(Formatting::dateTime(when, "de_DE"), "04.03.2024, 09:05");
}

} // namespace
} // namespace sorvane
