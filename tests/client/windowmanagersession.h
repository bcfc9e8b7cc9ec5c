#pragma once

#include "tests/support/helperprocess.h"
#include "x11windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTest>

// A window manager on the test's own X server, as on a user's desktop: it
// frames, stacks, minimises and activates the windows. Several that follow
// the freedesktop window-manager hints in their own ways: openbox, xfwm4,
// metacity, icewm (with its task bar) and kwin (with its Breeze frames),
// none compositing; and i3, which tiles normal windows. Started on a home of the test's, with its settings
// there (kwin on the test's session bus), waited for until it manages the
// screen, stopped at the end.
class WindowManagerSession
{
public:
    WindowManagerSession() = default;
    ~WindowManagerSession() { stopProcess(m_process); }
    WindowManagerSession(const WindowManagerSession &) = delete;
    WindowManagerSession &operator=(const WindowManagerSession &) = delete;

    // Empty once `program` ("openbox", "xfwm4", "metacity", "icewm", "kwin" or "i3")
    // manages the display's screen, else what went wrong.
    QString start(const QString &display, const QString &home, const QString &program = QStringLiteral("openbox"),
                  int timeoutMs = 30000)
    {
        QStringList arguments;
        QString executable = program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!QDir().mkpath(home + QStringLiteral("/.config")))
            return QStringLiteral("no home for ") + program;
        if (program == QLatin1String("openbox"))
            arguments = {QStringLiteral("--sm-disable")};
        else if (program == QLatin1String("xfwm4"))
            arguments = {QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")};
        else if (program == QLatin1String("metacity"))
            arguments = {QStringLiteral("--compositor=none"), QStringLiteral("--sm-disable")};
        else if (program == QLatin1String("icewm"))
            arguments = {};
        else if (program == QLatin1String("kwin")) {
            executable = QStringLiteral("kwin_x11");
            arguments = {QStringLiteral("--replace")};
            // Frames drawn, no compositing: as on a desktop without 3D.
            env.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("N"));
            env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
            const QString failure = writeKwinSettings(home + QStringLiteral("/.config/kwinrc"));
            if (!failure.isEmpty())
                return failure;
        } else if (program == QLatin1String("i3")) {
            const QString config = home + QStringLiteral("/.config/i3/config");
            if (!writeI3Settings(config))
                return QStringLiteral("i3's settings not written");
            arguments = {QStringLiteral("-c"), config};
        } else
            return QStringLiteral("no such window manager here: ") + program;
        if (program == QLatin1String("kwin") || program == QLatin1String("i3")) {
            // Its runtime files (i3's sockets) in the test's home, not
            // shared with another test's.
            const QString runtime = home + QStringLiteral("/runtime");
            if (!QDir().mkpath(runtime) ||
                !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                return QStringLiteral("no runtime folder for ") + program;
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        }
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.remove(QStringLiteral("SESSION_MANAGER"));
        // Its settings from their defaults, without a settings daemon.
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(executable, arguments);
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
    // kwin's own settings: no compositing, Breeze frames.
    static QString writeKwinSettings(const QString &path)
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Compositing/Enabled"), false);
        settings.setValue(QStringLiteral("org.kde.kdecoration2/library"), QStringLiteral("org.kde.breeze"));
        settings.setValue(QStringLiteral("org.kde.kdecoration2/theme"), QStringLiteral("Breeze"));
        settings.sync();
        return settings.status() == QSettings::NoError ? QString() : QStringLiteral("kwin's settings not written");
    }

    // i3's own settings: no bar and no prompts, focus moved by clicks and
    // requests only (the pointer the tests park in a corner moves none).
    static bool writeI3Settings(const QString &path)
    {
        QFile file(path);
        const QByteArray settings = "# i3 config file (v4)\n"
                                    "font pango:monospace 8\n"
                                    "focus_follows_mouse no\n";
        return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
               file.write(settings) == settings.size() && file.flush();
    }

    QProcess m_process;
};
