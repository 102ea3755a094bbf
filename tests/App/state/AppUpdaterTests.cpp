// The update check, in order: a signing key, a TLS identity and a local feed
// server; then version comparison, the answers to each feed, what the request
// carries, redirects, certificates and time-outs, and which configurations make
// a checker at all.

#include "App/state/AppUpdater.h"
#include "App/state/UpdateFeed.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

using namespace sorvane;
using namespace std::chrono_literals;

namespace {

// --- Keys and certificates, made afresh for each run ---------------------------

struct PkeyFree {
    // Deleters that let unique_ptr free the OpenSSL objects it holds.
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Each instance generates its own Ed25519 key. publicBase64 is the form a configuration takes, and
// sign returns a signature over the exact message bytes. Two instances hold unrelated keys, which
// the wrong-key cases rely on.
class SigningKey {
  public:
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

    QByteArray publicBytes() const {
        // An Ed25519 public key is 32 bytes, and OpenSSL updates length to the size it actually
        // wrote.
        unsigned char bytes[32];
        size_t length = sizeof bytes;
        EVP_PKEY_get_raw_public_key(key_.get(), bytes, &length);
        return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    }
    std::string publicBase64() const { return publicBytes().toBase64().toStdString(); }

    QByteArray sign(const QByteArray& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // An Ed25519 signature is 64 bytes.
        unsigned char signature[64];
        size_t length = sizeof signature;
        // Ed25519 takes no separate digest, so the digest argument is null and the one-shot
        // EVP_DigestSign signs the whole message at once.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       static_cast<size_t>(message.size()));
        return QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(length));
    }

  private:
    Pkey key_;
};

// Pairs an EC key with the certificate made for it. The accessors write each one as PEM into a
// memory BIO and read the bytes back into Qt types.
struct Identity {
    Pkey key;
    std::unique_ptr<X509, X509Free> certificate;

    QSslCertificate sslCertificate() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_X509(bio.get(), certificate.get());
        char* data = nullptr;
        // data points into the BIO's own buffer, so the QByteArray built from it must be made
        // before the BIO is freed at scope end.
        const long length = BIO_get_mem_data(bio.get(), &data);
        return QSslCertificate(QByteArray(data, length), QSsl::Pem);
    }
    QSslKey sslKey() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio.get(), &data);
        // The key is generated as P-256, hence QSsl::Ec.
        return QSslKey(QByteArray(data, length), QSsl::Ec, QSsl::Pem);
    }
};

// A certificate authority when issuer is null, else a server certificate for
// 127.0.0.1 signed by issuer.
Identity makeIdentity(const char* commonName, const Identity* issuer) {
    // Shared by every call in the run, so certificates get serials 1, 2, 3 and so on and never
    // repeat.
    static long serial = 1;
    Identity identity{Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")), {X509_new(), {}}};
    X509* certificate = identity.certificate.get();
    // Version value 2 means X.509 v3, which the extensions added below require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    // The certificate is valid from an hour ago to a day ahead, so a small clock difference cannot
    // make it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, identity.key.get());
    X509_NAME* subject = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer the certificate is its own issuer, so the issuer name and the signing key
    // below both come from itself.
    X509* issuerCertificate = issuer ? issuer->certificate.get() : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context needs both issuer and subject certificates, for instance to compute the subject
    // key identifier hash.
    X509V3_set_ctx(&context, issuerCertificate, certificate, nullptr, nullptr, 0);
    const auto extend = [&](int nid, const char* value) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    };
    if (issuer) {
        extend(NID_basic_constraints, "critical,CA:FALSE");
        extend(NID_ext_key_usage, "serverAuth");
        extend(NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    } else {
        // The authority may sign certificates and revocation lists, which lets it issue the server
        // identities.
        extend(NID_basic_constraints, "critical,CA:TRUE");
        extend(NID_key_usage, "critical,keyCertSign,cRLSign");
        extend(NID_subject_key_identifier, "hash");
    }
    X509_sign(certificate, issuer ? issuer->key.get() : identity.key.get(), EVP_sha256());
    return identity;
}

// --- Feeds and answers ---------------------------------------------------------

QByteArray payloadFor(const QString& version,
                      const QString& page = QStringLiteral("https://sorvane.example/r")) {
    // Compact output keeps the signed bytes and the encoded bytes identical. The default page is
    // https, which the successful rows compare against.
    return QJsonDocument(QJsonObject{{"version", version}, {"page", page}}).toJson(QJsonDocument::Compact);
}

// The payload and signature travel base64-encoded, so the signature covers the payload's exact
// bytes rather than a re-serialized object.
QByteArray feedOf(const QByteArray& payload, const QByteArray& signature) {
    return QJsonDocument(QJsonObject{{"payload", QString::fromLatin1(payload.toBase64())},
                                     {"signature", QString::fromLatin1(signature.toBase64())}})
        .toJson(QJsonDocument::Compact);
}

// Builds a raw HTTP/1.1 response that closes the connection. Each extra header must end in CRLF.
// With withLength false, Content-Length is left out, so the client learns the size only at end of
// stream; the unannounced oversize row relies on this.
QByteArray answer(const QByteArray& body, QByteArray status = "200 OK", const QByteArray& headers = {},
                  bool withLength = true) {
    QByteArray response =
        "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (withLength) response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return response + headers + "\r\n" + body;
}

// --- A local HTTPS server ------------------------------------------------------

class FeedServer : public QObject {
  public:
    // Answers each request head with respond's bytes; empty bytes leave it unanswered.
    std::function<QByteArray(const QByteArray& head)> respond;
    // Holds the head of every request received, in order, across all connections.
    QList<QByteArray> requests;
    // Counts TLS handshakes begun, so a check that never reaches the server leaves it at zero.
    int connections = 0;

    // The server serves the given identity, asks the client for no certificate, and listens on a
    // free localhost port that url reports.
    FeedServer(const Identity& identity) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(identity.sslCertificate());
        tls.setPrivateKey(identity.sslKey());
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(tls);
        // The count goes up as the handshake starts, so a client that later rejects the
        // certificate is still counted once.
        connect(&server_, &QSslServer::startedEncryptionHandshake, this, [this] { ++connections; });
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QString url(const QString& path = QStringLiteral("/feed")) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

  private:
    // Each socket has its own buffer, kept alive by the shared_ptr the lambda holds. Only request
    // heads are parsed and recorded. When respond is unset or returns nothing, the connection
    // stays open and silent, which the time-out test depends on.
    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray head = buffer->left(end);
            // The buffer is cleared so a further request on the same connection is parsed from its
            // own first byte.
            buffer->clear();
            requests.append(head);
            const QByteArray response = respond ? respond(head) : QByteArray();
            if (response.isEmpty()) return;
            socket->write(response);
            // The server closes after writing the whole response, matching the Connection: close
            // header. The socket deletes itself once disconnected.
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QSslServer server_;
};

} // namespace

// Members are initialised in declaration order, so authority_ exists before serverIdentity_, which
// is signed with it.
class AppUpdaterTests : public QObject {
    Q_OBJECT

    static constexpr auto builtVersion = "1.9";

    Identity authority_ = makeIdentity("Sorvane Test Authority", nullptr);
    Identity serverIdentity_ = makeIdentity("127.0.0.1", &authority_);
    SigningKey signer_;
    SigningKey otherSigner_;

    // The configuration trusts only the test authority and verifies with signer_'s key. It reports
    // version 1.9 and gives up after timeout, 10 s by default.
    AppUpdater::Configuration configurationFor(const QString& feedURL,
                                               std::chrono::milliseconds timeout = 10s) const {
        AppUpdater::Configuration configuration;
        configuration.publicKey = signer_.publicBase64();
        configuration.feedURL = feedURL.toStdString();
        configuration.version = builtVersion;
        configuration.options.timeout = timeout;
        configuration.options.caCertificates = QList<QSslCertificate>{authority_.sslCertificate()};
        return configuration;
    }

    // A feed that signer_ signed correctly, listing the given version and the default https page.
    QByteArray signedFeed(const QString& version) const {
        const QByteArray payload = payloadFor(version);
        return feedOf(payload, signer_.sign(payload));
    }

    // Runs one check and returns what it found.
    static UpdateOutcome checkOnce(AppUpdater& updater) {
        // The spy is attached before the call, so even a finish signalled during checkForUpdates
        // is recorded.
        QSignalSpy finished(&updater, &AppUpdater::checkFinished);
        updater.checkForUpdates();
        // If nothing arrives within 20 s, a default outcome is returned so the comparisons that
        // follow fail instead of the test hanging.
        if (!finished.wait(20'000)) {
            qWarning("no outcome");
            return {};
        }
        return finished.takeFirst().at(0).value<UpdateOutcome>();
    }

  private slots:
    void initTestCase() {
        // Registration lets QSignalSpy store UpdateOutcome in a QVariant and
        // value<UpdateOutcome>() take it back out.
        qRegisterMetaType<UpdateOutcome>();
        // Every check below runs over TLS, so a missing SSL backend fails here first.
        QVERIFY(QSslSocket::supportsSsl());
    }

    // order is 1 when a is newer than b, 0 when they are equal and -1 when a is older. Both
    // directions are checked, so the result must flip sign when the arguments swap.
    void versionsCompareAsNumbersPartByPart_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("ten after nine") << "1.10"
                                        << "1.9" << 1;
        QTest::newRow("missing part is zero") << "1.2"
                                              << "1.2.0" << 0;
        QTest::newRow("leading zeros") << "01.002"
                                       << "1.2" << 0;
        QTest::newRow("longer and newer") << "1.0.1"
                                          << "1" << 1;
        QTest::newRow("major wins") << "2"
                                    << "1.99.99" << 1;
        QTest::newRow("older") << "0.9.9"
                               << "1" << -1;
        // Each last part has 23 digits, beyond the 64-bit range. The comparison must still rank
        // them by value: ...999 against ...998 gives 1.
        QTest::newRow("beyond 64 bits") << "1.99999999999999999999999"
                                        << "1.99999999999999999999998" << 1;
    }

    void versionsCompareAsNumbersPartByPart() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QVERIFY(UpdateFeed::isVersion(a) && UpdateFeed::isVersion(b));
        QCOMPARE(UpdateFeed::compareVersions(a, b), order);
        QCOMPARE(UpdateFeed::compareVersions(b, a), -order);
    }

    void malformedVersionsAreRefused() {
        // Empty strings, empty parts, letters, signs, spaces and digits outside ASCII are all
        // refused.
        for (const char* text : {"", "1.", ".1", "1..2", "1.a", "v1", "1 .2", "+1", "1.-2", "١.٢"})
            QVERIFY2(!UpdateFeed::isVersion(QString::fromUtf8(text)), text);
    }

    // Every answer of a reachable server, through the whole updater.
    void answers_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail"); // the version when available, else the reason

        using Kind = UpdateOutcome::Kind;
        // The kinds are stored as ints in the data columns and compared as ints in answers.
        const auto available = static_cast<int>(Kind::available);
        const auto upToDate = static_cast<int>(Kind::upToDate);
        const auto failed = static_cast<int>(Kind::failed);
        const QString badSignature = "The update feed's signature is not valid.";
        const QString malformed = "The update feed is not in the expected form.";
        const QString tooLarge = "The update feed is larger than 65,536 bytes.";

        QTest::newRow("newer") << answer(signedFeed("1.10")) << available << "1.10";
        // "1.9.0" equals the built 1.9, because a missing part counts as zero, so the result is up
        // to date rather than available.
        QTest::newRow("equal") << answer(signedFeed("1.9.0")) << upToDate << "";
        QTest::newRow("older") << answer(signedFeed("1.8.12")) << upToDate << "";

        // The payload is signed first and then changed at the digit two past the start of "1.10",
        // turning it into "1.20", so the kept signature no longer matches.
        QByteArray flipped = payloadFor("1.10");
        const QByteArray flippedSignature = signer_.sign(flipped);
        flipped[flipped.indexOf("1.10") + 2] = '2';
        QTest::newRow("flipped payload byte")
            << answer(feedOf(flipped, flippedSignature)) << failed << badSignature;
        const QByteArray payload = payloadFor("1.10");
        QTest::newRow("other key's signature")
            << answer(feedOf(payload, otherSigner_.sign(payload))) << failed << badSignature;
        // An unsigned payload is refused for its signature before it is parsed.
        QTest::newRow("garbage payload, bad signature")
            << answer(feedOf("{{{", otherSigner_.sign("{{{"))) << failed << badSignature;
        // A correctly signed payload that is not JSON is reported as malformed, so the payload is
        // only parsed after the signature passes.
        QTest::newRow("signed garbage payload")
            << answer(feedOf("{{{", signer_.sign("{{{"))) << failed << malformed;
        // The payload is correctly signed but its page uses http, and that alone makes the feed
        // malformed.
        const QByteArray plainPage = payloadFor("2.0", "http://sorvane.example/r");
        QTest::newRow("page not https")
            << answer(feedOf(plainPage, signer_.sign(plainPage))) << failed << malformed;
        // 63 bytes is one short of an Ed25519 signature.
        QTest::newRow("short signature")
            << answer(feedOf(payload, signer_.sign(payload).left(63))) << failed << badSignature;
        // A body that is not JSON at all fails as malformed, not on its signature, because the
        // outer feed form is checked first.
        QTest::newRow("not JSON") << answer("<html>") << failed << malformed;

        // Trailing spaces pad the signed feed to exactly UpdateFeed::maximumBytes, and JSON allows
        // them. The next two rows add one byte, with and without Content-Length, so the limit must
        // hold both from the announced length and while reading.
        QByteArray atLimit = signedFeed("1.10");
        atLimit += QByteArray(UpdateFeed::maximumBytes - atLimit.size(), ' ');
        QTest::newRow("65,536 bytes") << answer(atLimit) << available << "1.10";
        QTest::newRow("65,537 bytes, announced") << answer(atLimit + ' ') << failed << tooLarge;
        QTest::newRow("65,537 bytes, unannounced")
            << answer(atLimit + ' ', "200 OK", {}, false) << failed << tooLarge;
        // A status outside success is reported with its number.
        QTest::newRow("not found") << answer("", "404 Not Found") << failed
                                   << "The update server answered with status 404.";
    }

    void answers() {
        QFETCH(QByteArray, response);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        // Each row gets a fresh server. respond captures response by reference, which stays valid
        // while this function runs.
        FeedServer server(serverIdentity_);
        server.respond = [&](const QByteArray&) { return response; };
        AppUpdater updater(configurationFor(server.url()));

        const UpdateOutcome outcome = checkOnce(updater);
        QCOMPARE(static_cast<int>(outcome.kind), kind);
        if (outcome.kind == UpdateOutcome::Kind::available) {
            QCOMPARE(outcome.version, detail);
            QCOMPARE(outcome.page, QUrl("https://sorvane.example/r"));
        } else {
            QCOMPARE(outcome.reason, detail);
        }
        // A single connection shows the updater made no retry. canCheck returns to true whatever
        // the outcome.
        QCOMPARE(server.connections, 1);
        QVERIFY(updater.canCheck());
    }

    void requestCarriesNothingIdentifyingAndNoCookies() {
        FeedServer server(serverIdentity_);
        const QByteArray feed = signedFeed("1.10");
        // The first request, to /feed, gets a redirect to /moved that also sets a cookie. Any
        // other request gets the signed feed.
        server.respond = [&](const QByteArray& head) -> QByteArray {
            if (head.startsWith("GET /feed "))
                return answer("", "302 Found",
                              "Location: " + server.url("/moved").toLatin1() +
                                  "\r\nSet-Cookie: visitor=42; Path=/\r\n");
            return answer(feed);
        };
        AppUpdater updater(configurationFor(server.url()));

        QCOMPARE(checkOnce(updater).kind, UpdateOutcome::Kind::available);
        // Exactly two requests are made: the original and the redirected one.
        QCOMPARE(server.requests.size(), 2);
        QVERIFY(server.requests[1].startsWith("GET /moved "));
        // No request may carry a Cookie header, even after the server set one. Each must name only
        // the application as its agent and send no English Accept-Language.
        for (const QByteArray& head : server.requests) {
            const QByteArray lower = head.toLower();
            QVERIFY2(!lower.contains("\r\ncookie:"), head.constData());
            QVERIFY2(lower.contains("\r\nuser-agent: sorvane\r\n"), head.constData());
            QVERIFY2(!lower.contains("accept-language: en"), head.constData());
        }
    }

    void redirectToHttpIsNotFollowed() {
        // A plain listener stands at the http target, so any attempt to follow the redirect there
        // is counted.
        QTcpServer plain;
        int plainConnections = 0;
        connect(&plain, &QTcpServer::newConnection, this, [&] { ++plainConnections; });
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        FeedServer server(serverIdentity_);
        server.respond = [&](const QByteArray&) {
            return answer("", "301 Moved Permanently",
                          "Location: http://127.0.0.1:" + QByteArray::number(plain.serverPort()) +
                              "/feed\r\n");
        };
        AppUpdater updater(configurationFor(server.url()));

        const UpdateOutcome outcome = checkOnce(updater);
        QCOMPARE(outcome.kind, UpdateOutcome::Kind::failed);
        QCOMPARE(outcome.reason, QString("The update server redirected to an address that is not https."));
        // The pause gives a late connection attempt time to show up in plainConnections.
        QTest::qWait(100);
        QCOMPARE(plainConnections, 0);
    }

    // The server's certificate comes from an authority the configuration does not trust. The
    // handshake fails before any request head is sent, so requests stays empty.
    void untrustedCertificateFails() {
        const Identity stranger = makeIdentity("Stranger Authority", nullptr);
        FeedServer server(makeIdentity("127.0.0.1", &stranger));
        server.respond = [&](const QByteArray&) { return answer(signedFeed("1.10")); };
        AppUpdater updater(configurationFor(server.url()));

        const UpdateOutcome outcome = checkOnce(updater);
        QCOMPARE(outcome.kind, UpdateOutcome::Kind::failed);
        QCOMPARE(outcome.reason, QString("The update server's certificate is not trusted."));
        QVERIFY(server.requests.isEmpty());
    }

    // respond is never set, so the server reads the request and stays silent. With a 400 ms
    // time-out, the failure must arrive well before 5 s.
    void silentServerTimesOutAndChecksOneAtATime() {
        FeedServer server(serverIdentity_);
        AppUpdater updater(configurationFor(server.url(), 400ms));
        QSignalSpy canCheck(&updater, &AppUpdater::canCheckChanged);
        QSignalSpy finished(&updater, &AppUpdater::checkFinished);
        QElapsedTimer clock;
        clock.start();

        updater.checkForUpdates();
        QVERIFY(!updater.canCheck());
        // A second call while the first runs adds no connection and no second outcome.
        updater.checkForUpdates(); // ignored while the first runs
        QVERIFY(finished.wait(10'000));
        QVERIFY(clock.elapsed() < 5'000);
        QCOMPARE(finished.takeFirst().at(0).value<UpdateOutcome>().reason,
                 QString("The update server did not answer in time."));
        QCOMPARE(server.connections, 1);
        QVERIFY(updater.canCheck());
        // canCheck changes exactly twice: to false when the check starts and back to true when it
        // finishes.
        QCOMPARE(canCheck.size(), 2);
        QCOMPARE(canCheck[0].at(0).toBool(), false);
        QCOMPARE(canCheck[1].at(0).toBool(), true);
        // The pause shows that the ignored call left nothing queued that finishes later.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 0);
    }

    // No checker: the item stays disabled and choosing it sends nothing.
    void invalidConfigurationMakesNoChecker_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("keyPresent");
        QTest::addColumn<QString>("scheme");

        // 32 bytes need 43 base64 characters plus one '='. The character at index 42 carries 4
        // data bits and 2 spare bits. Flipping the lowest bit of its alphabet index changes only a
        // spare bit, so only a decoder that insists on canonical encoding refuses the key.
        const QByteArray valid = signer_.publicBytes().toBase64();
        // The same 32 bytes if the two spare bits of the last character were ignored.
        const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        QByteArray spareBits = valid;
        spareBits[42] = alphabet[alphabet.indexOf(valid[42]) ^ 1];
        // 31 and 33 bytes are one too few and one too many for the key.
        QTest::newRow("31 bytes") << QByteArray(31, 'k').toBase64() << true << "https";
        QTest::newRow("33 bytes") << QByteArray(33, 'k').toBase64() << true << "https";
        // Line breaks, missing padding and the url-safe alphabet are each refused, so only exact
        // padded standard base64 is accepted.
        QTest::newRow("line break inside") << valid.left(20) + '\n' + valid.mid(20) << true << "https";
        QTest::newRow("trailing line break") << valid + '\n' << true << "https";
        QTest::newRow("no padding") << valid.chopped(1) << true << "https";
        QTest::newRow("url-safe alphabet")
            << QByteArray(32, char(0xfb)).toBase64(QByteArray::Base64UrlEncoding) << true << "https";
        QTest::newRow("non-zero spare bits") << spareBits << true << "https";
        QTest::newRow("absent") << QByteArray() << false << "https";
        // The key is valid here, but the feed URL uses http.
        QTest::newRow("http feed") << valid << true << "http";
    }

    void invalidConfigurationMakesNoChecker() {
        QFETCH(QByteArray, key);
        QFETCH(bool, keyPresent);
        QFETCH(QString, scheme);
        // A plain TCP listener counts every connection, TLS or not, so neither kind of attempt
        // goes unnoticed.
        QTcpServer listener; // https or plain alike: any connection counts
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, this, [&] { ++connections; });
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        AppUpdater::Configuration configuration =
            configurationFor(QStringLiteral("%1://127.0.0.1:%2/feed").arg(scheme).arg(listener.serverPort()));
        // Only the key changes from the otherwise valid configuration; nullopt leaves it out
        // entirely.
        configuration.publicKey = keyPresent ? std::optional(key.toStdString()) : std::nullopt;
        AppUpdater updater(configuration);
        QSignalSpy finished(&updater, &AppUpdater::checkFinished);

        QVERIFY(!updater.canCheck());
        // The Qt property must report the same value as the accessor.
        QVERIFY(!updater.property("canCheck").toBool());
        updater.checkForUpdates();
        // The wait gives a wrongly started check time to connect or finish.
        QTest::qWait(200);
        QCOMPARE(connections, 0);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!updater.canCheck());
    }

    // Building an updater with a valid configuration does not contact the server; only
    // checkForUpdates does.
    void noRequestAtStartUp() {
        FeedServer server(serverIdentity_);
        server.respond = [&](const QByteArray&) { return answer(signedFeed("1.10")); };
        AppUpdater updater(configurationFor(server.url()));
        QVERIFY(updater.canCheck());
        QTest::qWait(300);
        QCOMPARE(server.connections, 0);
    }

    // An updater built with no configuration cannot check.
    void shippedListEnablesNoChecks() {
        AppUpdater updater;
        QVERIFY(!updater.canCheck());
    }
};

QTEST_GUILESS_MAIN(AppUpdaterTests)
#include "AppUpdaterTests.moc"
