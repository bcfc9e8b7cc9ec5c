#pragma once

#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// A Wayland desktop of the test's own: weston with its headless back end
// drawing in software, one output of a chosen size, and XWayland for X11
// clients. Its socket lies in a runtime folder of its own (mode 0700); the
// X display number is the one weston reports. Weston runs in a process
// group of its own, so stop() ends it with XWayland and its shell clients,
// and it ends with the test process.
class WestonServer
{
public:
    WestonServer() = default;
    ~WestonServer() { stop(); }
    WestonServer(const WestonServer &) = delete;
    WestonServer &operator=(const WestonServer &) = delete;

    // False (with errorString()) when weston did not come up with XWayland
    // listening.
    bool start(const QSize &screen, int timeoutMs = 30000);
    void stop();

    // WAYLAND_DISPLAY (a name in runtimeFolder()) and XDG_RUNTIME_DIR of a
    // client of this compositor.
    QString waylandDisplay() const { return m_socket; }
    QString runtimeFolder() const { return m_runtime ? m_runtime->path() : QString(); }
    // ":N", XWayland's DISPLAY.
    QString x11Display() const { return m_x11Display; }
    // The process group of weston and everything it started; 0 before a start.
    qint64 processGroup() const { return m_group; }
    QString errorString() const { return m_error; }

    // What the compositor shows now (weston-screenshooter); null when it
    // could not be read.
    QImage screenshot();

    // Whether weston still runs, and the end of its log: for a failure.
    QString describe();

private:
    QString log() const;

    std::unique_ptr<QTemporaryDir> m_runtime;
    QProcess m_server;
    QString m_socket;
    QString m_x11Display;
    qint64 m_group = 0;
    QString m_error;
};
