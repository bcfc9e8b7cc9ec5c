/*
 * Keeps the accepted certificate fingerprints in memory and in a text file. load fills the table,
 * and setFingerprint and remove write a changed copy through save before they take it over, so
 * memory never runs ahead of the file.
 */
#include "common/unit/kycertificatepins.h"

#include "platform/log/tracelog.h"
#include "common/sites/kyprivatefile.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

#include <algorithm>

QString KYCertificatePins::filePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("unitcerts.txt"));
}

KYCertificatePins::KYCertificatePins(const QString &path) : m_path(path) {}

bool KYCertificatePins::load()
{
    m_pins.clear();
    if (!QFileInfo::exists(m_path))
        return true;
    QByteArray data;
    if (!KYPrivateFile::read(m_path, &data)) {
        KY_WARN << "cannot read" << m_path;
        return false;
    }
    int number = 0;
    for (const QByteArray &raw : data.split('\n')) {
        ++number;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.split(' ');
        const QByteArray digest = parts.size() == 2 ? QByteArray::fromHex(parts.at(1)) : QByteArray();
        // fromHex skips characters that are not hex digits, so the text length counts too: 64
        // characters yielding 32 bytes means each was a digit.
        if (parts.size() != 2 || parts.at(0).isEmpty() || digest.size() != kDigestBytes
            || parts.at(1).size() != 2 * kDigestBytes) {
            KY_WARN << "skipping malformed line" << number << "of" << m_path;
            continue;
        }
        // If a uuid appears twice, the later line wins.
        m_pins.insert(QString::fromUtf8(parts.at(0)), digest);
    }
    return true;
}

QByteArray KYCertificatePins::fingerprint(const QString &uuid) const
{
    return m_pins.value(uuid);
}

bool KYCertificatePins::setFingerprint(const QString &uuid, const QByteArray &sha256)
{
    // A space or line break in the uuid would split its line, and load would skip it.
    if (uuid.isEmpty() || uuid.contains(QLatin1Char(' ')) || uuid.contains(QLatin1Char('\n'))
        || sha256.size() != kDigestBytes)
        return false;
    QHash<QString, QByteArray> next = m_pins;
    next.insert(uuid, sha256);
    if (!save(next))
        return false;
    m_pins = next;
    return true;
}

bool KYCertificatePins::remove(const QString &uuid)
{
    // An unknown site counts as removed, and the file is not touched.
    if (!m_pins.contains(uuid))
        return true;
    QHash<QString, QByteArray> next = m_pins;
    next.remove(uuid);
    if (!save(next))
        return false;
    m_pins = next;
    return true;
}

bool KYCertificatePins::save(const QHash<QString, QByteArray> &pins) const
{
    QStringList uuids = pins.keys();
    // A hash has no fixed order; sorting makes equal content give an equal file.
    std::sort(uuids.begin(), uuids.end());
    QByteArray out;
    for (const QString &uuid : uuids)
        out += uuid.toUtf8() + ' ' + pins.value(uuid).toHex() + '\n';
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!KYPrivateFile::ensureFolder(folder))
        return false;
    return KYPrivateFile::write(m_path, out);
}
