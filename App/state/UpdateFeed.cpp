/*
 * Verifies and reads the signed update feed and compares dotted version strings. readFeed expects
 * a JSON object whose payload and signature are canonical base64. It checks the Ed25519 signature
 * over the decoded payload bytes with OpenSSL, and only then parses the payload as JSON for a
 * version and an https page. decodePublicKey and httpsURL apply the same strictness to key and URL
 * texts. Versions compare as digit strings, so parts of any length compare without conversion to
 * integers.
 */
#include "App/state/UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace sorvane::UpdateFeed {

namespace {

// Raw Ed25519 public keys are 32 bytes and signatures 64.
constexpr qsizetype keyBytes = 32;
constexpr qsizetype signatureBytes = 64;

// Re-encoding must give back the very text: this refuses other alphabets,
// whitespace, missing or extra padding and non-zero spare bits in one test.
std::optional<QByteArray> decodeCanonicalBase64(QByteArrayView text) {
    // The abort flag makes a character outside the alphabet fail the decode instead of being
    // skipped.
    auto decoded = QByteArray::fromBase64Encoding(
        text.toByteArray(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.toBase64() != text) return std::nullopt;
    return std::move(decoded.decoded);
}

std::optional<QByteArray> base64Field(const QJsonObject& object, QLatin1StringView name) {
    const QJsonValue value = object.value(name);
    if (!value.isString()) return std::nullopt;
    // toLatin1 turns characters outside Latin-1 into '?', which is not base64, so such text fails.
    return decodeCanonicalBase64(value.toString().toLatin1());
}

// Deleters for unique_ptr, so the key and context are freed on every return path.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool signatureHolds(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey) {
    // Wrong lengths are refused before OpenSSL is called, so the raw-key call always gets exactly
    // 32 bytes.
    if (publicKey.size() != keyBytes || signature.size() != signatureBytes) return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), keyBytes));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    if (!key || !context) return false;
    // No digest is named because Ed25519 signs the whole message in one pass, which
    // EVP_DigestVerify below performs.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only a return of 1 counts; a mismatch and an internal error both give false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

// Keeps at least the last digit: "007" gives "7" and "000" gives "0".
QStringView withoutLeadingZeros(QStringView digits) {
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == u'0')
        ++first;
    return digits.mid(first);
}

} // namespace

std::optional<QByteArray> decodePublicKey(std::string_view text) {
    // 32 bytes take 44 canonical base64 characters, the last being one "="; any other length is
    // refused before decoding.
    if (text.size() != 44) return std::nullopt;
    auto key = decodeCanonicalBase64(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!key || key->size() != keyBytes) return std::nullopt;
    return key;
}

std::optional<QUrl> httpsURL(std::string_view text) {
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    // StrictMode refuses invalid characters; a relative URL, another scheme or an empty host gives
    // nothing.
    if (!url.isValid() || url.isRelative() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool isVersion(QStringView version) {
    if (version.isEmpty()) return false;
    bool partHasDigit = false;
    for (const QChar c : version) {
        if (c == u'.') {
            // A dot with no digit before it fails: a leading dot or "1..2" at its second dot.
            if (!partHasDigit) return false;
            partHasDigit = false;
        } else if (c >= u'0' && c <= u'9') {
            partHasDigit = true;
        } else {
            return false;
        }
    }
    // A trailing dot leaves the last part without a digit, so "1.2." fails here.
    return partHasDigit;
}

int compareVersions(QStringView a, QStringView b) {
    // Parts are compared as digit strings so that no part can overflow.
    const QList<QStringView> aParts = a.split(u'.');
    const QList<QStringView> bParts = b.split(u'.');
    // A missing part compares as "0": "1.2" against "1.2.0" meets "0" and "0" at k = 2 and returns
    // 0.
    for (qsizetype k = 0; k < std::max(aParts.size(), bParts.size()); ++k) {
        const QStringView x = k < aParts.size() ? withoutLeadingZeros(aParts[k]) : QStringView(u"0");
        const QStringView y = k < bParts.size() ? withoutLeadingZeros(bParts[k]) : QStringView(u"0");
        // Without leading zeros, the longer digit string is the larger number, so "10" beats "9"
        // before any character comparison.
        if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        // At equal length, character order matches numeric order.
        if (const int order = x.compare(y); order != 0) return order < 0 ? -1 : 1;
    }
    return 0;
}

std::variant<Release, FeedError> readFeed(const QByteArray& body, const QByteArray& publicKey) {
    // An oversized body is refused before any JSON parsing.
    if (body.size() > maximumBytes) return FeedError::malformed;
    const QJsonDocument feed = QJsonDocument::fromJson(body);
    if (!feed.isObject()) return FeedError::malformed;
    const auto payload = base64Field(feed.object(), QLatin1StringView("payload"));
    const auto signature = base64Field(feed.object(), QLatin1StringView("signature"));
    if (!payload || !signature) return FeedError::malformed;
    // A wrong signature is reported as badSignature, apart from malformed, so the checker can word
    // it differently.
    if (!signatureHolds(*payload, *signature, publicKey)) return FeedError::badSignature;

    const QJsonDocument release = QJsonDocument::fromJson(*payload);
    if (!release.isObject()) return FeedError::malformed;
    const QJsonValue version = release.object().value(QLatin1StringView("version"));
    const QJsonValue page = release.object().value(QLatin1StringView("page"));
    if (!version.isString() || !isVersion(version.toString()) || !page.isString())
        return FeedError::malformed;
    // toStdString gives UTF-8, which httpsURL reads back with fromUtf8.
    auto pageURL = httpsURL(page.toString().toStdString());
    if (!pageURL) return FeedError::malformed;
    return Release{version.toString(), *pageURL};
}

} // namespace sorvane::UpdateFeed
