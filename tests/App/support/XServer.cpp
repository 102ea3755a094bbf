#include "support/XServer.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace sorvane::test {

XServer::XServer() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        problem_ = QStringLiteral("no Xvfb to start an X server with (package xvfb)");
        return;
    }
    // Ends with the test even when the test is killed, as on a time-out.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start(program, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
    QElapsedTimer timer;
    timer.start();
    while (!process_.canReadLine() && process_.state() != QProcess::NotRunning && timer.elapsed() < 120'000)
        process_.waitForReadyRead(100);
    if (process_.canReadLine())
        display_ = QStringLiteral(":") + QString::fromLatin1(process_.readLine().trimmed());
    else
        problem_ =
            QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(process_.readAllStandardError());
}

// Asked to end, so that it removes its lock and socket files.
XServer::~XServer() {
    process_.terminate();
    if (!process_.waitForFinished(5'000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

} // namespace sorvane::test
