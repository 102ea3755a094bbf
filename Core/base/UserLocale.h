#pragma once

#include <unicode/locid.h>

namespace sorvane {

// The user's locale for ordering names and formatting numbers. ICU takes the POSIX
// locale for one that names no language and would order and format by code point,
// so it stands for the root locale instead.
icu::Locale userLocale();

} // namespace sorvane
