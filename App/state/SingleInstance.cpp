#include "App/state/SingleInstance.h"

#include "Core/files/AtomicFile.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

namespace sorvane {

namespace {

const QByteArray raiseRequest = "raise\n";
const QByteArray acknowledgement = "ok\n";
constexpr int exchangeTimeoutMs = 1000;

} // namespace

SingleInstance::SingleInstance(const std::string& dataFolder, const QProcessEnvironment& environment,
                               QObject* parent)
    : QObject(parent), socketPath_(socketPath(dataFolder, environment)) {
    if (dataFolder.empty()) return;
    try {
        AtomicFile::createDirectories(dataFolder);
    } catch (const std::exception&) {
        return;
    }
    // Close-on-exec: a lock inherited by a child (a file manager, git) would
    // outlive this process.
    const std::string lockPath = dataFolder + "/sorvane.lock";
    lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_ < 0) return;
    int taken = 0;
    do {
        taken = ::flock(lock_, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken == 0) {
        role_ = Role::first;
        return;
    }
    role_ = errno == EWOULDBLOCK ? Role::second : Role::alone;
    ::close(lock_);
    lock_ = -1;
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lock_ >= 0) ::close(lock_);
}

QString SingleInstance::socketPath(const std::string& dataFolder, const QProcessEnvironment& environment) {
    const QByteArray folder = QByteArray::fromStdString(dataFolder);
    const QString name =
        QStringLiteral("sorvane-%1.socket")
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16)));
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    QString path = !runtime.isEmpty() && QFileInfo(runtime).isDir()
                       ? runtime + u'/' + name
                       : QString::fromStdString(dataFolder) + u'/' + name;
    // A socket's path must fit its address; a deep home would leave the first
    // copy deaf. Qt's runtime folder is then short, the user's own and 0700.
    if (static_cast<std::size_t>(path.toLocal8Bit().size()) >= sizeof(sockaddr_un::sun_path))
        path = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' + name;
    return path;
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

bool SingleInstance::askToRaise(std::chrono::milliseconds patience) const {
    if (role_ != Role::second) return false;
    const QDeadlineTimer deadline(patience);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(exchangeTimeoutMs)) {
            socket.write(raiseRequest);
            if (socket.waitForBytesWritten(exchangeTimeoutMs)) {
                while (!socket.canReadLine() && socket.waitForReadyRead(exchangeTimeoutMs)) {
                }
                if (socket.canReadLine() && socket.readLine() == acknowledgement) return true;
            }
        }
        // The first may still be starting up and not yet listening.
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
}

} // namespace sorvane
