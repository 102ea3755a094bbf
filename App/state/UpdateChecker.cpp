/*
 * Runs one update check at a time. check() sends a cookie-free, uncached HTTPS GET for the feed
 * and wires the reply's signals to this object. readAvailable() gathers the body, fail() records
 * the first reason and aborts, and the deadline timer fails the check when it fires. Every path
 * ends in complete(), reached through the reply's finished signal. It detaches the reply, turns it
 * into an UpdateOutcome through outcomeOf(), and clears body_ and failure_. canCheckChanged(false)
 * marks the start of a run, and canCheckChanged(true) comes just before finished.
 */
#include "App/state/UpdateChecker.h"

#include "App/state/UpdateFeed.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <utility>

namespace sorvane {

namespace {

// Passed to setMaximumRedirectsAllowed, so a sixth redirect ends the reply with
// TooManyRedirectsError, which outcomeOf reports.
constexpr int maximumRedirects = 5;

// Keeps nothing and offers nothing, so no request can carry a cookie.
class NoCookieJar final : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// A failed outcome carries only its one-line reason; version and page stay empty.
UpdateOutcome failed(const QString& reason) {
    return {UpdateOutcome::Kind::failed, {}, {}, reason};
}

// The static_assert ties the number in the message to UpdateFeed::maximumBytes, so changing the
// limit stops the build until the text is changed too.
QString tooLargeReason() {
    static_assert(UpdateFeed::maximumBytes == 65'536);
    return QStringLiteral("The update feed is larger than 65,536 bytes.");
}

} // namespace

UpdateChecker::UpdateChecker(QByteArray publicKey, QUrl feed, QString builtVersion, Options options,
                             QObject* parent)
    : QObject(parent), publicKey_(std::move(publicKey)), feed_(std::move(feed)),
      builtVersion_(std::move(builtVersion)), options_(std::move(options)) {
    // One firing per check: check() starts it and complete() stops it.
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("The update server did not answer in time.")); });
}

UpdateChecker::~UpdateChecker() {
    // Disconnecting before the abort keeps the abort's finished signal from calling complete() on
    // an object being destroyed.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void UpdateChecker::check() {
    // While a check is in flight, a second call sends nothing and emits nothing.
    if (reply_) return;
    if (!manager_) {
        // Made on the first check, so that nothing touches the network before.
        manager_ = new QNetworkAccessManager(this);
        manager_->setCookieJar(new NoCookieJar(manager_));
    }

    QNetworkRequest request(feed_);
    // With this policy, Qt waits for redirectAllowed, which the redirected handler below emits
    // only for https targets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Each check asks the network and stores nothing in a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Fixed headers only: nothing about the user, the machine or the locale.
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Sorvane"));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Accept-Language", "*");
    // Asking for no compression means the body that is read is the feed's own bytes, the ones
    // counted against the limit.
    request.setRawHeader("Accept-Encoding", "identity");

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
    // The default roots are replaced only when options name some.
    if (options_.caCertificates) tls.setCaCertificates(*options_.caCertificates);
    request.setSslConfiguration(tls);

    body_.clear();
    failure_.reset();
    QNetworkReply* reply = manager_->get(request);
    reply_ = reply;
    // One byte over the limit lets readAvailable tell a feed of exactly 65,536 bytes from a larger
    // one.
    reply->setReadBufferSize(UpdateFeed::maximumBytes + 1);
    // A non-https target fails the check, and the abort in fail() ends the reply instead of
    // following the redirect.
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (target.scheme() == QLatin1String("https"))
            emit reply->redirectAllowed();
        else
            fail(QStringLiteral("The update server redirected to an address that is not https."));
    });
    // A 200 answer whose Content-Length exceeds the limit fails from the headers alone, before any
    // body is read; other statuses are left to outcomeOf.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && length.isValid() &&
            length.toLongLong() > UpdateFeed::maximumBytes)
            fail(tooLargeReason());
    });
    connect(reply, &QNetworkReply::readyRead, this, &UpdateChecker::readAvailable);
    connect(reply, &QNetworkReply::finished, this, &UpdateChecker::complete);
    // The deadline spans the whole exchange, redirects included; on timeout it calls fail(), which
    // aborts.
    deadline_.start(options_.timeout);
    emit canCheckChanged(false);
}

void UpdateChecker::readAvailable() {
    // After a failure is recorded, the rest of the body is left unread.
    if (!reply_ || failure_) return;
    // Reads no further than one byte past the limit: with 65,000 bytes held it asks for at most
    // 537, so body_ never exceeds 65,537 bytes.
    body_ += reply_->read(UpdateFeed::maximumBytes + 1 - body_.size());
    if (body_.size() > UpdateFeed::maximumBytes) fail(tooLargeReason());
}

void UpdateChecker::fail(const QString& reason) {
    // Only the first reason is kept; later calls, and calls after complete() has cleared reply_,
    // do nothing.
    if (!reply_ || failure_) return;
    failure_ = reason;
    // Aborting finishes the reply, which completes the check.
    reply_->abort();
}

void UpdateChecker::complete() {
    if (!reply_) return;
    // Drains bytes still buffered in the reply before it is detached.
    readAvailable();
    QNetworkReply* reply = reply_.data();
    // reply_ is cleared first, so canCheck() is already true and a slot on finished may start a
    // new check.
    reply_.clear();
    deadline_.stop();
    reply->disconnect(this);
    // Deleted later because the reply is still emitting finished.
    reply->deleteLater();
    // outcomeOf reads body_ and failure_, so they are cleared only after it returns.
    const UpdateOutcome outcome = outcomeOf(*reply);
    body_.clear();
    failure_.reset();
    emit canCheckChanged(true);
    emit finished(outcome);
}

UpdateOutcome UpdateChecker::outcomeOf(QNetworkReply& reply) const {
    // A recorded reason takes precedence over the reply's own error, so an abort reports why it
    // was made.
    if (failure_) return failed(*failure_);
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any HTTP status other than 200 fails even with a body; a missing status is handled after the
    // network error below.
    if (status.isValid() && status.toInt() != 200)
        return failed(QStringLiteral("The update server answered with status %1.").arg(status.toInt()));
    switch (reply.error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::SslHandshakeFailedError:
        return failed(QStringLiteral("The update server's certificate is not trusted."));
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return failed(QStringLiteral("The update server redirected too often or to an unsafe address."));
    default:
        return failed(QStringLiteral("The update server could not be reached: %1")
                          .arg(reply.errorString().simplified()));
    }
    // NoError with no HTTP status leaves nothing to read as an answer.
    if (!status.isValid()) return failed(QStringLiteral("The update server gave no answer."));

    const auto feed = UpdateFeed::readFeed(body_, publicKey_);
    if (const auto* error = std::get_if<UpdateFeed::FeedError>(&feed)) {
        return failed(*error == UpdateFeed::FeedError::badSignature
                          ? QStringLiteral("The update feed's signature is not valid.")
                          : QStringLiteral("The update feed is not in the expected form."));
    }
    const auto& release = std::get<UpdateFeed::Release>(feed);
    // Only a strictly newer signed version is available; an equal or older one counts as up to
    // date.
    if (UpdateFeed::compareVersions(release.version, builtVersion_) > 0)
        return {UpdateOutcome::Kind::available, release.version, release.page, {}};
    return {UpdateOutcome::Kind::upToDate, {}, {}, {}};
}

} // namespace sorvane
