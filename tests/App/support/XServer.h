#pragma once

#include <QProcess>
#include <QString>

namespace sorvane::test {

// A private X server (Xvfb) on the first free display, gone with the object.
// Usable before the application object exists.
class XServer {
  public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty when it did not start; `problem` then says why.
    const QString& display() const { return display_; }
    const QString& problem() const { return problem_; }

  private:
    QProcess process_;
    QString display_;
    QString problem_;
};

} // namespace sorvane::test
