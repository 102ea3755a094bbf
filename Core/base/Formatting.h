#pragma once

#include "Core/base/Date.h"

#include <cstdint>
#include <string>
#include <string_view>

// Texts the window shows for numbers and dates, written by ICU in the user's
// locale. `locale` is an ICU locale name ("de_DE"); empty means the user's
// (userLocale: LC_ALL, LC_MESSAGES, LANG). Dates use the process's time zone (TZ).
namespace sorvane::Formatting {

// File-style byte count in decimal units: "0 bytes", "1 byte", "999 bytes",
// "1 KB", "1.5 MB", "2.25 GB". KB shows no fraction digits, MB one, GB and
// above two, trailing zeros dropped; the unit is picked after rounding, so
// 999,999 bytes is "1 MB". Every 64-bit value formats, INT64_MIN included.
std::string byteCount(std::int64_t bytes, std::string_view locale = {});

// The byte count of |bytes|, for texts that write their own sign; INT64_MIN
// gives "9.22 EB" rather than overflowing.
std::string byteCountMagnitude(std::int64_t bytes, std::string_view locale = {});

// An integer with the locale's digit grouping: "1,234,567".
std::string integer(std::int64_t value, std::string_view locale = {});

// A number with between `minSignificant` and `maxSignificant` significant
// digits, grouped, in the locale's decimal style: 1234.5 with (1, 3) is "1,230".
std::string decimal(double value, int minSignificant, int maxSignificant, std::string_view locale = {});

// A count and the noun that agrees with it, as every text that counts writes
// it: "0 items", "1 item", "2 items". Plain digits unless `grouped`, which
// writes the count with the locale's grouping: "12,345 entries".
enum class CountDigits { plain, grouped };
std::string counted(std::int64_t count, std::string_view singular, std::string_view plural,
                    CountDigits digits = CountDigits::plain, std::string_view locale = {});

// Abbreviated date with shortened time: "Mar 4, 2024, 9:05 AM".
std::string dateTime(Date date, std::string_view locale = {});

// Abbreviated date alone: "Mar 4, 2024".
std::string date(Date date, std::string_view locale = {});

// The standard time style, with seconds: "9:05:12 AM".
std::string standardTime(Date date, std::string_view locale = {});

} // namespace sorvane::Formatting
