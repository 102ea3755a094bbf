#pragma once

#include <unicode/locid.h>

namespace sorvane {

// The user's locale for ordering names and formatting numbers. ICU takes the POSIX
// locale for one that names no language (LANG=C.UTF-8) and would order and format
// by code point; the root locale would name every count "byte". English stands
// for it instead: the window's own texts are English, and its ordering is root's.
icu::Locale userLocale();

} // namespace sorvane
