/*
 * Turns the text of an NVR's status reply into table rows for the NVR and its channels. The
 * constructor scans the text once and notes where each key's value begins; value() later cuts the
 * value out of the kept text, so m_text must not change while the index is in use. nvrRow() mixes
 * a site record with the reply, while channelRows() rests on the announced total and on numbered
 * channel keys.
 */
#include "common/maintenance/kynvrstatus.h"

#include "common/sites/siteinfo.h"
#include "common/web/webcgi.h"

#include <cctype>
#include <limits>

namespace {

constexpr char kPrefix[] = "status.nvr.info.";
constexpr int kKindShift = 24;
constexpr int kLowestUnitCode = 0x01000000;

QString shown(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

int number(const QByteArray &value, int base)
{
    // Parsed as 64 bits so that the range can be tested: 2147483648 parses but does not fit an int
    // and gives 0.
    bool ok = false;
    const qlonglong n = value.trimmed().toLongLong(&ok, base);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return 0;
    return int(n);
}

QByteArray channelKey(int index, const char *field)
{
    return "ch" + QByteArray::number(index) + '.' + field;
}

} // namespace

KYNvrStatusReply::KYNvrStatusReply(const QByteArray &text) : m_text(text)
{
    // A key is a line's beginning: "status.nvr.info." inside a line belongs
    // to that line's value and names nothing. The key runs to the line's
    // first "=", so a key looked up (which holds no "=") matches exactly.
    const QByteArrayView prefix(kPrefix);
    const qsizetype size = m_text.size();
    for (qsizetype lineStart = 0; lineStart < size;) {
        qsizetype lineEnd = m_text.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = size;
        const QByteArrayView line(m_text.constData() + lineStart, lineEnd - lineStart);
        if (line.startsWith(prefix)) {
            const qsizetype equals = line.indexOf('=', prefix.size());
            if (equals >= 0) {
                const QByteArray key = line.sliced(prefix.size(), equals - prefix.size()).toByteArray();
                // The first line with a key wins. The stored index counts from the start of the
                // text: in a first line "status.nvr.info.ver=1.2" the "=" is at 19 and the value
                // at 20.
                if (!m_values.contains(key))
                    m_values.insert(key, int(lineStart + equals + 1));
            }
        }
        lineStart = lineEnd + 1;
    }
}

QByteArray KYNvrStatusReply::requestPath(const QByteArray &token)
{
    return cgiStatusPath(token, {QByteArray(kPrefix) + "all"});
}

int KYNvrStatusReply::decimalNumber(const QByteArray &text)
{
    return number(text, 10);
}

int KYNvrStatusReply::hexNumber(const QByteArray &text)
{
    QByteArray digits = text.trimmed();
    if (digits.startsWith("0x") || digits.startsWith("0X"))
        digits = digits.mid(2);
    // A sign or a blank after the prefix is not a hex number.
    if (digits.isEmpty() || !std::isxdigit(static_cast<unsigned char>(digits.at(0))))
        return 0;
    return number(digits, 16);
}

int KYNvrStatusReply::kindOfModelCode(int code)
{
    // 0x03000102 shifted by 24 bits gives 3, KY_NVR_UNIT_IPCAM; 0x00FFFFFF lies below the lowest
    // unit code and gives none.
    return code >= kLowestUnitCode ? code >> kKindShift : KY_NVR_UNIT_NONE;
}

QByteArray KYNvrStatusReply::value(const QByteArray &key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return {};
    return cgiLineValue(m_text, found.value(), int(m_text.size()), false);
}

int KYNvrStatusReply::channelCount() const
{
    // "300" gives 256, and "-5" or a missing key gives 0, which bounds the loop in channelRows()
    // whatever the reply says.
    return qBound(0, decimalNumber(value("total")), KY_NVR_MAX_CHANNELS);
}

KYNvrUnitRow KYNvrStatusReply::nvrRow(const siteInfo &site) const
{
    KYNvrUnitRow row;
    row.kind = KY_NVR_UNIT_NVR;
    row.channel = QStringLiteral("-");
    row.model = siteText(site.model);
    row.siteName = siteText(site.name);
    row.version = shown(value("ver"));
    row.ip = siteText(site.ip);
    row.mac = siteText(site.mac);
    return row;
}

QList<KYNvrUnitRow> KYNvrStatusReply::channelRows() const
{
    QList<KYNvrUnitRow> rows;
    const int total = channelCount();
    for (int n = 0; n < total; ++n) {
        KYNvrUnitRow row;
        row.kind = kindOfModelCode(hexNumber(value(channelKey(n, "modelcode"))));
        // Keys count channels from 0 and the table from 1: "ch0.ver" fills the row of channel 1.
        row.channel = QString::number(n + 1);
        if (row.kind != KY_NVR_UNIT_NONE) {
            row.model = shown(value(channelKey(n, "modelname")));
            row.siteName = shown(value(channelKey(n, "sitename")));
            row.version = shown(value(channelKey(n, "ver")));
            row.ip = shown(value(channelKey(n, "ip")));
            row.mac = shown(value(channelKey(n, "mac")));
        }
        // An empty channel is added too, so entry n of the list always belongs to channel n + 1.
        rows.append(row);
    }
    return rows;
}
