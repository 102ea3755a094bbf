#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace sorvane {

struct UpdateOutcome {
    enum class Kind { available, upToDate, failed };
    Kind kind = Kind::failed;
    QString version; // the newer version when available
    QUrl page;       // its page when available
    QString reason;  // one line when failed
};

// One user-initiated look at the signed update feed: a single GET over verified
// TLS, nothing stored, nothing downloaded beyond the small feed itself.
class UpdateChecker : public QObject {
    Q_OBJECT

  public:
    struct Options {
        std::chrono::milliseconds timeout{15'000};
        // The roots trusted for the feed's certificate; the system's when absent.
        std::optional<QList<QSslCertificate>> caCertificates;
    };

    UpdateChecker(QByteArray publicKey, QUrl feed, QString builtVersion, Options options,
                  QObject* parent = nullptr);
    ~UpdateChecker() override;

    // False while a check runs.
    bool canCheck() const { return !reply_; }
    // Starts a check unless one runs; the answer comes as finished().
    void check();

  signals:
    void canCheckChanged(bool canCheck);
    void finished(const sorvane::UpdateOutcome& outcome);

  private:
    void readAvailable();
    void fail(const QString& reason);
    void complete();
    UpdateOutcome outcomeOf(QNetworkReply& reply) const;

    QByteArray publicKey_;
    QUrl feed_;
    QString builtVersion_;
    Options options_;
    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    std::optional<QString> failure_;
    QTimer deadline_;
};

} // namespace sorvane

Q_DECLARE_METATYPE(sorvane::UpdateOutcome)
