/*
 * Builds device texts: uuid "ab", type 1 and idx 2 give key "ab:1:2" and label "Sensor3".
 */
#include "common/maps/kymapinfo.h"

QString mapDeviceKey(const QString &siteUuid, int type, int idx)
{
    return QStringLiteral("%1:%2:%3").arg(siteUuid).arg(type).arg(idx);
}

QString mapSensorLabel(int idx)
{
    return QStringLiteral("Sensor%1").arg(qint64(idx) + 1);
}

QString mapRelayLabel(int idx)
{
    return QStringLiteral("Relay%1").arg(qint64(idx) + 1);
}
