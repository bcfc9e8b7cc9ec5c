#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// A unit the operator added in the site set-up dialog and that is not yet a
// site: the unit's discovery reply image (504 or 760 bytes, big-endian
// numbers) and the login typed for it. The dialog's discovery record holds
// exactly these: its reply image followed by the id and password texts.
struct KYAddedUnit
{
    QByteArray reply;
    QByteArray id;
    QByteArray pw;
};

// Finds the added unit the set-up tree names by "n" + uuid (the uuid without
// the "n"); false when the dialog has none.
using KYAddedUnitLookup = std::function<bool(const QString &uuid, KYAddedUnit *unit)>;
