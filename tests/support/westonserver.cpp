/*
 * Runs a headless weston with XWayland for a test and takes pictures of its screen. start() makes
 * a fresh runtime folder, launches weston in it and polls the log there until the X display
 * appears; screenshot() runs a client tool against the same folder and socket; stop() ends the
 * process group, then deletes the folder. A nonzero m_group means there is a group to end, and
 * m_runtime keeps the log, output and shots alive until stop().
 */
#include "tests/support/westonserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <sys/prctl.h>
#include <sys/stat.h>

#include <csignal>

namespace {

constexpr int kPollMs = 50;
constexpr int kStopWaitMs = 10000;
constexpr int kShotWaitMs = 30000;
const char kSocketName[] = "wayland-test";
// Weston binds XWayland's sockets there itself and fails when it is missing.
const char kX11SocketFolder[] = "/tmp/.X11-unix";

// The environment of weston and its clients: its own runtime folder, no
// display of the test's.
QProcessEnvironment compositorEnvironment(const QString &runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this a client could reach the display the test itself runs on. screenshot() sets
    // WAYLAND_DISPLAY again, to this server's socket.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return environment;
}

} // namespace

bool WestonServer::start(const QSize &screen, int timeoutMs)
{
    stop();
    m_error.clear();
    m_x11Display.clear();
    m_runtime = std::make_unique<QTemporaryDir>();
    if (!m_runtime->isValid()) {
        m_error = QStringLiteral("no runtime folder");
        return false;
    }
    // QTemporaryDir makes it 0700 already; a runtime folder must be so.
    ::chmod(QFile::encodeName(m_runtime->path()).constData(), 0700);
    // The umask can strip bits from the mode given to mkdir(), so a folder made here gets its mode
    // set again; an existing one is left alone.
    if (::mkdir(kX11SocketFolder, 01777) == 0)
        ::chmod(kX11SocketFolder, 01777);
    m_socket = QLatin1String(kSocketName);

    m_server.setProcessEnvironment(compositorEnvironment(m_runtime->path()));
    m_server.setWorkingDirectory(m_runtime->path());
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(m_runtime->filePath(QStringLiteral("weston.out")));
    // Runs in the child between fork and exec, where only async-signal-safe calls belong.
    // setpgid(0, 0) makes the child's pid the group's id, which is why processId() serves as
    // m_group below.
    m_server.setChildProcessModifier([] {
        // A group of its own, ended as one; and weston ends with the test.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    // --debug: weston-screenshooter may read the screen. No idle time: the
    // screen never blanks while a test waits.
    m_server.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                    QStringLiteral("--xwayland"), QStringLiteral("--no-config"), QStringLiteral("--debug"),
                    QStringLiteral("--idle-time=0"), QStringLiteral("--socket=") + m_socket,
                    QStringLiteral("--width=%1").arg(screen.width()), QStringLiteral("--height=%1").arg(screen.height()),
                    QStringLiteral("--log=") + m_runtime->filePath(QStringLiteral("weston.log"))});
    if (!m_server.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("weston did not start: ") + m_server.errorString();
        return false;
    }
    m_group = m_server.processId();

    // Weston names XWayland's display in its log once it listens there.
    static const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    // A new allowance after waitForStarted(), so start() as a whole can take longer than
    // timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    // waitForFinished() is also the pause between two looks at the log: it waits up to kPollMs,
    // and true means weston has ended and no display will come.
    while (m_x11Display.isEmpty() && !deadline.hasExpired()) {
        const QRegularExpressionMatch match = listening.match(log());
        if (match.hasMatch())
            m_x11Display = match.captured(1);
        else if (m_server.waitForFinished(kPollMs))
            break;
    }
    if (m_x11Display.isEmpty()) {
        // describe() must come before stop(), which deletes the folder with the log and output it
        // quotes.
        m_error = QStringLiteral("weston gave no X display: ") + describe();
        stop();
        return false;
    }
    return true;
}

void WestonServer::stop()
{
    // The check keeps kill() from ever getting 0, which would signal the test's own process group.
    if (m_group > 0) {
        // Weston ends XWayland and its shell clients; whatever outlives it
        // in the group is killed.
        ::kill(pid_t(-m_group), SIGTERM);
        if (!m_server.waitForFinished(kStopWaitMs))
            m_server.kill();
        m_server.waitForFinished(kStopWaitMs);
        ::kill(pid_t(-m_group), SIGKILL);
        // A second stop(), such as the destructor's, then signals nobody; the old id might by now
        // belong to other processes.
        m_group = 0;
    }
    m_runtime.reset();
}

QImage WestonServer::screenshot()
{
    if (!m_runtime)
        return QImage();
    QDir folder(m_runtime->filePath(QStringLiteral("shots")));
    // The tool names its file itself, so the folder is emptied first: the picture found below is
    // then from this shot.
    folder.removeRecursively();
    if (!folder.mkpath(QStringLiteral(".")))
        return QImage();
    QProcess shooter;
    QProcessEnvironment environment = compositorEnvironment(m_runtime->path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    shooter.setProcessEnvironment(environment);
    shooter.setWorkingDirectory(folder.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(kShotWaitMs) || shooter.exitCode() != 0)
        return QImage();
    const QStringList shots = folder.entryList({QStringLiteral("*.png")}, QDir::Files);
    // The fixed pixel format lets tests compare colours whatever the PNG used. An unreadable
    // picture stays a null image.
    return shots.isEmpty() ? QImage() : QImage(folder.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
}

QString WestonServer::log() const
{
    QFile file(m_runtime ? m_runtime->filePath(QStringLiteral("weston.log")) : QString());
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString WestonServer::describe()
{
    // waitForFinished(0) lets QProcess notice an exit not yet processed; state() alone could still
    // say Running.
    const bool running = m_server.state() == QProcess::Running && !m_server.waitForFinished(0);
    QFile out(m_runtime ? m_runtime->filePath(QStringLiteral("weston.out")) : QString());
    const QString said = out.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(out.readAll().right(3000)) : QString();
    // All three texts go in with one arg() call, so a percent sign in the log is not taken for a
    // marker.
    return QStringLiteral("weston %1; its log ends:\n%2\nit said:\n%3")
        .arg(running ? QStringLiteral("runs") : QStringLiteral("ended with status %1").arg(m_server.exitCode()),
             log().right(3000), said);
}
