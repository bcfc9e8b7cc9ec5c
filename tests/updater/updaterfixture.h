#pragma once

// Shared pieces of the updater's tests: the private sshd, release archives,
// an old program folder.

#include "tests/support/filemode.h"
#include "tests/support/helperprocess.h"
#include "tests/support/urlopener.h"
#include "updater/updateserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

inline const QString kSshdScript = QStringLiteral(TESSIV_SOURCE_DIR "/tools/sshd-peer/sshd_peer.py");
inline const QString kArchiveScript = QStringLiteral(TESSIV_SOURCE_DIR "/tests/updater/make_release_archive.py");
inline const char kTestUser[] = "tessivupdate";
// The shipped default: a wizard built as main builds it logs in without a
// password setting.
inline const char kTestPassword[] = "qzlrmwobtakh";

// The updater's names, as main sets them, with the test mode's folders.
inline void useUpdaterNames()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QLatin1String(KY_UPDATER_ORGANIZATION));
    QCoreApplication::setApplicationName(QLatin1String(KY_UPDATER_APPLICATION));
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


// "<base>DRAVIK/linux/<display version>", made.
inline QString makeReleaseFolder(const QString &base, const QString &display)
{
    const QString folder = base + QStringLiteral("/DRAVIK/linux/") + display;
    QDir().mkpath(folder);
    return folder;
}

// See make_release_archive.py for the kinds.
inline bool makeArchive(const QString &out, const QString &kind, const QString &marker = QString(),
                        const QString &outside = QString())
{
    QStringList arguments{kArchiveScript, out, kind};
    if (!marker.isEmpty())
        arguments << QStringLiteral("--marker") << marker;
    if (!outside.isEmpty())
        arguments << QStringLiteral("--outside") << outside;
    QProcess python;
    python.start(QStringLiteral("python3"), arguments);
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// An installed client: its program, a library, a hidden file and a link to
// a folder outside it (which must survive the old folder's removal).
inline bool makeOldProgramFolder(const QString &path, const QString &outside)
{
    return writeFile(path + QStringLiteral("/TessivPro"), "#!/bin/sh\necho old\n")
           && QFile::setPermissions(path + QStringLiteral("/TessivPro"),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                        | QFile::ExeOther)
           && writeFile(path + QStringLiteral("/libFerrow.so.1"), "old library\n")
           && writeFile(path + QStringLiteral("/.hidden"), "hidden\n")
           && writeFile(outside + QStringLiteral("/keep"), "keep\n")
           && QFile::link(outside, path + QStringLiteral("/outside"));
}

// Every process below pid.
inline QList<pid_t> descendantsOf(pid_t pid)
{
    QHash<pid_t, QList<pid_t>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t child = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(entry));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[pid_t(fields.at(1).toInt())] << child;
    }
    QList<pid_t> found;
    QList<pid_t> todo{pid};
    while (!todo.isEmpty()) {
        for (pid_t child : children.value(todo.takeLast())) {
            found << child;
            todo << child;
        }
    }
    return found;
}

inline char processState(pid_t pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() ? stat.at(close + 2) : '?';
}

// Takes what the desktop is asked to open (file addresses) while it lives.
// Debian's sshd on 127.0.0.1 with the test user, through the helper.
class SshdPeer
{
public:
    SshdPeer() : m_helper(QStringLiteral("sshd"), kSshdScript) {}
    ~SshdPeer() { stop(); }

    static bool available() { return ::geteuid() == 0 && QFileInfo::exists(QStringLiteral("/usr/sbin/sshd")); }

    // own: folders the test user is given; port 0 picks a free one.
    bool start(const QStringList &own, quint16 port = 0, const QStringList &extra = {})
    {
        QStringList arguments{QStringLiteral("--user"), QLatin1String(kTestUser), QStringLiteral("--password"),
                              QLatin1String(kTestPassword), QStringLiteral("--port"), QString::number(port)};
        for (const QString &folder : own)
            arguments << QStringLiteral("--own") << folder;
        return m_helper.start(arguments + extra, 30000);
    }
    void stop()
    {
        continueSessions();
        m_helper.stop();
    }

    quint16 port() const { return m_helper.port(); }
    pid_t pid() const { return pid_t(m_helper.ready().value(QStringLiteral("pid")).toInt()); }
    QString hostKey() const { return m_helper.ready().value(QStringLiteral("hostKey")).toString(); }
    QString log() { return m_helper.log(); }
    QString errorString() const { return m_helper.errorString(); }

    UpdateServer server(const QString &base, const QString &password = QLatin1String(kTestPassword)) const
    {
        UpdateServer server;
        server.host = QStringLiteral("127.0.0.1");
        server.port = port();
        server.user = QLatin1String(kTestUser);
        server.password = password;
        server.baseFolder = base + QLatin1Char('/');
        return server;
    }

    // Stops every session process (the listener goes on: stopping it does
    // not stall a session already open). True once all are stopped.
    bool stopSessions()
    {
        m_stopped = descendantsOf(pid());
        for (pid_t session : m_stopped)
            ::kill(session, SIGSTOP);
        QDeadlineTimer deadline(10000);
        for (pid_t session : m_stopped) {
            while (processState(session) != 'T' && processState(session) != '?' && !deadline.hasExpired())
                QThread::msleep(10);
        }
        return !m_stopped.isEmpty() && !deadline.hasExpired();
    }
    void continueSessions()
    {
        for (pid_t session : m_stopped)
            ::kill(session, SIGCONT);
        m_stopped.clear();
    }

private:
    HelperProcess m_helper;
    QList<pid_t> m_stopped;
};
