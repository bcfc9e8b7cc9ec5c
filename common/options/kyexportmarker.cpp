/*
 * Builds, writes and reads the small XML marker that carries a password and a flag. passwordText
 * encodes the password once; build and read pass that Base64 text on unchanged. Reading narrows
 * down step by step, from size to syntax to root to first child, and fills in the password and
 * flag only when all of these hold.
 */
#include "common/options/kyexportmarker.h"

#include "common/sites/kyprivatefile.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamWriter>

namespace KYExportMarker {

namespace {

// Leading decimal digits, as a C reader takes them ("1x" is 1, "x" is 0).
int leadingNumber(const QString &text)
{
    int value = 0;
    for (const QChar c : text) {
        // The bound keeps the int from overflowing: a value of 100000000 may still take one digit,
        // giving at most 1000000009, and the next round stops. A sign is no digit, so "-1" yields
        // 0.
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || value > 100000000)
            break;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

QString passwordText(const QString &typed)
{
    return QString::fromLatin1(typed.toUtf8().toBase64());
}

QByteArray build(const QString &passwordBase64, bool oneTime)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("config"));
    writer.writeStartElement(QStringLiteral("export_import"));
    writer.writeAttribute(QStringLiteral("password"), passwordBase64);
    writer.writeAttribute(QStringLiteral("continuous"), oneTime ? QStringLiteral("1") : QStringLiteral("0"));
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}

bool write(const QString &exportFolder, const QString &passwordBase64, bool oneTime)
{
    return KYPrivateFile::write(exportFolder + QLatin1Char('/') + QLatin1String(kFileName),
                                build(passwordBase64, oneTime));
}

Contents read(const QString &path)
{
    Contents result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return result;
    // One byte beyond the limit is asked for, so a file that grew after the size check shows up as
    // 65537 bytes and is refused.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes)
        return result;
    QDomDocument document;
    if (!document.setContent(bytes)) {
        result.status = Status::NotWellFormed;
        return result;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("config")) {
        result.status = Status::UnknownRoot;
        return result;
    }
    // Only the very first node counts: an XML comment ahead of export_import makes the element
    // null and the marker Foreign.
    const QDomElement first = root.firstChild().toElement();
    if (first.isNull() || first.tagName() != QLatin1String("export_import")) {
        result.status = Status::Foreign;
        return result;
    }
    result.status = Status::Ok;
    result.password = first.attribute(QStringLiteral("password"));
    result.oneTime = leadingNumber(first.attribute(QStringLiteral("continuous"))) != 0;
    return result;
}

} // namespace KYExportMarker
