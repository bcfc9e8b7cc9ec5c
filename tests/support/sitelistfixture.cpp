/*
 * Prepares emulated units for tests and the site list through which a client finds them. A test
 * can start the units with startWebUnits(), look up their ports with unitPort(), put those into
 * siteUnitXml() elements and pass these to writeSiteList(), which has siteList() wrap them in
 * folders. closedPort() supplies the port of a unit that refuses connections, and
 * shortUnitTiming() the controller timers. Failures come back as port 0, an error text or an empty
 * path.
 */
#include "tests/support/sitelistfixture.h"

#include "tests/support/emulatorprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kShortConnectWaitMs = 3000;
}

quint16 closedPort()
{
    // Bound but never listening, and held until the process ends: a
    // connection there is refused, and no other test's unit (an emulator,
    // which takes any free port) can come to listen on the port and take
    // the connections meant for a unit that is down.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port lets the kernel choose a free one at bind(); getsockname() then reads back
    // its choice.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (held < 0 || ::bind(held, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(held, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (held >= 0)
            ::close(held);
        return 0;
    }
    // Each successful call keeps one more descriptor open, so two calls never give the same port.
    return ntohs(address.sin_port);
}

QString startWebUnits(EmulatorProcess &emulator, const QString &folder, const QJsonArray &settings,
                      const QStringList &arguments)
{
    QFile config(folder + QStringLiteral("/web.json"));
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("units"), settings}}).toJson();
    if (!config.open(QIODevice::WriteOnly) || config.write(json) != json.size())
        return QStringLiteral("web settings not written: ") + config.errorString();
    // Flushes the buffered text to the file before the emulator, started below, reads it.
    config.close();
    const QStringList units{QStringLiteral("--units"), QString::number(settings.size()), QStringLiteral("--cameras"),
                            QStringLiteral("4"), QStringLiteral("--web-config"), config.fileName()};
    return emulator.start(units + arguments) ? QString() : emulator.errorString();
}

quint16 unitPort(const QJsonArray &units, int index)
{
    // A missing object or port yields 0, as the JSON conversions fall back to their defaults.
    return quint16(units.at(index).toObject().value(QStringLiteral("port")).toInt());
}

QByteArray siteUnitXml(const QString &uuid, const QString &name, int type, quint16 port, int cameras, int ssl)
{
    const QString credential = QString::fromLatin1(QByteArray("admin").toBase64());
    const QString security = ssl ? QStringLiteral(" ssl=\"%1\"").arg(ssl) : QString();
    // Each arg() call fills the lowest markers left, so the order of the calls matters: type goes
    // to %3, cameras to %4 and port to %5. The last call fills %6, used for both id and pw, and
    // %7, which is empty when ssl is 0.
    QByteArray xml = QStringLiteral("<unit uuid=\"%1\" name=\"%2\" type=\"%3\" camera=\"%4\" ip=\"127.0.0.1\" "
                                    "port=\"%5\" id=\"%6\" pw=\"%6\"%7>")
                         .arg(uuid, name)
                         .arg(type)
                         .arg(cameras)
                         .arg(port)
                         .arg(credential, security)
                         .toUtf8();
    for (int n = 0; n < cameras; ++n)
        xml += "<device name=\"CAM" + QByteArray::number(n + 1) + "\"/>";
    return xml + "</unit>";
}

QByteArray siteList(const QList<QPair<QString, QByteArray>> &folders)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><siteinfo>";
    // The second of each pair is finished markup and goes in unchanged; the first is the folder's
    // name.
    for (const auto &folder : folders)
        xml += "<folder name=\"" + folder.first.toUtf8() + "\">" + folder.second + "</folder>";
    return xml + "</siteinfo>";
}

QString writeSiteList(const QString &folder, const QList<QPair<QString, QByteArray>> &folders)
{
    QFile file(folder + QStringLiteral("/remotesite.xml"));
    const QByteArray xml = siteList(folders);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return QString();
    // The file is flushed and closed as the function returns, before the caller can use the path.
    return file.fileName();
}

KYUnitControllerTiming shortUnitTiming(int keepAlivePeriodMs, int reconnectPauseMs)
{
    KYUnitControllerTiming t;
    t.keepAlivePeriodMs = keepAlivePeriodMs;
    t.reconnectPauseMs = reconnectPauseMs;
    t.connectWaitMs = kShortConnectWaitMs;
    return t;
}
