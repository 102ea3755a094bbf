/*
 * Orders texts with an ICU collator for the user's locale, cached per thread and rebuilt when the
 * locale's name changes. sortKey turns a text into a byte key and ascending compares two texts
 * directly. Both use byte order when no collator could be made.
 */
#include "Core/base/StandardOrder.h"

#include "Core/base/UserLocale.h"

#include <cstdint>
#include <memory>
#include <unicode/coll.h>
#include <unicode/unistr.h>

namespace sorvane::StandardOrder {

namespace {

struct Ordering {
    std::string localeName;
    std::unique_ptr<icu::Collator> collator; // null when ICU has none: byte order then
};

// Opening a collator costs far more than using one; each thread keeps the one
// of the current locale.
const Ordering& ordering() {
    // Each thread owns its own collator, so threads never share one.
    thread_local std::unique_ptr<Ordering> cached;
    const auto locale = userLocale();
    const std::string name = locale.getName();
    // The locale is read on every call, so a changed locale applies at the next call. A failed
    // creation is cached too and is retried only when the name changes.
    if (!cached || cached->localeName != name) {
        auto made = std::make_unique<Ordering>();
        made->localeName = name;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
        if (U_SUCCESS(status) && collator) {
            // Secondary strength ignores letter case while accents still count. Numeric collation
            // compares digit runs by value.
            collator->setStrength(icu::Collator::SECONDARY);
            collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
            // If the numeric option fails, the collator is dropped and byte order is used.
            if (U_SUCCESS(status)) made->collator = std::move(collator);
        }
        cached = std::move(made);
    }
    return *cached;
}

} // namespace

std::string sortKey(std::string_view text) {
    const auto& collator = ordering().collator;
    // Returning the raw bytes keeps byte order, matching the a < b fallback below.
    if (!collator) return std::string(text);
    const auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // getSortKey returns the full length including a terminating zero. A 100-byte key returns 101,
    // the buffer grows to 101, and the retry fits and is trimmed to 100.
    std::string key(64, '\0');
    for (;;) {
        const auto length = collator->getSortKey(unicode, reinterpret_cast<std::uint8_t*>(key.data()),
                                                 static_cast<std::int32_t>(key.size()));
        // A failed key falls back to the text itself.
        if (length <= 0) return std::string(text);
        if (static_cast<std::size_t>(length) <= key.size()) {
            key.resize(static_cast<std::size_t>(length) - 1); // without the terminating zero
            return key;
        }
        key.resize(static_cast<std::size_t>(length));
    }
}

bool ascending(std::string_view a, std::string_view b) {
    const auto& collator = ordering().collator;
    if (!collator) return a < b;
    UErrorCode status = U_ZERO_ERROR;
    const auto order =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
    // A failed comparison reports false, so neither text comes first.
    return U_SUCCESS(status) && order == UCOL_LESS;
}

} // namespace sorvane::StandardOrder
