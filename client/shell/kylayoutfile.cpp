/*
 * Turns a window layout into XML and back. Two name tables drive both directions: the index of a
 * name is the index into Layout's bars or docks, and serialize() and parse() walk them in the same
 * order. Reading is strict about structure, where a missing or misplaced dock element refuses the
 * file, but lenient about values, where odd numbers are clamped and missing attributes count as 0.
 */
#include "client/shell/kylayoutfile.h"

#include "common/sites/kysitelistfile.h"

#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamWriter>

#include <algorithm>
#include <limits>

// These names are the file format. With a bar renamed, files saved before read that bar as hidden;
// with a dock renamed or moved in its table, they are refused as Unknown.
const char *const KYLayoutFile::kBarNames[kBarCount] = {"menuBar", "statusBar", "tbMain", "tbPlayback", "tbScreen"};
const char *const KYLayoutFile::kDockNames[kDockCount] = {
    "dockRSite",   "dockFSite",  "dockMap",          "dockStatusView", "dockEventView",   "dockSystemView",
    "dockPlaybackEventView",     "dockPlayback",     "dockAlarmOutControl", "dockPTZ",   "dockColorControl",
};

namespace {

const char kRoot[] = "layout";
const char kUnit[] = "unit";
constexpr int kIndent = 4;
// Window-system coordinates are 16-bit: a hand-edited file cannot ask for
// more.
constexpr int kCoordinateLimit = 32767;

// Positions may be negative: "-40000" becomes -32768 and "40000" becomes 32767.
int coordinate(const QString &text)
{
    return std::clamp(KYLayoutFile::number(text), -kCoordinateLimit - 1, kCoordinateLimit);
}

// Sizes stop at 0 instead: "-5" becomes 0.
int extent(const QString &text)
{
    return std::clamp(KYLayoutFile::number(text), 0, kCoordinateLimit);
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

int KYLayoutFile::number(const QString &text)
{
    // Clamped while still 64 bits wide: 3000000000 becomes 2147483647, where a plain cast would
    // not keep the value.
    const qint64 value = KYSiteListFile::parseNumber(text);
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QByteArray KYLayoutFile::serialize(const Layout &layout)
{
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(kIndent);
    xml.writeStartDocument();
    xml.writeStartElement(QLatin1String(kRoot));
    // Attributes written next belong to this element until another is started; it needs no end
    // call.
    xml.writeEmptyElement(QLatin1String(kUnit));
    for (int i = 0; i < kBarCount; ++i)
        xml.writeAttribute(QLatin1String(kBarNames[i]), flag(layout.bars[i]));
    for (int i = 0; i < kDockCount; ++i) {
        const Dock &dock = layout.docks[i];
        xml.writeEmptyElement(QLatin1String(kDockNames[i]));
        xml.writeAttribute(QStringLiteral("visible"), flag(dock.visible));
        xml.writeAttribute(QStringLiteral("floating"), flag(dock.floating));
        xml.writeAttribute(QStringLiteral("x"), QString::number(dock.x));
        xml.writeAttribute(QStringLiteral("y"), QString::number(dock.y));
        xml.writeAttribute(QStringLiteral("w"), QString::number(dock.w));
        xml.writeAttribute(QStringLiteral("h"), QString::number(dock.h));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return content;
}

KYLayoutFile::Status KYLayoutFile::parse(const QByteArray &content, Layout *layout)
{
    QDomDocument document;
    if (!document.setContent(content, false))
        return Status::NotXml;
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String(kRoot))
        return Status::Unknown;

    // Filled here and copied out only at the end, since a wrong element may turn up after several
    // good docks.
    Layout read;
    // The indentation makes no nodes, as QDom drops text of blanks only. A comment is a node, so
    // one before "unit" or between docks makes the file Unknown.
    QDomNode node = root.firstChild();
    if (!node.isElement() || node.toElement().tagName() != QLatin1String(kUnit))
        return Status::Unknown;
    const QDomElement unit = node.toElement();
    for (int i = 0; i < kBarCount; ++i)
        read.bars[i] = number(unit.attribute(QLatin1String(kBarNames[i]))) != 0;

    for (int i = 0; i < kDockCount; ++i) {
        // Past the last node this is a null node, which is no element, so a file with too few
        // docks ends here as well.
        node = node.nextSibling();
        if (!node.isElement() || node.toElement().tagName() != QLatin1String(kDockNames[i]))
            return Status::Unknown;
        const QDomElement element = node.toElement();
        Dock &dock = read.docks[i];
        dock.visible = number(element.attribute(QStringLiteral("visible"))) != 0;
        dock.floating = number(element.attribute(QStringLiteral("floating"))) != 0;
        dock.x = coordinate(element.attribute(QStringLiteral("x")));
        dock.y = coordinate(element.attribute(QStringLiteral("y")));
        dock.w = extent(element.attribute(QStringLiteral("w")));
        dock.h = extent(element.attribute(QStringLiteral("h")));
    }
    // Nodes after the last dock are ignored.
    *layout = read;
    return Status::Ok;
}
