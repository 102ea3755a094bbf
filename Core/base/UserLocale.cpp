/*
 * Returns ICU's default locale, but English whenever ICU reports the POSIX variant.
 */
#include "Core/base/UserLocale.h"

#include <string_view>

namespace sorvane {

icu::Locale userLocale() {
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX") return icu::Locale::getEnglish();
    return locale;
}

} // namespace sorvane
