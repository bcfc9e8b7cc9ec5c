/*
 * Turns the map file into mapInfo records in a single pass and can produce the empty file. The
 * path and byte array overloads both end in the QIODevice one, which follows the element depth to
 * decide what a tag means. Attributes converts the attribute texts for readMap and readRecord.
 * Finished maps gather in a local list and reach the caller only when the whole document has
 * parsed.
 */
#include "common/maps/kymapfile.h"

#include "common/options/kyoptionsfile.h"
#include "common/sites/kyprivatefile.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Element depths: the root, its maps, a map's records.
constexpr int kRootDepth = 1;
constexpr int kMapDepth = 2;
constexpr int kRecordDepth = 3;

// Holds only a reference, so it must not outlive the attributes; read() passes both as temporaries
// that last until the call ends.
class Attributes
{
public:
    explicit Attributes(const QXmlStreamAttributes &attributes) : m_attributes(attributes) {}

    QString text(const char *name) const { return m_attributes.value(QLatin1String(name)).toString(); }

    // A missing attribute reads as empty text, so as 0.
    int32_t number(const char *name) const { return KYOptionsFile::leadingInt(text(name)); }

    // Taking the array by reference keeps its size N in the type; a plain char pointer would lose
    // the field's capacity.
    template<size_t N>
    void copyText(char (&field)[N], const char *name) const
    {
        siteSetText(field, text(name).toUtf8());
    }

private:
    const QXmlStreamAttributes &m_attributes;
};

std::unique_ptr<mapInfo> readMap(const Attributes &a)
{
    // make_unique zeroes the plain fields, so none starts with a random value.
    auto map = std::make_unique<mapInfo>();
    a.copyText(map->name, "name");
    a.copyText(map->uuid, "uuid");
    a.copyText(map->file, "file");
    map->ratio = a.number("ratio");
    return map;
}

// Numbers are stored without a range check, so users of the records must expect any int, for
// instance an unknown type. Other tags add nothing.
void readRecord(QStringView tag, const Attributes &a, mapInfo &map)
{
    if (tag == u"item") {
        auto item = std::make_unique<mapItemInfo>();
        a.copyText(item->uuid, "uuid");
        item->idx = a.number("idx");
        item->x = a.number("x");
        item->y = a.number("y");
        item->type = a.number("type");
        item->posName = a.number("posName");
        item->angle = a.number("angle");
        item->flip = a.number("flip");
        // Only the editor's own lower-case "y" means yes.
        item->usecov = a.text("usecov") == QLatin1String("y") ? 1 : 0;
        item->covang = a.number("covang");
        item->covdist = a.number("covdist");
        map.items.push_back(std::move(item));
    } else if (tag == u"link") {
        auto link = std::make_unique<mapLinkInfo>();
        a.copyText(link->name, "name");
        a.copyText(link->uuid, "uuid");
        map.links.push_back(std::move(link));
    } else if (tag == u"moveTab") {
        auto tab = std::make_unique<moveTabInfo>();
        tab->x = a.number("x");
        tab->y = a.number("y");
        a.copyText(tab->name, "name");
        tab->index = a.number("index");
        map.moveTabs.push_back(std::move(tab));
    }
}

} // namespace

bool KYMapFile::read(QIODevice *device, KYMapList *maps)
{
    // A streaming reader: the whole document is checked for well-formedness
    // (the maps are taken only after its end), yet no tree is built, so deep
    // nesting costs neither memory nor stack.
    QXmlStreamReader xml(device);
    // Names are compared whole, prefix included, and an undeclared prefix is no error.
    xml.setNamespaceProcessing(false);
    KYMapList found;
    std::unique_ptr<mapInfo> current;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView tag = xml.qualifiedName();
            if (depth == kRootDepth) {
                if (tag != u"globalmap")
                    return false;
            } else if (depth == kMapDepth) {
                if (tag == u"map")
                    current = readMap(Attributes(xml.attributes()));
            } else if (depth == kRecordDepth && current) {
                // Moving a finished map into the list leaves current null, so records below a
                // depth 2 element other than "map" are skipped.
                readRecord(tag, Attributes(xml.attributes()), *current);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // A map joins the list once all of its records are read.
            if (depth == kMapDepth && current)
                found.push_back(std::move(current));
            // Lowered after the check, so a map's end is seen at the same depth 2 as its start.
            --depth;
            break;
        default:
            break;
        }
    }
    // The loop also ends at a parse error, such as a truncated or empty document; only this test
    // tells that from a proper end.
    if (xml.hasError())
        return false;
    // The maps are appended to what the list already holds; a null list just checks the document.
    if (maps) {
        for (auto &map : found)
            maps->push_back(std::move(map));
    }
    return true;
}

bool KYMapFile::read(const QByteArray &content, KYMapList *maps)
{
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    return read(&buffer, maps);
}

bool KYMapFile::readFile(const QString &path, KYMapList *maps)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    return read(&file, maps);
}

// read() accepts this content and finds no maps in it.
QByteArray KYMapFile::emptyContent()
{
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("globalmap"));
    xml.writeEndElement();
    xml.writeEndDocument();
    return content;
}

bool KYMapFile::writeEmpty(const QString &path)
{
    return KYPrivateFile::write(path, emptyContent());
}
