#include "App/state/DesktopOpener.h"

#include "App/state/SessionBus.h"
#include "Core/platform/DataFolder.h"
#include "Core/platform/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace sorvane {

namespace {

// An opener that ends with a failure this soon did not open anything; one
// that ends so later was the file manager or browser itself, closed since.
constexpr qint64 failureWindowMs = 30'000;

std::vector<char*> pointers(std::vector<QByteArray>& values) {
    std::vector<char*> result;
    result.reserve(values.size() + 1);
    for (QByteArray& value : values)
        result.push_back(value.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

DesktopOpener::DesktopOpener(bool inAnotherUsersHome, QProcessEnvironment environment, QString program,
                             QObject* parent)
    : QObject(parent), othersHome_(inAnotherUsersHome), environment_(std::move(environment)),
      program_(std::move(program)) {}

DesktopOpener::~DesktopOpener() {
    // The openers still running go on without being watched.
    for (QSocketNotifier* notifier : findChildren<QSocketNotifier*>())
        if (notifier->isEnabled()) ::close(static_cast<int>(notifier->socket()));
}

DesktopOpener& DesktopOpener::forThisProcess() {
    static DesktopOpener* const opener =
        new DesktopOpener(DataFolder::inAnotherUsersHome(DataFolder::resolved(DataFolder::current()),
                                                         UserFolders::current().home),
                          QProcessEnvironment::systemEnvironment(), QString(), QCoreApplication::instance());
    return *opener;
}

bool DesktopOpener::open(const QUrl& target, Failed failed) {
    if (othersHome_) return false;
    // xdg-open is the desktop's opener and is found where the user's shell
    // would find it; it is then run by that absolute path with an argument
    // vector, never through a shell.
    QString program = program_;
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(
            QStringLiteral("xdg-open"),
            environment_.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts));
    if (program.isEmpty() || !QDir::isAbsolutePath(program)) return false;
    // A folder goes as its path, a page as its encoded address: neither can be
    // taken for an option.
    const QByteArray argument =
        target.isLocalFile() ? QFile::encodeName(target.toLocalFile()) : target.toEncoded();
    if (argument.isEmpty() || argument.startsWith('-')) return false;

    std::vector<QByteArray> arguments{QFile::encodeName(program), argument};
    std::vector<QByteArray> variables;
    for (const QString& variable : SessionBus::withoutAutolaunch(environment_).toStringList())
        variables.push_back(variable.toLocal8Bit());
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(variables);

    // Its own session, default signals and no descriptor of Sorvane's but the
    // terminal's output: a lock or socket kept open by a file manager would
    // outlive the window.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    watch(pid, std::move(failed));
    return true;
}

// Its end comes through a pidfd, so nothing waits on this thread; the pid
// stays the opener's until it is collected here. Where the kernel has no
// pidfd, the opener is not watched.
void DesktopOpener::watch(int pid, Failed failed) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    QElapsedTimer started;
    started.start();
    connect(notifier, &QSocketNotifier::activated, this,
            [notifier, fd, pid, started, failed = std::move(failed)] {
                siginfo_t end{};
                if (::waitid(P_PID, static_cast<id_t>(pid), &end, WEXITED | WNOHANG) != 0 || end.si_pid == 0)
                    return;
                notifier->setEnabled(false);
                notifier->deleteLater();
                ::close(fd);
                if (end.si_code == CLD_EXITED && end.si_status != 0 && started.elapsed() < failureWindowMs &&
                    failed)
                    failed();
            });
}

} // namespace sorvane
