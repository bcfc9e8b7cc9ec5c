#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

// An X server of the test's own (Xvfb) with one screen of a chosen size, for
// programs that must meet a particular screen. The server picks a free
// display number itself and reports it.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts the server with a 24-bit screen of the given size; false (with
    // errorString()) when it did not come up.
    bool start(const QSize &screen, int timeoutMs = 15000);
    void stop();

    // ":N", the value for DISPLAY.
    QString display() const { return m_display; }
    QString errorString() const { return m_error; }

    // Whether the server still runs (else how it ended and what it said)
    // and whether its sockets are there: for a client that could not
    // connect to it.
    QString describe();

private:
    QProcess m_server;
    QString m_display;
    QString m_error;
};
