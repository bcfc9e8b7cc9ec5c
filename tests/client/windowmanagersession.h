#pragma once

#include "tests/support/helperprocess.h"
#include "x11windows.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

// A window manager on the test's own X server, as on a user's desktop: it
// frames, stacks, minimises and activates the windows. Two that follow the
// freedesktop window-manager hints in their own ways: openbox, xfwm4 and
// metacity, the last two without their compositors. Started on a home of the
// test's, waited for until it manages the screen, stopped at the end.
class WindowManagerSession
{
public:
    WindowManagerSession() = default;
    ~WindowManagerSession() { stopProcess(m_process); }
    WindowManagerSession(const WindowManagerSession &) = delete;
    WindowManagerSession &operator=(const WindowManagerSession &) = delete;

    // Empty once `program` ("openbox", "xfwm4" or "metacity") manages the display's
    // screen, else what went wrong.
    QString start(const QString &display, const QString &home, const QString &program = QStringLiteral("openbox"),
                  int timeoutMs = 30000)
    {
        QStringList arguments;
        if (program == QLatin1String("openbox"))
            arguments = {QStringLiteral("--sm-disable")};
        else if (program == QLatin1String("xfwm4"))
            arguments = {QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")};
        else if (program == QLatin1String("metacity"))
            arguments = {QStringLiteral("--compositor=none"), QStringLiteral("--sm-disable")};
        else
            return QStringLiteral("no such window manager here: ") + program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.remove(QStringLiteral("SESSION_MANAGER"));
        // Its settings from their defaults, without a settings daemon.
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted())
            return program + QStringLiteral(" did not start: ") + m_process.errorString();
        X11Windows windows(qPrintable(display));
        if (!windows.ready())
            return QStringLiteral("no connection to ") + display;
        const bool managing = QTest::qWaitFor(
            [&] { return windows.windowManagerRunning() || m_process.state() == QProcess::NotRunning; }, timeoutMs);
        if (!managing || !windows.windowManagerRunning())
            return program + QStringLiteral(" does not manage the screen: ") + QString::fromLocal8Bit(m_process.readAll());
        return QString();
    }

private:
    QProcess m_process;
};
