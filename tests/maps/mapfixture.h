/*
 * Makes the input of the map tests: map files as XML bytes, pictures on disk and site records in
 * memory. A test describes its maps with nested plain structs, and one function turns the whole
 * tree into the file's bytes. Items name their site by uuid, so the same uuid constant goes into
 * an item and into the record made for that site. The functions are inline so that several tests
 * can include the header, and they keep no state between calls. Only the site record has to be
 * freed by the caller.
 */
#pragma once

#include "common/sites/siteinfo.h"
#include "tests/sites/testfiles.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QXmlStreamWriter>

#include <initializer_list>

// Sites the map tests place on their maps; the last is in no site list.
inline const QString kSiteA = QStringLiteral("{5a000000-0000-4000-8000-00000000000a}");
inline const QString kSiteB = QStringLiteral("{5b000000-0000-4000-8000-00000000000b}");
inline const QString kSiteMissing = QStringLiteral("{5c000000-0000-4000-8000-00000000000c}");

// Map files written as the map editor writes them: the declaration, one
// level of indentation per depth, a map's items, then its links, then its
// link icons, the attributes in the editor's order, usecov as "y" or "n".
struct MapItemSpec
{
    QString uuid;
    int idx = 0;
    int x = 0;
    int y = 0;
    int type = 0;
    int posName = 0;
    int angle = 0;
    int flip = 0;
    bool usecov = false;
    int covang = 0;
    int covdist = 0;
};

struct MapLinkSpec
{
    QString name;
    QString uuid;
};

// Written as a moveTab element, the last group within its map.
struct MapTabSpec
{
    int x = 0;
    int y = 0;
    QString name;
    int index = 0;
};

// One map with all it contains. The order within each list is the order in the file, so a test
// controls it by how it fills the lists.
struct MapSpec
{
    QString name;
    QString uuid;
    QString file;
    int ratio = 0;
    QList<MapItemSpec> items;
    QList<MapLinkSpec> links;
    QList<MapTabSpec> tabs;
};

// Writes the values as given, with no check for duplicate uuids or unknown sites, so tests can
// also describe maps that do not fit together. An empty list gives a globalmap element without
// children.
inline QByteArray mapFileXml(const QList<MapSpec> &maps)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("globalmap"));
    for (const MapSpec &map : maps) {
        xml.writeStartElement(QStringLiteral("map"));
        xml.writeAttribute(QStringLiteral("name"), map.name);
        xml.writeAttribute(QStringLiteral("uuid"), map.uuid);
        xml.writeAttribute(QStringLiteral("file"), map.file);
        xml.writeAttribute(QStringLiteral("ratio"), QString::number(map.ratio));
        for (const MapItemSpec &item : map.items) {
            // An empty element takes the attributes that follow and closes itself when the next
            // element begins. It needs no writeEndElement; one added here would close the map too
            // early.
            xml.writeEmptyElement(QStringLiteral("item"));
            xml.writeAttribute(QStringLiteral("uuid"), item.uuid);
            xml.writeAttribute(QStringLiteral("idx"), QString::number(item.idx));
            xml.writeAttribute(QStringLiteral("x"), QString::number(item.x));
            xml.writeAttribute(QStringLiteral("y"), QString::number(item.y));
            xml.writeAttribute(QStringLiteral("type"), QString::number(item.type));
            xml.writeAttribute(QStringLiteral("posName"), QString::number(item.posName));
            xml.writeAttribute(QStringLiteral("angle"), QString::number(item.angle));
            xml.writeAttribute(QStringLiteral("flip"), QString::number(item.flip));
            xml.writeAttribute(QStringLiteral("usecov"), item.usecov ? QStringLiteral("y") : QStringLiteral("n"));
            xml.writeAttribute(QStringLiteral("covang"), QString::number(item.covang));
            xml.writeAttribute(QStringLiteral("covdist"), QString::number(item.covdist));
        }
        for (const MapLinkSpec &link : map.links) {
            xml.writeEmptyElement(QStringLiteral("link"));
            xml.writeAttribute(QStringLiteral("name"), link.name);
            xml.writeAttribute(QStringLiteral("uuid"), link.uuid);
        }
        for (const MapTabSpec &tab : map.tabs) {
            xml.writeEmptyElement(QStringLiteral("moveTab"));
            xml.writeAttribute(QStringLiteral("x"), QString::number(tab.x));
            xml.writeAttribute(QStringLiteral("y"), QString::number(tab.y));
            xml.writeAttribute(QStringLiteral("name"), tab.name);
            xml.writeAttribute(QStringLiteral("index"), QString::number(tab.index));
        }
        // Closes the map element, the only one opened with writeStartElement inside the loop.
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

// A map picture drawn by the test: a plain colour with a darker frame.
inline bool writePicture(const QString &path, const QSize &size, const QColor &colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    for (int x = 0; x < size.width(); ++x) {
        picture.setPixelColor(x, 0, colour.darker());
        picture.setPixelColor(x, size.height() - 1, colour.darker());
    }
    // The format is named, so the file is a PNG whatever suffix the path has. False means that it
    // could not be written.
    return picture.save(path, "PNG");
}

// A registry-style site record with named cameras; free with siteDeleteRecord.
inline siteInfo *mapTestSite(const QString &uuid, const QString &name, int type, int cameras, int relays = 4,
                             std::initializer_list<const char *> cameraNames = {})
{
    siteInfo *site = siteNewRecord();
    siteSetText(site->uuid, uuid);
    siteSetText(site->name, name);
    site->type = type;
    site->camera = cameras;
    site->relay = relays;
    // Must come before any camera name is set, since the names are stored in what this allocates.
    siteAllocCameraNames(*site, cameras);
    int channel = 0;
    // The list may be shorter than cameras but not longer, as each name takes one allocated
    // channel.
    for (const char *cameraName : cameraNames)
        siteSetCameraName(*site, channel++, QByteArray(cameraName));
    // Goes on where the given names ended: with 4 cameras and 2 names, channels 0 and 1 keep
    // theirs and 2 and 3 get the default ones.
    for (; channel < cameras; ++channel)
        siteSetCameraName(*site, channel, siteDefaultCameraName(channel));
    return site;
}
