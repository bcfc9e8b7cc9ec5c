#pragma once

#include "tests/support/helperprocess.h"
#include "x11windows.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

// The window manager openbox on the test's own X server, as on a user's
// desktop: it frames, stacks, minimises and activates the windows. Started
// on a home of the test's, waited for until it manages the screen, stopped
// at the end.
class OpenboxSession
{
public:
    OpenboxSession() = default;
    ~OpenboxSession() { stopProcess(m_process); }
    OpenboxSession(const OpenboxSession &) = delete;
    OpenboxSession &operator=(const OpenboxSession &) = delete;

    // Empty once openbox manages the display's screen, else what went wrong.
    QString start(const QString &display, const QString &home, int timeoutMs = 30000)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.remove(QStringLiteral("SESSION_MANAGER"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_process.waitForStarted())
            return QStringLiteral("openbox did not start: ") + m_process.errorString();
        X11Windows windows(qPrintable(display));
        if (!windows.ready())
            return QStringLiteral("no connection to ") + display;
        const bool managing = QTest::qWaitFor(
            [&] { return windows.windowManagerRunning() || m_process.state() == QProcess::NotRunning; }, timeoutMs);
        if (!managing || !windows.windowManagerRunning())
            return QStringLiteral("openbox does not manage the screen: ") + QString::fromLocal8Bit(m_process.readAll());
        return QString();
    }

private:
    QProcess m_process;
};
