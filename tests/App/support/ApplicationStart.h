#pragma once

// The application itself, started as a user would: for the test executables
// that run the real binary (SORVANE_EXECUTABLE).

#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SORVANE_EXECUTABLE
#error "SORVANE_EXECUTABLE names the application these tests start"
#endif

namespace sorvane::test {

// How long a wait for the application may last. Each wait ends on its event;
// this cap is for a hang only, however busy the machine.
inline constexpr int hangMilliseconds = 300'000;

// The application in a home of its own.
class Start {
  public:
    explicit Start(const TempDir& dir) : dir_(dir) {}

    QProcessEnvironment environment() const {
        QProcessEnvironment result = QProcessEnvironment::systemEnvironment();
        result.insert("HOME", QString::fromStdString(dir_.makeDir("home")));
        result.insert("XDG_DATA_HOME", QString::fromStdString(dir_.makeDir("data")));
        result.insert("XDG_RUNTIME_DIR", runtime());
        result.insert("QT_QPA_PLATFORM", "offscreen");
        return result;
    }

    std::unique_ptr<QProcess> run(const QProcessEnvironment& environment) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(SORVANE_EXECUTABLE), {});
        return process;
    }

    QString runtime() const {
        const QString path = QString::fromStdString(dir_.makeDir("run"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A running first start answers on its socket.
    bool listening() const {
        return !QDir(runtime()).entryList({QStringLiteral("sorvane-*.socket")}, QDir::System).isEmpty();
    }

    // Another process holds the data folder's lock.
    bool locked() const {
        const std::string path = dir_ / "data/Sorvane/sorvane.lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }

  private:
    const TempDir& dir_;
};

inline void stop(QProcess& process) {
    process.kill();
    process.waitForFinished(hangMilliseconds);
}

// Every entry below `folder` (itself included), or those of one owner.
inline QStringList entriesBelow(const std::string& folder, std::optional<uid_t> owner = std::nullopt) {
    QStringList result;
    const auto take = [&](const QString& path) {
        struct stat status {};
        if (::lstat(path.toLocal8Bit().constData(), &status) != 0) return;
        if (!owner || status.st_uid == *owner) result.append(path);
    };
    const QString top = QString::fromStdString(folder);
    take(top);
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        take(it.next());
    result.sort();
    return result;
}

// Gives a tree to another user, as a home of theirs would be.
inline void giveAway(const std::string& folder, uid_t user) {
    for (const QString& path : entriesBelow(folder))
        ::lchown(path.toLocal8Bit().constData(), user, user);
}

// Whether a folder has been opened (read by a scan) since the watch began.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Waits up to `patience`; 0 asks whether it has happened already.
    bool opened(int patience) const {
        pollfd watch{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&watch, 1, patience) == 1;
    }

  private:
    int fd_;
};

} // namespace sorvane::test
