#pragma once

#include "common/sites/siteinfo.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/solidpicture.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>

// What the search dialog tests share: a site record, real JPEG pictures, a
// unit's web side played by the test itself (when the exact bytes matter),
// and the emulator with a table of recordings.
namespace searchfixture {

inline QDateTime wall(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

inline uint unitTime(const QDateTime &t)
{
    return uint(t.toSecsSinceEpoch());
}

// A site on 127.0.0.1 with four cameras, logging in as "admin" with the
// emulator's default password unless told otherwise.
inline siteInfo site(quint16 port, const QDateTime &recStart, const QDateTime &recEnd,
                     const QByteArray &name = "Lobby", const QByteArray &password = "admin")
{
    siteInfo s{};
    siteSetText(s.uuid, QByteArray("5e1f0c2a-0000-4000-8000-000000000027"));
    siteSetText(s.name, name);
    siteSetText(s.ip, QByteArray("127.0.0.1"));
    siteSetText(s.id, QByteArray("admin"));
    siteSetText(s.pw, password);
    s.port = port;
    s.camera = 4;
    s.recStart = unitTime(recStart);
    s.recEnd = unitTime(recEnd);
    return s;
}

inline QByteArray jpeg(const QColor &color, int width = 352, int height = 240)
{
    return solidPicture(QSize(width, height), color, "JPEG");
}

// The unit's web side: the login (granted with `token` or refused) and the
// thumbnail request, each on its own connection as the client makes them.
// What happens after a thumbnail request is the test's (onThumbnail).
class FakeWebUnit : public QObject
{
public:
    explicit FakeWebUnit(QByteArray tokenText = "tok-7f3a9c51") : token(std::move(tokenText))
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                auto answered = std::make_shared<bool>(false);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, head, answered] {
                    const QByteArray data = socket->readAll();
                    if (*answered)
                        return;
                    *head += data;
                    if (!head->contains("\r\n\r\n"))
                        return;
                    *answered = true;
                    answer(socket, *head);
                });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QByteArray token;
    bool answerLogin = true;
    bool grant = true;
    int logins = 0;
    QList<QByteArray> thumbnailRequests;
    QList<QTcpSocket *> thumbnailSockets;
    std::function<void(QTcpSocket *, const QByteArray &)> onThumbnail;
    QTcpServer server;

private:
    void answer(QTcpSocket *socket, const QByteArray &request)
    {
        if (request.startsWith("GET /login.cgi")) {
            ++logins;
            if (!answerLogin)
                return;
            const QByteArray body = grant ? "GRANT&" + token + "&\n" : QByteArray("denied\n");
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
            return;
        }
        thumbnailRequests.append(request);
        thumbnailSockets.append(socket);
        if (onThumbnail)
            onThumbnail(socket, request);
    }
};

// The emulator's table of recordings (search.py's layout).
inline QString writeTable(const QString &folder, const QByteArray &json)
{
    const QString path = QDir(folder).filePath(QStringLiteral("table.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return QString();
    return path;
}

} // namespace searchfixture
