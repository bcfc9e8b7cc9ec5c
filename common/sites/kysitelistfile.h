#pragma once

#include "common/sites/kyaddedunit.h"
#include "common/sites/siteinfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QXmlStreamWriter;

// The site list file remotesite.xml: UTF-8 XML, root "siteinfo", "folder"
// elements holding "unit" elements with one "device" per camera. Stored
// attribute names and order are fixed: other installations and exports read
// the same file.
class KYSiteListFile
{
public:
    // Parses the file's bytes into new records (file order); false when the
    // content is not well-formed or the root is not "siteinfo". Records are
    // allocated with siteNewRecord(); the caller owns them.
    static bool parse(const QByteArray &content, QList<siteInfo *> *records);

    // The whole file for a list of records: a "folder" element opens whenever
    // the folder text changes from one record to the next.
    static QByteArray serialize(const QList<siteInfo *> &records);

    // One "unit" element from a record with its "device" children; `name`
    // replaces the record's name when not null.
    static void writeUnit(QXmlStreamWriter &xml, const siteInfo &site, const QString *name = nullptr);

    // One "unit" element for a unit added in the set-up dialog, with a new
    // uuid; false (nothing written) when the reply image is too short.
    static bool writeAddedUnit(QXmlStreamWriter &xml, const QString &name, const KYAddedUnit &unit);

    // Decimal parsing as the C library's strtol: leading blanks, a sign,
    // digits; 0 without digits; saturates instead of overflowing. Callers
    // truncate the value to their field's width.
    static qint64 parseNumber(const QString &text);

    // Text with the characters XML 1.0 cannot hold removed, so a name that a
    // unit reported can never make the file unreadable.
    static QString xmlText(const QString &text);
    static QString xmlText(const QByteArray &utf8) { return xmlText(QString::fromUtf8(utf8)); }
};
