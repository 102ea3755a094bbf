#include "App/state/SingleInstance.h"

#include "Core/files/AtomicFile.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace sorvane {

namespace {

const QByteArray raiseRequest = "raise\n";
const QByteArray acknowledgement = "ok\n";
constexpr int exchangeTimeoutMs = 1000;

// Each data folder has its own socket and, where its own lock cannot be
// opened, its own lock beside that socket.
QString nameFor(const std::string& dataFolder, QLatin1StringView kind) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(dataFolder), QCryptographicHash::Sha256);
    return QStringLiteral("sorvane-%1.%2").arg(QString::fromLatin1(digest.toHex().left(16)), kind);
}

// The base-directory rule: the user's own folder, not reached through a link,
// that nobody else may enter.
bool isPrivateFolder(const QString& path) {
    if (!path.startsWith(u'/')) return false;
    struct stat status {};
    return ::lstat(path.toLocal8Bit().constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 07777) == 0700;
}

bool fitsAnAddress(const QString& path) {
    return static_cast<std::size_t>(path.toLocal8Bit().size()) < sizeof(sockaddr_un::sun_path);
}

bool sameUser(int socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

QString failure(const std::string& path, int error) {
    return QString::fromStdString(path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

enum class Wait {
    ready,
    failed, // the deadline passed, or the socket broke
    ended,  // the first let go of its lock meanwhile
};

// Whether `events` came on `socket` before `deadline`; every wait is cut to
// what is left, so a peer that writes a byte now and then cannot stretch it.
// A first that ends without answering (its loop is over, it crashed and is
// being dumped) is noticed by its lock going free.
Wait await(int socket, short events, const QDeadlineTimer& deadline, const std::function<bool()>& ended) {
    constexpr qint64 lockCheckMs = 50;
    while (true) {
        pollfd watched{socket, events, 0};
        const int ready = ::poll(
            &watched, 1, static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, lockCheckMs)));
        if (ready > 0) return Wait::ready;
        if (ready < 0 && errno != EINTR) return Wait::failed;
        if (ended()) return Wait::ended;
        if (deadline.hasExpired()) return Wait::failed;
    }
}

enum class Exchange {
    acknowledged,
    unanswered, // nobody listening yet, or gone before answering: worth another try
    refused,    // another user's socket, or an answer that is not ours
    ended,      // the first let go of its lock: nobody will answer
};

Exchange exchange(const QString& path, const QDeadlineTimer& deadline, const std::function<bool()>& ended) {
    const QByteArray address = path.toLocal8Bit();
    sockaddr_un peer{};
    peer.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(address.size()) >= sizeof peer.sun_path) return Exchange::refused;
    std::memcpy(peer.sun_path, address.constData(), static_cast<std::size_t>(address.size()));

    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) return Exchange::unanswered;
    const auto closing = qScopeGuard([socket] { ::close(socket); });
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        return Exchange::unanswered;
    if (!sameUser(socket)) return Exchange::refused;

    for (qsizetype sent = 0; sent < raiseRequest.size();) {
        const ssize_t written = ::send(socket, raiseRequest.constData() + sent,
                                       static_cast<std::size_t>(raiseRequest.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
        } else if (errno != EINTR) {
            if (errno != EAGAIN) return Exchange::unanswered;
            if (const Wait wait = await(socket, POLLOUT, deadline, ended); wait != Wait::ready)
                return wait == Wait::ended ? Exchange::ended : Exchange::unanswered;
        }
    }

    // Never more than the answer: a peer that floods cannot grow this process.
    char answer[3];
    static_assert(sizeof answer == 3);
    qsizetype received = 0;
    while (received < acknowledgement.size()) {
        const ssize_t read =
            ::recv(socket, answer + received, static_cast<std::size_t>(acknowledgement.size() - received), 0);
        if (read > 0) {
            received += read;
        } else if (read == 0) {
            return Exchange::unanswered;
        } else if (errno != EINTR) {
            if (errno != EAGAIN) return Exchange::unanswered;
            if (const Wait wait = await(socket, POLLIN, deadline, ended); wait != Wait::ready)
                return wait == Wait::ended ? Exchange::ended : Exchange::unanswered;
        }
    }
    return QByteArray(answer, received) == acknowledgement ? Exchange::acknowledged : Exchange::refused;
}

} // namespace

SingleInstance::SingleInstance(const std::string& dataFolder, const QProcessEnvironment& environment,
                               QObject* parent)
    : QObject(parent), socketPath_(socketPath(dataFolder, environment)) {
    if (dataFolder.empty()) return;
    const std::string inDataFolder = dataFolder + "/sorvane.lock";
    try {
        AtomicFile::createDirectories(dataFolder);
    } catch (const std::system_error& error) {
        lockFailure_ = failure(inDataFolder, error.code().value());
        return;
    } catch (const std::exception&) {
        lockFailure_ = QString::fromStdString(inDataFolder);
        return;
    }
    const std::string besideSocket =
        (QFileInfo(socketPath_).path() + u'/' + nameFor(dataFolder, QLatin1StringView("lock"))).toStdString();
    lock({inDataFolder, besideSocket});
}

SingleInstance::SingleInstance(const DataFolder::Resolved& dataFolder, const QProcessEnvironment& environment,
                               QObject* parent)
    : SingleInstance(dataFolder.folder.value_or(std::string()), environment, parent) {
    if (dataFolder.folder) return;
    lockFailure_ = QString::fromStdString(dataFolder.problem);
    // Another user's folder could hold a lock of theirs, or a socket they
    // listen on: only the user's private runtime folder is trusted instead.
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!dataFolder.othersFolder || !isPrivateFolder(runtime)) {
        socketPath_.clear();
        return;
    }
    socketPath_ = runtime + u'/' + nameFor(*dataFolder.othersFolder, QLatin1StringView("socket"));
    lock({(runtime + u'/' + nameFor(*dataFolder.othersFolder, QLatin1StringView("lock"))).toStdString()});
}

void SingleInstance::lock(const std::vector<std::string>& paths) {
    QString firstFailure;
    for (const std::string& path : paths) {
        // Close-on-exec: a lock inherited by a child (a file manager, git)
        // would outlive this process.
        lock_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_ < 0) {
            if (firstFailure.isEmpty()) firstFailure = failure(path, errno);
            continue;
        }
        int taken = 0;
        do {
            taken = ::flock(lock_, LOCK_EX | LOCK_NB);
        } while (taken != 0 && errno == EINTR);
        const int error = errno;
        if (taken == 0 || error == EWOULDBLOCK) {
            // A second keeps the file open: the lock is its to take when the first ends.
            role_ = taken == 0 ? Role::first : Role::second;
            lockFailure_.clear();
            return;
        }
        ::close(lock_);
        lock_ = -1;
        if (firstFailure.isEmpty()) firstFailure = failure(path, error);
    }
    lockFailure_ = firstFailure;
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lock_ >= 0) ::close(lock_);
}

QString SingleInstance::socketPath(const std::string& dataFolder, const QProcessEnvironment& environment) {
    const QString name = nameFor(dataFolder, QLatin1StringView("socket"));
    const QString data = QString::fromStdString(dataFolder) + u'/' + name;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString path = isPrivateFolder(runtime) ? runtime + u'/' + name : data;
    if (fitsAnAddress(path)) return path;
    // A deep home would leave the first copy deaf. Qt's runtime folder is short;
    // when Qt refuses it too, the data folder's socket fails to listen and says so.
    const QString qtRuntime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return isPrivateFolder(qtRuntime) ? qtRuntime + u'/' + name : data;
}

bool SingleInstance::listen() {
    if (role_ != Role::first) return false;
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
    }
    if (server_->isListening()) return true;
    QLocalServer::removeServer(socketPath_);
    return server_->listen(socketPath_);
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that connects and says nothing is not kept for the whole run.
        QTimer::singleShot(exchangeTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // A peer that never ends its line is not asking for anything.
                if (socket->bytesAvailable() > raiseRequest.size()) socket->abort();
                return;
            }
            const bool asked = socket->readLine(raiseRequest.size() + 1) == raiseRequest;
            if (asked) socket->write(acknowledgement);
            socket->disconnectFromServer();
            if (asked) emit raiseRequested();
        });
    }
}

bool SingleInstance::takeOver() {
    if (role_ != Role::second) return false;
    int taken = 0;
    do {
        taken = ::flock(lock_, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken != 0) return false;
    role_ = Role::first;
    return true;
}

bool SingleInstance::askToRaise(std::chrono::milliseconds patience) {
    if (role_ != Role::second) return false;
    const QDeadlineTimer deadline(patience);
    const std::function<bool()> ended = [this] { return takeOver(); };
    while (true) {
        switch (exchange(socketPath_, deadline, ended)) {
        case Exchange::acknowledged:
            return true;
        case Exchange::refused:
        case Exchange::ended:
            return false;
        case Exchange::unanswered:
            break;
        }
        // The first may still be starting up and not yet listening, or be on
        // its way out: then its lock goes free.
        if (takeOver() || deadline.hasExpired()) return false;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(50, deadline.remainingTime())));
    }
}

} // namespace sorvane
