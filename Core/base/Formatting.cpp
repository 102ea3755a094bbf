/*
 * Turns numbers and dates into locale-aware text through ICU. Each public function resolves its
 * locale name, where empty means userLocale(), and hands the value to an ICU formatter. Byte
 * counts go through formatBytes, which picks a decimal unit and rounds with integer arithmetic,
 * then passes ICU an exact decimal string. The formatters formatBytes uses are cached per thread
 * and rebuilt when the locale name changes. Date texts build a new DateFormat on each call and
 * pass ICU the time as milliseconds since 1970.
 */
#include "Core/base/Formatting.h"

#include "Core/base/UserLocale.h"

#include <array>
#include <chrono>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

namespace sorvane::Formatting {

namespace {

using icu::number::LocalizedNumberFormatter;
using icu::number::NumberFormatter;
using icu::number::Precision;

icu::Locale localeNamed(std::string_view name) {
    // The cache in byteFormatters is keyed by this name, so "" and an explicit name for the same
    // locale are cached as different entries.
    if (name.empty()) return userLocale();
    return icu::Locale(std::string(name).c_str());
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement is never searched again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Units after bytes: KB, MB, GB, TB, PB, EB. A uint64 magnitude stays below 19 EB.
constexpr int unitCount = 6;

// Index 0 is kilobyte through 4, petabyte. Any other index, which here means 5, asks ICU for the
// exabyte unit by its identifier.
icu::MeasureUnit unitAt(int index) {
    UErrorCode status = U_ZERO_ERROR;
    switch (index) {
    case 0:
        return icu::MeasureUnit::getKilobyte();
    case 1:
        return icu::MeasureUnit::getMegabyte();
    case 2:
        return icu::MeasureUnit::getGigabyte();
    case 3:
        return icu::MeasureUnit::getTerabyte();
    case 4:
        return icu::MeasureUnit::getPetabyte();
    default:
        return icu::MeasureUnit::forIdentifier("exabyte", status);
    }
}

// Building an ICU formatter costs far more than using one, and rows format
// sizes by the hundred: each thread keeps the formatters of its last locale.
struct ByteFormatters {
    std::string localeName;
    LocalizedNumberFormatter bytes;
    std::array<LocalizedNumberFormatter, unitCount> units;
};

const ByteFormatters& byteFormatters(std::string_view name) {
    // Because the cache is thread-local it needs no lock. The returned reference stays valid only
    // until the same thread asks for a different locale name.
    thread_local std::unique_ptr<ByteFormatters> cached;
    if (!cached || cached->localeName != name) {
        const auto locale = localeNamed(name);
        auto made = std::make_unique<ByteFormatters>();
        made->localeName = std::string(name);
        // "0 bytes", "1 byte": the unit's full name; larger units abbreviated.
        made->bytes = NumberFormatter::withLocale(locale)
                          .unit(icu::MeasureUnit::getByte())
                          .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                          .precision(Precision::integer());
        // The fraction digits are 0 for KB, 1 for MB and 2 for every larger unit. They must match
        // fractionScale in formatBytes.
        for (int i = 0; i < unitCount; ++i)
            made->units[i] = NumberFormatter::withLocale(locale)
                                 .unit(unitAt(i))
                                 .unitWidth(UNUM_UNIT_WIDTH_SHORT)
                                 .precision(Precision::maxFraction(i == 0   ? 0
                                                                   : i == 1 ? 1
                                                                            : 2));
        cached = std::move(made);
    }
    return *cached;
}

std::string formatBytes(std::uint64_t magnitude, bool negative, std::string_view locale) {
    const auto& formatters = byteFormatters(locale);
    UErrorCode status = U_ZERO_ERROR;
    // Below 1000 there is no unit choice. The sign is put back as int64, which cannot overflow
    // because the magnitude is under 1000.
    if (magnitude < 1000) {
        const auto value =
            negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return utf8(formatters.bytes.formatInt(value, status).toString(status));
    }
    // Round in integers, half up, to the unit's fraction digits, then move to the
    // next unit when rounding reached 1000 of this one (999,999 bytes is "1 MB").
    int unit = 0;
    std::uint64_t scale = 1000; // bytes per unit
    // This first guess uses the truncated quotient. For 999,999 bytes, 999,999 / 1000 = 999, so
    // the unit stays KB.
    while (unit + 1 < unitCount && magnitude / scale >= 1000) {
        ++unit;
        scale *= 1000;
    }
    std::uint64_t hundredths = 0; // the rounded value in hundredths of the unit
    for (;;) {
        const std::uint64_t fractionScale = unit == 0 ? 1 : unit == 1 ? 10 : 100;
        const std::uint64_t step = scale / fractionScale;
        // This is half-up rounding: the remainder is compared with the upper half of step. For
        // 999,999 bytes in KB the step is 1000, giving 999 with remainder 999, which rounds to
        // 1000. That makes 100,000 hundredths, so the loop moves to MB. There the step is 100,000,
        // giving 9 with remainder 99,999, which rounds to 10, or 100 hundredths, which is "1 MB".
        const std::uint64_t rounded = magnitude / step + (magnitude % step >= step - step / 2 ? 1 : 0);
        hundredths = rounded * (100 / fractionScale);
        // EB is the last unit, so it keeps any count. A uint64 holds at most about 18.45 EB.
        if (hundredths < 100'000 || unit + 1 == unitCount) break;
        ++unit;
        scale *= 1000;
    }
    // The value is passed as the exact string "I.FF", never as a double. ICU's maxFraction setting
    // then drops trailing zeros. For example, 1,500,000 bytes gives 150 hundredths, "1.50", which
    // prints as "1.5 MB".
    std::string number = negative ? "-" : "";
    number += std::to_string(hundredths / 100);
    number += '.';
    number += static_cast<char>('0' + hundredths / 10 % 10);
    number += static_cast<char>('0' + hundredths % 10);
    auto text = utf8(formatters.units[unit].formatDecimal(number, status).toString(status));
    // File style writes "KB", and ICU has no short name of its own for exabytes.
    replaceAll(text, "kB", "KB");
    replaceAll(text, "Ebyte", "EB");
    replaceAll(text, "EByte", "EB");
    return text;
}

std::uint64_t magnitudeOf(std::int64_t value) {
    // Negating in unsigned arithmetic is defined for INT64_MIN as well.
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// A double holds the sub-millisecond part of the time as a fraction. ICU's UDate is a count of
// milliseconds since 1970.
UDate icuDate(Date date) {
    return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
}

std::string formatDate(Date value, icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
                       std::string_view locale) {
    // Unlike the byte formatters, a date formatter is built on every call. If ICU cannot build
    // one, the result is an empty string.
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, localeNamed(locale)));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(icuDate(value), text);
    return utf8(text);
}

} // namespace

std::string byteCount(std::int64_t bytes, std::string_view locale) {
    // The magnitude is taken in unsigned arithmetic and the sign is passed separately, so
    // INT64_MIN formats without overflow.
    return formatBytes(magnitudeOf(bytes), bytes < 0, locale);
}

std::string byteCountMagnitude(std::int64_t bytes, std::string_view locale) {
    return formatBytes(magnitudeOf(bytes), false, locale);
}

std::string integer(std::int64_t value, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    // A new formatter is built on every call, using ICU's default grouping for the locale.
    return utf8(NumberFormatter::withLocale(localeNamed(locale)).formatInt(value, status).toString(status));
}

std::string decimal(double value, int minSignificant, int maxSignificant, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    return utf8(NumberFormatter::withLocale(localeNamed(locale))
                    .precision(Precision::minMaxSignificantDigits(minSignificant, maxSignificant))
                    .formatDouble(value, status)
                    .toString(status));
}

std::string counted(std::int64_t count, std::string_view singular, std::string_view plural,
                    CountDigits digits, std::string_view locale) {
    // The plain form uses std::to_string, which writes no grouping separators.
    std::string text = digits == CountDigits::grouped ? integer(count, locale) : std::to_string(count);
    text += ' ';
    // Only a count of exactly 1 takes the singular; 0 and negative counts take the plural.
    text += count == 1 ? singular : plural;
    return text;
}

std::string dateTime(Date date, std::string_view locale) {
    return formatDate(date, icu::DateFormat::kMedium, icu::DateFormat::kShort, locale);
}

std::string date(Date date, std::string_view locale) {
    return formatDate(date, icu::DateFormat::kMedium, icu::DateFormat::kNone, locale);
}

std::string standardTime(Date date, std::string_view locale) {
    return formatDate(date, icu::DateFormat::kNone, icu::DateFormat::kMedium, locale);
}

} // namespace sorvane::Formatting
