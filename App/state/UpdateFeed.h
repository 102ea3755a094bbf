#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <string_view>
#include <variant>

namespace sorvane::UpdateFeed {

// The feed is small by design; a larger answer is refused rather than read.
inline constexpr qsizetype maximumBytes = 65'536;

// The 32 raw bytes of an Ed25519 public key written as canonical base64: exactly
// 44 characters of the standard alphabet, one "=" of padding, zero spare bits.
// Anything else (line breaks included) is no key.
std::optional<QByteArray> decodePublicKey(std::string_view text);

// An absolute https URL with a host; nothing otherwise.
std::optional<QUrl> httpsURL(std::string_view text);

// Dot-separated decimal parts ("1.2.3"); each part compares as a number and a
// missing part counts as 0, so "1.2" equals "1.2.0".
bool isVersion(QStringView version);
// Negative, zero or positive as a is older than, equal to or newer than b.
// Both must satisfy isVersion.
int compareVersions(QStringView a, QStringView b);

struct Release {
    QString version;
    QUrl page;
};

enum class FeedError { malformed, badSignature };

// The release a feed announces. The signature is checked over the payload's
// bytes before anything in the payload is parsed.
std::variant<Release, FeedError> readFeed(const QByteArray& body, const QByteArray& publicKey);

} // namespace sorvane::UpdateFeed
