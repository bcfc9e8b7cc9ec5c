/*
 * Converts the fixed frame header between big-endian bytes and fields, and splits a frame into its
 * header and data. parse() and toBytes() walk the fields in the same order, so a layout change
 * must be made in both. ZarimMediaFrame::fromBytes() relies on parse() for the size checks before
 * it cuts out the data.
 */
#include "common/media/zarimframeheader.h"

#include "common/wire/wirebytes.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstring>

bool zarimFrameHeader::parse(const void *frame, size_t length, zarimFrameHeader &out, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!frame || length < kSize)
        return fail(QStringLiteral("frame shorter than its header: %1 bytes").arg(length));
    wire::Reader in(frame, length);
    // Filled locally and copied to out only at the end, so a refused frame leaves the caller's
    // header unchanged.
    zarimFrameHeader h;
    // Every read moves the reader on, so the order of these statements is the wire layout.
    h.word0 = in.u32be();
    h.channel = in.u32be();
    h.flags = in.u32be();
    h.kind = in.u32be();
    h.width = in.u32be();
    h.height = in.u32be();
    h.size = in.u32be();
    h.time = in.u32be();
    h.word32 = in.u32be();
    h.eventWord = in.u32be();
    if (const uint8_t *p = in.take(sizeof h.reserved40))
        std::memcpy(h.reserved40, p, sizeof h.reserved40);
    h.dst = in.u8();
    if (const uint8_t *p = in.take(sizeof h.reserved46))
        std::memcpy(h.reserved46, p, sizeof h.reserved46);
    if (!in.ok())
        return fail(QStringLiteral("frame header unreadable"));
    if (h.size > kMaxDataSize)
        return fail(QStringLiteral("frame announces %1 data bytes, more than allowed").arg(h.size));
    // The subtraction cannot wrap, as lengths below kSize were refused above. With kSize + 100
    // bytes, an announced size of 100 or less passes and 101 fails; surplus bytes are tolerated.
    if (h.size > length - kSize)
        return fail(QStringLiteral("frame announces %1 data bytes but carries %2").arg(h.size).arg(length - kSize));
    out = h;
    return true;
}

QByteArray zarimFrameHeader::toBytes() const
{
    QByteArray out;
    out.reserve(int(kSize));
    wire::Writer w(out);
    w.u32be(word0).u32be(channel).u32be(flags).u32be(kind).u32be(width).u32be(height);
    w.u32be(size).u32be(time).u32be(word32).u32be(eventWord);
    // Reserved bytes go out as they were read, so parsing and writing back keeps them.
    out.append(reinterpret_cast<const char *>(reserved40), int(sizeof reserved40));
    w.u8(dst);
    out.append(reinterpret_cast<const char *>(reserved46), int(sizeof reserved46));
    return out;
}

bool ZarimMediaFrame::fromBytes(const QByteArray &frame, ZarimMediaFrame &out, QString *error)
{
    zarimFrameHeader h;
    if (!zarimFrameHeader::parse(frame, h, error))
        return false;
    out.header = h;
    // Takes just the announced bytes, leaving out anything that follows them.
    out.data = frame.mid(int(zarimFrameHeader::kSize), int(h.size));
    return true;
}

QString zarimFrameTimeText(uint32_t time, bool dst, const QString &dateTimeFormat)
{
    // Formatting in UTC keeps the PC's own time zone from shifting the text. The dst flag only
    // adds a suffix and moves no hour.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(time), QTimeZone::utc());
    QString text = at.toString(dateTimeFormat);
    if (dst)
        text += QStringLiteral(" DST");
    return text;
}
