/*
 * Keeps the host key fingerprint of each update server in a text file and compares a presented key
 * with it. check and pin both read the file afresh and find a server's line by the text serverKey
 * makes. A missing file counts as holding no pins, while a read error ends either call with
 * nothing written.
 */
#include "updater/hostkeypins.h"

#include "common/sites/kyprivatefile.h"

#include <QFileInfo>
#include <QList>

#include <utility>

namespace {

const char kFingerprintPrefix[] = "SHA256:";
constexpr int kFieldCount = 3; // host, port, fingerprint

// "Host.Example" with port 22 gives "host.example 22". A leading # becomes %23, so it cannot turn
// the line into a comment.
QByteArray serverKey(const QString &host, quint16 port)
{
    // Percent-encoded: no host text can add a field or a line.
    return host.trimmed().toLower().toUtf8().toPercentEncoding() + ' ' + QByteArray::number(port);
}

// The fingerprint of a line naming this server, or an empty text.
QByteArray pinnedOn(const QByteArray &line, const QByteArray &server)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() != kFieldCount || line.startsWith('#'))
        return {};
    if (fields.at(0) + ' ' + fields.at(1) != server)
        return {};
    return fields.at(2);
}

} // namespace

HostKeyPins::HostKeyPins(QString filePath) : m_filePath(std::move(filePath)) {}

QString HostKeyPins::fingerprint(const QByteArray &sha256)
{
    // 32 bytes make 44 Base64 characters, one of them padding, so 43 follow the prefix.
    return QLatin1String(kFingerprintPrefix)
           + QString::fromLatin1(sha256.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

bool HostKeyPins::readLines(QList<QByteArray> *lines, bool *missing) const
{
    *missing = !QFileInfo::exists(m_filePath);
    if (*missing)
        return true;
    QByteArray data;
    if (!KYPrivateFile::read(m_filePath, &data))
        return false;
    *lines = data.split('\n');
    // The piece after the last newline is empty; if kept, it would make pin() add a blank line
    // each time.
    if (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return true;
}

HostKeyPins::Check HostKeyPins::check(const QString &host, quint16 port, const QByteArray &sha256,
                                      QString *pinned) const
{
    QList<QByteArray> lines;
    bool missing = false;
    if (!readLines(&lines, &missing))
        return Check::Unreadable;
    const QByteArray server = serverKey(host, port);
    for (const QByteArray &line : std::as_const(lines)) {
        const QByteArray stored = pinnedOn(line, server);
        if (stored.isEmpty())
            continue;
        if (pinned)
            *pinned = QString::fromLatin1(stored);
        // A damaged stored fingerprint is simply unequal and gives Changed, not Unknown.
        return stored == fingerprint(sha256).toLatin1() ? Check::Match : Check::Changed;
    }
    return Check::Unknown;
}

bool HostKeyPins::pin(const QString &host, quint16 port, const QByteArray &sha256) const
{
    QList<QByteArray> lines;
    bool missing = false;
    if (!readLines(&lines, &missing))
        return false;
    const QByteArray server = serverKey(host, port);
    QByteArray data;
    for (const QByteArray &line : std::as_const(lines)) {
        // Comments and other servers' lines give an empty result and are copied; lines for this
        // server are left out, duplicates too.
        if (pinnedOn(line, server).isEmpty())
            data += line + '\n';
    }
    data += server + ' ' + fingerprint(sha256).toLatin1() + '\n';
    return KYPrivateFile::ensureFolder(QFileInfo(m_filePath).absolutePath()) && KYPrivateFile::write(m_filePath, data);
}
