/*
 * Unit tests for small core helpers: decimal and hex parsing and ASCII case mapping in TextFields,
 * 64-bit arithmetic that clamps at the ends of the range, a retry wrapper for interrupted calls,
 * ICU locale defaults and formatting, day arithmetic in the default time zone, JSON parsing and
 * dumping, SipHash-2-4 and UTF-8 escaping. Each test stands alone. The locale and time-zone tests
 * change process-wide ICU defaults and put the earlier ones back, so later tests see the old
 * defaults. The hash-collision test measures this thread's processor time through threadSeconds
 * and fastestSecondsOfThree rather than wall time.
 */
#include "Core/base/Date.h"
#include "Core/base/Formatting.h"
#include "Core/base/Interrupted.h"
#include "Core/base/JsonCoding.h"
#include "Core/base/KeyedHash.h"
#include "Core/base/Saturating.h"
#include "Core/base/TextFields.h"
#include "Core/base/UserLocale.h"
#include "support/CollidingKeys.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unicode/timezone.h>
#include <vector>

namespace sorvane {
namespace {

// Bounds of int64_t, shared by the parsing and saturation cases below as the values where overflow
// begins.
constexpr auto largest = std::numeric_limits<std::int64_t>::max();
constexpr auto smallest = std::numeric_limits<std::int64_t>::min();

// Each case pairs input text with the expected parse, and nullopt means the text is refused. The
// forms accepted are one optional sign followed by ASCII digits, with leading zeros allowed.
// Whitespace, an exponent, a bare sign, a doubled sign and values one past either bound are
// refused.
TEST(TextFields, DecimalIntegersWithinTheSigned64BitRange) {
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},
        {"+42", 42},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", largest},
        {"-9223372036854775808", smallest},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"\xD9\xA3", std::nullopt}, // an Arabic-Indic digit is no ASCII digit
    };
    // The text is streamed on failure so the message names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(TextFields::decimalInteger(c.text), c.value) << c.text;
}

// Only ASCII letters change case, and the two-byte UTF-8 sequences pass through untouched, so the
// result has the same byte length as the input.
TEST(TextFields, AsciiCaseLeavesEveryOtherByteAlone) {
    EXPECT_EQ(TextFields::asciiUppercased("ab-9f\xC3\xA4z"), "AB-9F\xC3\xA4Z");
    EXPECT_EQ(TextFields::asciiLowercased("FILTER.Lfs\xC3\x84I"), "filter.lfs\xC3\x84i");
}

// Both letter cases map to the same value, so 'a' gives 10 and 'F' gives 15. Characters just
// outside the digit ranges, 'g' after 'f' and '/' before '0' in ASCII, give -1.
TEST(TextFields, HexDigitsInEitherCase) {
    EXPECT_EQ(TextFields::hexDigitValue('0'), 0);
    EXPECT_EQ(TextFields::hexDigitValue('a'), 10);
    EXPECT_EQ(TextFields::hexDigitValue('F'), 15);
    EXPECT_EQ(TextFields::hexDigitValue('g'), -1);
    EXPECT_EQ(TextFields::hexDigitValue('/'), -1);
}

// Sums and products clamp to the int64_t bounds instead of wrapping. largest / 2 + 1 times 2 is
// 2^63, one past largest, so it clamps to largest. smallest times -1 is also 2^63 and clamps the
// same way. largest + smallest is -1, which does not overflow and is exact.
TEST(Saturating, HoldsAtTheEndsOfTheRange) {
    EXPECT_EQ(Saturating::sum(largest, 1), largest);
    EXPECT_EQ(Saturating::sum(smallest, -1), smallest);
    EXPECT_EQ(Saturating::sum(largest, smallest), -1);
    EXPECT_EQ(Saturating::product(largest / 2 + 1, 2), largest);
    EXPECT_EQ(Saturating::product(largest, -2), smallest);
    EXPECT_EQ(Saturating::product(smallest, -1), largest);
    EXPECT_EQ(Saturating::product(3, 512), 1536);
    // add updates in place with the same clamp: largest - 1 + 5 would pass the bound by four, so
    // total stops at largest.
    std::int64_t total = largest - 1;
    Saturating::add(total, 5);
    EXPECT_EQ(total, largest);
}

// retryInterrupted repeats the call while it fails with EINTR and returns the first result that is
// not such a failure. Any other error stops it after that one call, with errno left as the call
// set it.
TEST(Interrupted, RetriesOnlyInterruptions) {
    int calls = 0;
    const auto interruptedTwice = [&] {
        // The first two calls fail with EINTR, and the third returns 5 with errno cleared, so
        // exactly three calls are expected.
        errno = ++calls <= 2 ? EINTR : 0;
        return calls <= 2 ? -1 : 5;
    };
    EXPECT_EQ(retryInterrupted(interruptedTwice), 5);
    EXPECT_EQ(calls, 3);

    calls = 0;
    // A failure with EACCES is not an interruption, so the call runs once, -1 comes back and errno
    // still holds EACCES.
    const auto refused = [&] {
        ++calls;
        errno = EACCES;
        return -1;
    };
    EXPECT_EQ(retryInterrupted(refused), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(calls, 1);
}

// With the default locale set to en_US_POSIX, userLocale answers English and formatting follows
// English rules, such as a grouping comma and the word "bytes". Another locale such as de_DE
// passes through unchanged.
TEST(UserLocale, PosixStandsForEnglish) {
    UErrorCode status = U_ZERO_ERROR;
    // The default locale is process-wide ICU state, so the earlier one is saved here and restored
    // at the end.
    const icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US_POSIX"), status);
    EXPECT_EQ(userLocale(), icu::Locale::getEnglish());
    EXPECT_EQ(Formatting::byteCount(0), "0 bytes");
    EXPECT_EQ(Formatting::integer(12'345), "12,345");
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(userLocale(), icu::Locale("de_DE"));
    icu::Locale::setDefault(previous, status);
}

TEST(Date, DaysBeforeKeepsTheLocalTimeAcrossAClockChange) {
    using namespace std::chrono;
    // ICU's default zone is global, so the earlier one is saved. adoptDefault takes ownership of
    // the zone it is given, so the saved zone is released into it at the end rather than deleted
    // by the unique_ptr.
    std::unique_ptr<icu::TimeZone> previous(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
    // 2024-03-12 12:00 EDT; 30 days earlier is 2024-02-11 12:00 EST, 719 hours before.
    const Date noon{seconds(1'710'259'200)};
    // Thirty days across the spring clock change is one hour short of 720 hours, because the local
    // clock jumped forward in between, and the local noon is kept.
    EXPECT_EQ(daysBefore(noon, 30), noon - hours(719));
    EXPECT_EQ(daysBefore(noon, 0), noon);
    // The sub-second part survives: the 1234 microseconds stay on the result, which lands exactly
    // 24 hours earlier because no clock change falls within that day.
    const Date withFraction = noon + microseconds(1'234);
    EXPECT_EQ(daysBefore(withFraction, 1), withFraction - hours(24));
    icu::TimeZone::adoptDefault(previous.release());
    // With the earlier zone restored, no clock change lies in the span, so 30 days are 30 × 24 =
    // 720 hours.
    EXPECT_EQ(daysBefore(noon, 30), noon - hours(720)); // UTC
}

// Dumping what was parsed shows the order the parser keeps. Members stay in the order written, and
// a repeated key keeps its first position but takes its last value.
TEST(JsonCoding, ReadsObjectsInTheirWrittenOrderAndTheLastOfARepeatedKey) {
    // Keys past the first sixteen of an object are found through an index; both ways count.
    std::string many = "{";
    // Forty members k0 to k39 with numeric values, each followed by a comma; the last comma is
    // turned into the closing brace below.
    for (int i = 0; i < 40; ++i)
        many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    std::string manyExpected = many;
    // The repeats of k3 and k39 come after all forty members, so k3 is found among the first
    // sixteen and k39 through the index.
    many += "\"k3\":\"again\",\"k39\":[true]}";
    // The expected text keeps k3 and k39 in their first places but with the repeated values. The
    // lengths 6 and 8 are those of "k3":3 and "k39":39.
    manyExpected.replace(manyExpected.find("\"k3\":3"), 6, "\"k3\":\"again\"");
    manyExpected.replace(manyExpected.find("\"k39\":39"), 8, "\"k39\":[true]");
    // The trailing comma after the forty members becomes the closing brace.
    manyExpected.back() = '}';

    struct Case {
        std::string text;
        std::string expected;
    };
    // The third case holds 18446744073709551615, the largest uint64 value, which is past the int64
    // range yet is dumped unchanged. In the fourth case the whitespace around the string is
    // dropped by the dump.
    const Case cases[] = {
        {R"({"b":1,"a":2,"c":{"z":null,"y":[1,2.5,"x"]}})",
         R"({"b":1,"a":2,"c":{"z":null,"y":[1,2.5,"x"]}})"},
        {R"({"a":1,"b":2,"a":{"c":3}})", R"({"a":{"c":3},"b":2})"},
        {R"([{},[],{"":""},-1,18446744073709551615])", R"([{},[],{"":""},-1,18446744073709551615])"},
        {" \"text\" ", R"("text")"},
        {many, manyExpected},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonCoding::dump(JsonCoding::parse(c.text)), c.expected) << c.text;
}

// Text nested exactly nestingLimit deep is accepted, while one level more is refused with
// JsonError. Empty text, a missing value, a trailing comma, trailing content, a missing colon and
// a number out of double range are refused too. The inputs with a million brackets and half a
// million braces check that very deep text also ends in JsonError.
TEST(JsonCoding, RefusesMalformedAndTooDeeplyNestedText) {
    // Builds depth opening brackets followed by depth closing ones, so a depth of 2 gives [[]].
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(JsonCoding::parse(nested(JsonCoding::nestingLimit)));
    // Only the first 20 characters of a failing input go into the message, since some inputs run
    // to a million bytes.
    for (const auto& text :
         {std::string(), std::string("{\"a\":}"), std::string("[1,]"), std::string("{\"a\":1} x"),
          std::string("{\"a\" 1}"), std::string("[1e999]"), nested(JsonCoding::nestingLimit + 1),
          std::string(1'000'000, '['), std::string(500'000, '{') + "\"a\":"})
        EXPECT_THROW(JsonCoding::parse(text), JsonError) << text.substr(0, 20);
}

// Processor time of this thread: unlike the wall clock, it does not grow while
// other work on a busy machine holds the processor.
double threadSeconds() {
    // CLOCK_THREAD_CPUTIME_ID counts only this thread's processor time. The result is the whole
    // seconds plus the nanoseconds scaled to a fraction.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the work three times and keeps the smallest processor time, so one run slowed by the
// machine does not decide the outcome.
double fastestSecondsOfThree(const std::function<void()>& run) {
    // Starts at 1e9 seconds, a value above any real run, so the first measurement replaces it.
    double fastest = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double start = threadSeconds();
        run();
        fastest = std::min(fastest, threadSeconds() - start);
    }
    return fastest;
}

// Key lookup while parsing must not slow down when every key shares one std::hash value. Parsing
// 60,000 such keys is timed against parsing 60,000 ordinary ones.
TEST(JsonCoding, KeysMadeToCollideUnderTheStandardHashReadAsFastAsOrdinaryOnes) {
    constexpr std::size_t count = 60'000;
    const auto colliding = test::keysCollidingUnderTheStandardHash(count);
    const std::hash<std::string_view> standardHash;
    // If any generated key hashes differently from the first, this library's std::hash is not the
    // one the keys were built against, so the comparison would show nothing and the test is
    // skipped.
    for (const auto& key : colliding)
        if (standardHash(key) != standardHash(colliding.front()))
            GTEST_SKIP() << "this standard library hashes strings in another way";
    // The last character of the member list is replaced by the closing brace to finish the object.
    const auto object = [](const std::vector<std::string>& keys) {
        auto text = "{" + test::jsonMembers(keys);
        text.back() = '}';
        return text;
    };
    const auto collidingText = object(colliding);
    const auto ordinaryText = object(test::ordinaryKeys(count));
    // Both parses must yield all 60,000 distinct members before the timing means anything, and
    // ASSERT ends the test otherwise.
    ASSERT_EQ(JsonCoding::parse(collidingText).size(), count);
    ASSERT_EQ(JsonCoding::parse(ordinaryText).size(), count);

    // Each text is parsed three times, and the fastest processor time is kept.
    const double collidingSeconds = fastestSecondsOfThree([&] { JsonCoding::parse(collidingText); });
    const double ordinarySeconds = fastestSecondsOfThree([&] { JsonCoding::parse(ordinaryText); });
    // One probe chain for all of them costs some eighty times the ordinary time
    // at this count; the two differ by a fifth at most on a busy machine.
    EXPECT_LT(collidingSeconds, 10 * ordinarySeconds)
        << collidingSeconds << " s against " << ordinarySeconds << " s";
}

// sipHash24 takes the 128-bit key as two 64-bit words, low word first, each being eight key bytes
// read little-endian. Each case hashes the first n bytes of the message. The lengths around 8 and
// 16 fall on either side of the algorithm's 8-byte block boundaries.
TEST(KeyedHash, SipHashOfTheReferenceVectors) {
    // Key 00 01 … 0f, message 00 01 … (n − 1), as published with the algorithm.
    const std::pair<std::size_t, std::uint64_t> cases[] = {
        {0, 0x726fdb47dd0e0e31},  {1, 0x74f839c593dc67fd},  {7, 0xab0200f58b01d137},  {8, 0x93f5f5799a932462},
        {15, 0xa129ca6149be45e5}, {16, 0x3f2acc7f57c29bdb}, {63, 0x958a324ceb064572},
    };
    // The bytes 0 to 63, of which each case uses a prefix.
    std::string message;
    for (int i = 0; i < 64; ++i)
        message.push_back(static_cast<char>(i));
    for (const auto& [length, expected] : cases)
        EXPECT_EQ(
            sipHash24(0x0706050403020100, 0x0f0e0d0c0b0a0908, std::string_view(message).substr(0, length)),
            expected)
            << length;
}

// Well-formed UTF-8 passes through unchanged. Each byte that is not part of a valid sequence
// becomes \xHH with capital hex digits, and everything else is left alone, as with the "(" after a
// lone lead byte. A NUL byte is valid UTF-8 and stays a raw byte, as the last case shows.
TEST(JsonCoding, EscapesOnlyTheBytesOfNoValidSequence) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain caf\xC3\xA9 \xF0\x9F\x8C\xB2", "plain caf\xC3\xA9 \xF0\x9F\x8C\xB2"},
        {"caf\xE9", "caf\\xE9"},
        {"\xC3(", "\\xC3("},
        {"\xC0\xAF", "\\xC0\\xAF"},                  // overlong "/"
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},         // a surrogate
        {"end \xF0\x9F\x8C", "end \\xF0\\x9F\\x8C"}, // cut short
        {std::string("\0\xFF", 2), std::string("\0\\xFF", 5)},
    };
    // The escaped form has to be valid UTF-8 itself, so nothing invalid is left behind.
    for (const auto& [raw, shown] : cases) {
        EXPECT_EQ(JsonCoding::escapingInvalidUTF8(raw), shown);
        EXPECT_TRUE(JsonCoding::isValidUTF8(shown));
    }
}

} // namespace
} // namespace sorvane
