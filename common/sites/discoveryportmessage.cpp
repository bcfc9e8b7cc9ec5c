#include "common/sites/discoveryportmessage.h"

#include "common/sites/discoverysettings.h"
#include "platform/systemerror.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>

#include <cerrno>

namespace {

// The texts keep the discovery's translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("KYDiscovery", text);
}

} // namespace

QString DiscoveryPortMessage::bindFailure(uint16_t port, int err)
{
    const bool application = QCoreApplication::instance() != nullptr;
    return bindFailure(port, err, application ? QCoreApplication::applicationFilePath() : QString(),
                       application ? QSettings().fileName() : QString());
}

QString DiscoveryPortMessage::bindFailure(uint16_t port, int err, const QString &programPath,
                                          const QString &settingsFile)
{
    QString message = tr("Cannot listen for discovery replies on UDP port %1: %2.")
                          .arg(port)
                          .arg(systemErrorText(err));
    const QString listenPortSetting =
        QStringLiteral("%1/%2").arg(QLatin1String(DiscoverySettings::kGroup), QLatin1String(DiscoverySettings::kListenPortKey));
    if (err == EACCES) {
        message += QLatin1Char('\n')
            + tr("The units answer the LAN search on this port, and ports below 1024 may be used only with "
                 "administrator rights. Any one of these lets the search work:");
        message += QLatin1String("\n\n")
            + tr("- Give this program the right to use such ports (again whenever the program file is replaced):");
        message += QLatin1String("\n    ") + QLatin1String(kCapabilityCommand).arg(shellWord(programPath));
        message += QLatin1String("\n")
            + tr("- Or let every program use the ports from %1 up (in /etc/sysctl.d/ to keep it after a restart):")
                  .arg(port);
        message += QLatin1String("\n    ") + QLatin1String(kLowPortCommand).arg(QString::number(port));
        message += QLatin1String("\n")
            + tr("- Or receive the replies on a port from 1024 up, where a firewall rule forwards them: the setting %1 "
                 "in %2.")
                  .arg(listenPortSetting, settingsFile);
        message += QLatin1String("\n\n") + tr("After the first or the last, start the program again; after the second, Refresh is enough.");
    } else if (err == EADDRINUSE) {
        message += QLatin1Char('\n')
            + tr("Another program, or another window of this one, receives on this port: close it and press "
                 "Refresh, or move the port with the setting %1 in %2.")
                  .arg(listenPortSetting, settingsFile);
    }
    return message;
}

QString DiscoveryPortMessage::shellWord(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:=@%-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
