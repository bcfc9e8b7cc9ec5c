#pragma once

#include "common/maps/kymapinfo.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// The map file orvamap.xml: root "globalmap" holding "map" elements, each
// with "item", "link" and "moveTab" elements whose data are attributes. The
// outside map editor writes it; the client reads it and writes only the
// empty file.
class KYMapFile
{
public:
    // Reads the whole document. False, with `maps` left untouched, when it
    // is not well-formed XML or its root is not exactly "globalmap". Other
    // elements and deeper levels are skipped; numbers are read as atoi reads
    // them, ending at the int limits; texts are cut to their fields.
    static bool read(QIODevice *device, KYMapList *maps);
    static bool read(const QByteArray &content, KYMapList *maps);
    static bool readFile(const QString &path, KYMapList *maps);

    // The declaration and an empty root element.
    static QByteArray emptyContent();
    // Writes emptyContent() through KYPrivateFile; false when it cannot.
    static bool writeEmpty(const QString &path);
};
