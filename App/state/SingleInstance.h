#pragma once

#include "Core/platform/DataFolder.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <string>
#include <vector>

class QLocalServer;

namespace sorvane {

// One running Sorvane per data folder, so that two copies never write the same
// files. The first start holds a lock on "sorvane.lock" in the data folder (the
// kernel drops it with the process, however it ends, so a stale file never
// blocks) and answers on a local socket; a later start finds the lock taken,
// asks the first over the socket to bring its window forward, and ends, or
// takes the first's place when it ends instead of answering. A
// "sorvane.lock" that cannot be opened (left by root, a link, a folder) is
// passed over for a lock named after the data folder beside the socket. A
// data folder of another user's holds neither lock nor socket: a lock there
// says nothing about this user's copies.
class SingleInstance final : public QObject {
    Q_OBJECT

  public:
    enum class Role {
        first,  // holds the lock
        second, // another process holds it
        alone,  // no lock could be taken at all (no data folder, unwritable): runs unguarded
    };

    static constexpr std::chrono::milliseconds defaultPatience{3000};

    // Takes the lock at once when it is free.
    explicit SingleInstance(const std::string& dataFolder,
                            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                            QObject* parent = nullptr);

    // The data folder as start-up resolved it. One of the user's own is used as
    // above; without one, the lock and the socket go to the private runtime
    // folder when the data folder is another user's, and the copy runs alone
    // when there is no such runtime folder or no data folder at all.
    explicit SingleInstance(const DataFolder::Resolved& dataFolder,
                            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    Role role() const { return role_; }

    // Alone: the lock that could not be taken and why, as "<path>: <reason>",
    // or why there was no place for one; empty otherwise.
    const QString& lockFailure() const { return lockFailure_; }

    // The socket: in $XDG_RUNTIME_DIR when that folder is the user's own with
    // mode 0700 (anyone could bind a name in /tmp first), else in the data
    // folder; named after the data folder, so each folder has its own.
    static QString socketPath(const std::string& dataFolder, const QProcessEnvironment& environment);

    // First only: answers raise requests from now on. A socket file left by a
    // killed first is replaced: holding the lock proves nobody serves it.
    bool listen();

    // Second only: asks the first to raise its window, trying again while the
    // first is still starting; true when it acknowledged within `patience`.
    // Only a peer of this user is believed, and the whole exchange, however
    // slowly or much the peer writes, ends by then. A first that ends
    // meanwhile without answering (its window closed and its loop over, or
    // killed) leaves its lock to this start, which is first from then on.
    bool askToRaise(std::chrono::milliseconds patience = defaultPatience);

  signals:
    void raiseRequested();

  private:
    // Takes the first lock of `paths` that can be opened.
    void lock(const std::vector<std::string>& paths);
    // Second only: takes the lock when the first has let go of it.
    bool takeOver();
    void answer();

    Role role_ = Role::alone;
    int lock_ = -1;
    QString lockFailure_;
    QString socketPath_;
    QLocalServer* server_ = nullptr;
};

} // namespace sorvane
