/*
 * Packs and unpacks the fixed-size version check record and turns a version number into its dotted
 * text.
 */
#include "common/options/zarimversioninfo.h"

#include "common/unit/zarimprotocol.h"
#include "common/wire/wirebytes.h"

#include <cstring>

namespace zarimVersionInfo {

QByteArray buildQuery(int32_t version, const QByteArray &platform)
{
    QByteArray record(kSize, '\0');
    char *bytes = record.data();
    std::memcpy(bytes + kIndicatorOffset, ZARIM_INDICATOR, ZARIM_INDICATOR_SIZE);
    // The record starts zeroed, so copying at most one byte less than the field leaves a NUL in
    // place.
    std::memcpy(bytes + kPlatformOffset, platform.constData(), size_t(qMin<qsizetype>(platform.size(), kPlatformSize - 1)));
    wire::writeU32LE(bytes + kVersionOffset, uint32_t(version));
    wire::writeU32LE(bytes + kReleaseKindOffset, 0);
    return record;
}

Answer readAnswer(const QByteArray &record)
{
    Answer answer;
    // A short record returns with ok false and both numbers 0, before any word is read past its
    // end.
    if (record.size() < kSize)
        return answer;
    answer.ok = true;
    answer.version = int32_t(wire::readU32LE(record.constData() + kVersionOffset));
    answer.releaseKind = int32_t(wire::readU32LE(record.constData() + kReleaseKindOffset));
    return answer;
}

} // namespace zarimVersionInfo

QString versionText(int version)
{
    const QString digits = QString::number(version);
    // 1234567 splits into "1", "23" and "4567"; a short number leaves parts empty, so 12 reads
    // "1.2.".
    return QStringLiteral("%1.%2.%3").arg(digits.left(1), digits.mid(1, 2), digits.mid(3));
}
