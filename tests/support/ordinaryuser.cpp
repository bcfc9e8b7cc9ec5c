/*
 * Tells whether a port needs extra rights, and reruns one test case of the current binary under
 * setpriv with uid, gid, groups and inheritable capabilities dropped.
 */
#include "tests/support/ordinaryuser.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

const char kUnprivilegedPortStart[] = "/proc/sys/net/ipv4/ip_unprivileged_port_start";
constexpr int kRunMs = 60000;

} // namespace

bool portPrivileged(quint16 port)
{
    QFile sysctl{QString::fromLatin1(kUnprivilegedPortStart)};
    // With 1024 in the file, port 1010 is privileged and 1024 is not. An unreadable file counts as
    // privileged.
    return !(sysctl.open(QIODevice::ReadOnly) && sysctl.readAll().trimmed().toInt() <= int(port));
}

OrdinaryUserRun runAsOrdinaryUser(const QString &testCase, const QByteArray &passLine)
{
    OrdinaryUserRun run;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        run.skipReason = QStringLiteral("setpriv is missing to drop the rights");
        return run;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), QStringLiteral("--inh-caps=-all"),
                          QCoreApplication::applicationFilePath(), testCase});
    run.started = child.waitForFinished(kRunMs);
    run.output = child.readAll();
    // The exit code alone is not enough: Qt Test also returns 0 when the case was skipped, so its
    // PASS line must appear too.
    run.passed = run.started && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                 && run.output.contains(passLine);
    return run;
}
