#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <Qt>

struct siteInfo;

// Unit kinds of an NVR channel: the top byte of the channel's model code.
// They are not the unit types of siteInfo::type.
constexpr int KY_NVR_UNIT_NONE = 0;
constexpr int KY_NVR_UNIT_DVR = 1;
constexpr int KY_NVR_UNIT_NVR = 2;
constexpr int KY_NVR_UNIT_IPCAM = 3;
// Item data role of the kind in the NVR tables (and of the set-up marker).
constexpr int KY_NVR_UNIT_KIND_ROLE = Qt::UserRole + 1;

// The channel entries a status reply may announce: more are not read.
constexpr int KY_NVR_MAX_CHANNELS = 256;

// One row of an NVR table: the NVR itself or the unit on one channel.
struct KYNvrUnitRow
{
    int kind = KY_NVR_UNIT_NONE;
    QString channel; // "-" for the NVR, else the channel number from 1
    QString model;
    QString siteName;
    QString version;
    QString ip;
    QString mac;
};

// The NVR status reply ("status.nvr.info.<key>=<value>" lines) as both NVR
// dialogs read it. The reply is indexed once, so a long hostile reply costs
// one pass, not one per key.
class KYNvrStatusReply
{
public:
    // The reply text (the body up to its first NUL).
    explicit KYNvrStatusReply(const QByteArray &text = QByteArray());

    // "/status.cgi?<token>&status.nvr.info.all"
    static QByteArray requestPath(const QByteArray &token);

    // Numbers as signed 32-bit values, white space around them ignored; any
    // other text, an empty value or one that does not fit gives 0. A hex
    // value may carry "0x".
    static int decimalNumber(const QByteArray &text);
    static int hexNumber(const QByteArray &text);
    // The kind of a model code: its top byte when the code is above
    // 0xFFFFFF, else KY_NVR_UNIT_NONE.
    static int kindOfModelCode(int code);

    // The value of one key: the rest of the first line that begins with
    // "status.nvr.info.<key>=", up to its line feed (nothing trimmed, nothing
    // decoded); empty when no line begins so. The same text inside another
    // line's value is no key, and a longer key that begins with the same
    // letters never matches.
    QByteArray value(const QByteArray &key) const;
    // "total", bounded to 0..KY_NVR_MAX_CHANNELS.
    int channelCount() const;
    // Row 0: the site record's model, name, address and MAC with "ver".
    KYNvrUnitRow nvrRow(const siteInfo &site) const;
    // Rows 1..total from the keys of channel index n-1; the text keys are
    // read only for a channel that holds a unit.
    QList<KYNvrUnitRow> channelRows() const;

private:
    QByteArray m_text;
    QHash<QByteArray, int> m_values; // key -> index of its first value
};
