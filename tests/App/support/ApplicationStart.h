#pragma once

// The application itself, started as a user would: for the test executables
// that run the real binary (SORVANE_EXECUTABLE).

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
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

} // namespace sorvane::test
