// The map file: the editor's form read into records, the reading rules for
// numbers, flags and texts, refused documents, the structure rules and
// hostile files; the empty file the client writes.
#include "mapfixture.h"

#include "common/maps/kymapfile.h"
#include "common/maps/kymapmanager.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <climits>

namespace {

// The ids stand in braces and lower case. The reader hands them on as plain text, so the checks
// below compare them character by character.
const QString kMapA = QStringLiteral("{a0000000-0000-4000-8000-00000000000a}");
const QString kMapB = QStringLiteral("{b0000000-0000-4000-8000-00000000000b}");
const QString kSite = QStringLiteral("{51000000-0000-4000-8000-000000000001}");

// One map element around the given children, in a well-formed document.
QByteArray oneMap(const QByteArray &children, const QByteArray &mapAttributes = "name=\"A\" uuid=\"u\"")
{
    // Both arguments are pasted in unescaped, so a caller writes entities itself and ends each
    // child with a newline. With no children and the default attributes the result is an opening
    // map tag named A, a closing one and the closing root. The tail after the children is 24 bytes
    // long, which the row "cut short" relies on.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<globalmap>\n    <map " + mapAttributes + ">\n" + children +
           "    </map>\n</globalmap>\n";
}

// Reads content of exactly its size, so ASan sees any overrun of the buffer.
bool readExact(const QByteArray &content, KYMapList *maps)
{
    // Copying by pointer and size makes a new allocation for just these bytes. A plain assignment
    // would share the caller's buffer, which may have spare room behind it, as the reserved one of
    // the deep nesting rows has. The given size also carries a zero byte inside the content along
    // instead of ending there.
    QByteArray exact(content.constData(), content.size());
    return KYMapFile::read(exact, maps);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once per row with the values fetched by column name.
class TestMapFile : public QObject
{
    Q_OBJECT

private slots:
    void editorFormReadWhole();
    void emptyFile();
    void emptyFileWriteFails();
    void numbersFlagsAndTexts_data();
    void numbersFlagsAndTexts();
    void refused_data();
    void refused();
    void structureRules();
    void hostile_data();
    void hostile();
    void managerLoadReplacesMaps();
};

void TestMapFile::editorFormReadWhole()
{
    // The values are positional: site, idx, x, y, type, posName, angle, flip, usecov, covang,
    // covdist. They are chosen to differ mostly from one another, so that two swapped fields show
    // up in the comparison further down.
    MapItemSpec camera{kSite, 3, 250, 990, 0, 3, 90, 1, true, 45, 120};
    // The second item takes the other ends: x at 0, y at 1000, a negative angle and the flag off.
    // All of them must come through as written, since reading neither clamps positions nor turns
    // angles into a positive range.
    MapItemSpec relay{kSite, 1, 0, 1000, 2, 1, -30, 2, false, 0, 0};
    // The first map carries one entry of each kind, the second none. The moveTab names its target
    // twice, by the name Roof and by index 1, the place of that map in the file.
    const QByteArray content = mapFileXml(
        {MapSpec{QStringLiteral("Ground floor"), kMapA, QStringLiteral("floor.png"), 7, {camera, relay},
                 {{QStringLiteral("Roof"), kMapB}}, {{500, 20, QStringLiteral("Roof"), 1}}},
         MapSpec{QStringLiteral("Roof"), kMapB, QStringLiteral("/srv/maps/roof.jpg"), 0, {}, {}, {}}});
    // The editor's layout, as the fixture writes it.
    QVERIFY(content.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<globalmap>\n    <map name=\"Ground floor\""));
    // The written text is checked before it is read. Otherwise a change in the fixture could leave
    // the reader tested on a layout the editor does not write. The flag goes out as the letter y,
    // not as a number.
    QVERIFY(content.contains("\n        <item uuid=\"" + kSite.toLatin1() +
                             "\" idx=\"3\" x=\"250\" y=\"990\" type=\"0\" posName=\"3\" angle=\"90\" flip=\"1\" "
                             "usecov=\"y\" covang=\"45\" covdist=\"120\"/>\n"));

    KYMapList maps;
    QVERIFY(readExact(content, &maps));
    QCOMPARE(maps.size(), size_t(2));
    const mapInfo &a = *maps[0];
    QCOMPARE(siteText(a.name), QStringLiteral("Ground floor"));
    QCOMPARE(siteText(a.uuid), kMapA);
    QCOMPARE(siteText(a.file), QStringLiteral("floor.png"));
    QCOMPARE(a.ratio, 7);
    QCOMPARE(a.items.size(), size_t(2));
    const mapItemInfo &c = *a.items[0];
    QCOMPARE(siteText(c.uuid), kSite);
    // Ten fields are compared in one go, in the order of the specification above. The flag counts
    // as 1 here because the record holds it as a number.
    QCOMPARE(std::vector<int>({c.idx, c.x, c.y, c.type, c.posName, c.angle, c.flip, c.usecov, c.covang, c.covdist}),
             std::vector<int>({3, 250, 990, 0, 3, 90, 1, 1, 45, 120}));
    const mapItemInfo &r = *a.items[1];
    QCOMPARE(std::vector<int>({r.idx, r.x, r.y, r.type, r.posName, r.angle, r.flip, r.usecov}),
             std::vector<int>({1, 0, 1000, 2, 1, -30, 2, 0}));
    QCOMPARE(a.links.size(), size_t(1));
    QCOMPARE(siteText(a.links[0]->name), QStringLiteral("Roof"));
    QCOMPARE(siteText(a.links[0]->uuid), kMapB);
    QCOMPARE(a.moveTabs.size(), size_t(1));
    QCOMPARE(a.moveTabs[0]->x, 500);
    QCOMPARE(a.moveTabs[0]->y, 20);
    QCOMPARE(a.moveTabs[0]->index, 1);
    QCOMPARE(siteText(a.moveTabs[0]->name), QStringLiteral("Roof"));
    // A map without children: three empty lists.
    QVERIFY(maps[1]->items.empty() && maps[1]->links.empty() && maps[1]->moveTabs.empty());
    // The path is kept exactly as stored. Turning it into a place on this machine is the work of
    // the manager's picturePath, not of the reader.
    QCOMPARE(siteText(maps[1]->file), QStringLiteral("/srv/maps/roof.jpg"));
}

void TestMapFile::emptyFile()
{
    // The exact bytes are pinned, including the final newline, because the written file is
    // compared with the same function below. The root is self-closed, so the file is a valid
    // document with no map in it.
    QCOMPARE(KYMapFile::emptyContent(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<globalmap/>\n"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orvamap.xml"));
    KYMapManager manager(false);
    QVERIFY(manager.createEmptyMapFile(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), KYMapFile::emptyContent());
    // The keyword struct is needed because stat is also the name of the function called next.
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask leaves only the permission bits, without the file type. 0600 lets the owner read
    // and write and gives group and others nothing.
    QCOMPARE(int(info.st_mode & 0777), 0600);

    // The empty map file is zero maps and a successful read.
    manager.setFilePaths(path, dir.filePath(QStringLiteral("remotesite.xml")));
    // True with a count of 0 sets an empty file apart from a failed load, which also leaves 0 maps
    // but returns false.
    QVERIFY(manager.loadMapFile());
    QCOMPARE(manager.mapCount(), 0);
    // Index 0 is already past the end when there are no maps. The lookup gives null and the name
    // an empty text, so callers can ask without checking the count first.
    QVERIFY(!manager.mapAt(0));
    QVERIFY(manager.mapNameAt(0).isEmpty());
}

void TestMapFile::emptyFileWriteFails()
{
    QTemporaryDir dir;
    // A folder stands where the file should go: nothing can replace it.
    const QString path = dir.filePath(QStringLiteral("orvamap.xml"));
    // A folder of the target's name makes the write fail whatever the user's rights are, so the
    // test also works for a user whom file permissions do not stop.
    QVERIFY(QDir().mkdir(path));
    KYMapManager manager(false);
    QVERIFY(!manager.createEmptyMapFile(path));
    QVERIFY(QFileInfo(path).isDir());
    // A missing folder.
    QVERIFY(!manager.createEmptyMapFile(dir.filePath(QStringLiteral("missing/orvamap.xml"))));
    // The parent folder is not created on the way: after the failed call it is still absent.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

// Each row varies one attribute in a document with a single map. Rows about an item or a moveTab
// give children and the default map attributes; rows about the map itself give no children. The
// column field picks the member that is compared, and expected is a variant because that member is
// a number or a text.
void TestMapFile::numbersFlagsAndTexts_data()
{
    QTest::addColumn<QByteArray>("children");
    QTest::addColumn<QByteArray>("mapAttributes");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    const QByteArray map = "name=\"A\" uuid=\"u\"";
    const auto item = [](const QByteArray &attributes) { return "        <item " + attributes + "/>\n"; };
    // Numbers are read from the front: blanks are skipped, one sign is taken, then digits up to
    // the first other character. So 7abc gives 7, while abc, a lone sign and a missing attribute
    // give 0, and none of these refuses the file.
    QTest::newRow("idx 7abc") << item("idx=\"7abc\"") << map << "idx" << QVariant(7);
    QTest::newRow("idx abc") << item("idx=\"abc\"") << map << "idx" << QVariant(0);
    QTest::newRow("idx missing") << item("x=\"1\"") << map << "idx" << QVariant(0);
    QTest::newRow("x leading blank") << item("x=\" 250\"") << map << "x" << QVariant(250);
    // XML normalisation turns a literal tab in an attribute value into a blank. Whichever of the
    // two reaches the number reading, it has to be skipped before the sign.
    QTest::newRow("x tab and sign") << item("x=\"\t-12z\"") << map << "x" << QVariant(-12);
    QTest::newRow("y plus") << item("y=\"+5\"") << map << "y" << QVariant(5);
    QTest::newRow("y sign only") << item("y=\"-\"") << map << "y" << QVariant(0);
    // Beyond 32 bits the value ends at the int limits.
    QTest::newRow("x above int") << item("x=\"99999999999\"") << map << "x" << QVariant(INT_MAX);
    // The limit itself is a legal value. This row and the one for the lowest int check that the
    // clamp does not start one too early.
    QTest::newRow("x int max") << item("x=\"2147483647\"") << map << "x" << QVariant(INT_MAX);
    QTest::newRow("x below int") << item("x=\"-99999999999\"") << map << "x" << QVariant(INT_MIN);
    QTest::newRow("x int min") << item("x=\"-2147483648\"") << map << "x" << QVariant(INT_MIN);
    QTest::newRow("usecov y") << item("usecov=\"y\"") << map << "usecov" << QVariant(1);
    // Only the single lower-case letter y sets the flag. The rows with Y, 1 and yes rule out a
    // comparison that ignores case, a reading as a number and a test of the first letter alone.
    QTest::newRow("usecov Y") << item("usecov=\"Y\"") << map << "usecov" << QVariant(0);
    QTest::newRow("usecov 1") << item("usecov=\"1\"") << map << "usecov" << QVariant(0);
    QTest::newRow("usecov yes") << item("usecov=\"yes\"") << map << "usecov" << QVariant(0);
    QTest::newRow("usecov missing") << item("idx=\"1\"") << map << "usecov" << QVariant(0);
    QTest::newRow("index 12x") << QByteArray("        <moveTab index=\"12x\" name=\"B\"/>\n") << map << "index"
                               << QVariant(12);
    QTest::newRow("ratio") << QByteArray() << QByteArray("name=\"A\" ratio=\" -3\"") << "ratio" << QVariant(-3);

    // 70 bytes are longer than a name or an id may be. Such texts are shortened to 63 bytes and
    // the file is still accepted; a file path is shortened to 255.
    const QByteArray seventy(70, 'n');
    QTest::newRow("name 70 bytes") << QByteArray() << "name=\"" + seventy + "\"" << "name"
                                   << QVariant(QString(63, QLatin1Char('n')));
    // "é" is two bytes: the one at bytes 62 and 63 does not fit and goes whole.
    QTest::newRow("name cut before a character") << QByteArray() << "name=\"" + QByteArray(62, 'n') + "\xc3\xa9zz\""
                                                 << "name" << QVariant(QString(62, QLatin1Char('n')));
    // 61 letters and the two bytes of the last character make exactly 63, so that character stays
    // and only zz goes. The escape ends before the z because z is no hex digit; a letter from a to
    // f there would become part of it.
    QTest::newRow("name of 63 with a character") << QByteArray() << "name=\"" + QByteArray(61, 'n') + "\xc3\xa9zz\""
                                                 << "name" << QVariant(QString(61, QLatin1Char('n')) + QChar(0xe9));
    QTest::newRow("file 300 bytes") << QByteArray() << "file=\"" + QByteArray(300, 'f') + "\"" << "file"
                                    << QVariant(QString(255, QLatin1Char('f')));
    QTest::newRow("item uuid 70") << item("uuid=\"" + seventy + "\"") << map << "itemUuid"
                                  << QVariant(QString(63, QLatin1Char('n')));
    QTest::newRow("entity in a name") << QByteArray() << QByteArray("name=\"A&amp;B &lt;1&gt;\"") << "name"
                                      << QVariant(QStringLiteral("A&B <1>"));
}

void TestMapFile::numbersFlagsAndTexts()
{
    QFETCH(QByteArray, children);
    QFETCH(QByteArray, mapAttributes);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    KYMapList maps;
    QVERIFY(readExact(oneMap(children, mapAttributes), &maps));
    QCOMPARE(maps.size(), size_t(1));
    const mapInfo &map = *maps[0];
    // The member is put into the variant as an int or a QString, the same types the rows use. The
    // flag is therefore converted to int explicitly.
    QVariant actual;
    if (field == QLatin1String("name"))
        actual = siteText(map.name);
    else if (field == QLatin1String("file"))
        actual = siteText(map.file);
    else if (field == QLatin1String("ratio"))
        actual = map.ratio;
    else if (field == QLatin1String("index"))
        actual = map.moveTabs.at(0)->index;
    else {
        // Any field name not handled before ends up here, and one unknown here too is compared
        // with the item's uuid. A new field needs its own branch.
        const mapItemInfo &item = *map.items.at(0);
        if (field == QLatin1String("idx"))
            actual = item.idx;
        else if (field == QLatin1String("x"))
            actual = item.x;
        else if (field == QLatin1String("y"))
            actual = item.y;
        else if (field == QLatin1String("usecov"))
            actual = int(item.usecov);
        else
            actual = siteText(item.uuid);
    }
    QCOMPARE(actual, expected);
}

void TestMapFile::refused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    QTest::newRow("not XML") << QByteArray("maps: ground floor, roof\n");
    // Element names are compared with their case, as XML demands, so GlobalMap is a different
    // root.
    QTest::newRow("root in other case") << QByteArray("<?xml version=\"1.0\"?><GlobalMap><map name=\"A\"/></GlobalMap>");
    QTest::newRow("other root") << QByteArray("<siteinfo><map name=\"A\"/></siteinfo>");
    // The local name of this root is globalmap, but it belongs to a namespace. A check of the
    // local name alone would let it pass.
    QTest::newRow("prefixed root") << QByteArray("<x:globalmap xmlns:x=\"urn:x\"><map name=\"A\"/></x:globalmap>");
    // Broken only after a complete map: nothing of it is taken.
    QTest::newRow("cut short") << oneMap("        <item idx=\"1\"/>\n").chopped(14);
    // The first root is complete and correct, and the error comes only with a second one behind
    // it. The reader must therefore go on to the end of the input before it hands over any map.
    QTest::newRow("bad later") << oneMap("        <item idx=\"1\"/>\n") + "<map/>";
    QTest::newRow("unclosed attribute") << QByteArray("<globalmap><map name=\"A/></globalmap>");
    QTest::newRow("undefined entity") << QByteArray("<globalmap><map name=\"&nowhere;\"/></globalmap>");
}

void TestMapFile::refused()
{
    QFETCH(QByteArray, content);
    // A list that already holds a map keeps it: a refused file adds nothing.
    KYMapList maps;
    // The empty record only has to be counted. A reader that cleared the list first, or added maps
    // as it met them, would leave a size other than 1.
    maps.push_back(std::make_unique<mapInfo>());
    QVERIFY(!readExact(content, &maps));
    QCOMPARE(maps.size(), size_t(1));
}

void TestMapFile::structureRules()
{
    // Two maps are expected from this text. A map counts only directly below the root, and an
    // item, link or moveTab only directly below a map, each in its exact spelling. All entries
    // that break this carry telling values, such as 96 to 99, outside or deep, so a failed
    // comparison shows which rule gave way.
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!-- written by hand -->\n"
                               "<globalmap>\n"
                               "  text of the root\n"
                               "  <item uuid=\"outside\" idx=\"9\"/>\n"
                               "  <link name=\"outside\"/>\n"
                               "  <moveTab name=\"outside\"/>\n"
                               "  <Map name=\"wrong case\"/>\n"
                               "  <map name=\"A\" uuid=\"a\">\n"
                               "    <moveTab name=\"t1\" index=\"1\"/>\n"
                               "    <item idx=\"1\"/>\n"
                               "    <link name=\"l1\"/>\n"
                               "    <item idx=\"2\"><item idx=\"99\"/><moveTab name=\"deep\"/></item>\n"
                               "    <moveTab name=\"t2\" index=\"2\"/>\n"
                               "    <map name=\"nested\"><item idx=\"98\"/></map>\n"
                               "    <Item idx=\"97\"/>\n"
                               "    <link name=\"l2\"/>\n"
                               "    <item idx=\"3\"/>\n"
                               "    <![CDATA[ <item idx=\"96\"/> ]]>\n"
                               "  </map>\n"
                               "  <other><map name=\"inside other\"/></other>\n"
                               "  <map name=\"B\"/>\n"
                               "</globalmap>\n";
    KYMapList maps;
    QVERIFY(readExact(content, &maps));
    QCOMPARE(maps.size(), size_t(2));
    const mapInfo &a = *maps[0];
    QCOMPARE(siteText(a.name), QStringLiteral("A"));
    // The three kinds are mixed in the file but kept in separate lists, and each list must
    // preserve the order of the document.
    QList<int> items;
    for (const auto &item : a.items)
        items << item->idx;
    QCOMPARE(items, QList<int>({1, 2, 3}));
    QStringList links, tabs;
    for (const auto &link : a.links)
        links << siteText(link->name);
    for (const auto &tab : a.moveTabs)
        tabs << siteText(tab->name);
    QCOMPARE(links, QStringList({"l1", "l2"}));
    QCOMPARE(tabs, QStringList({"t1", "t2"}));
    QCOMPARE(siteText(maps[1]->name), QStringLiteral("B"));
}

void TestMapFile::hostile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("maps");

    // A name of 8 MiB, taken as its first 63 bytes.
    QTest::newRow("huge attribute") << oneMap("        <item idx=\"" + QByteArray(8 << 20, '7') + "\"/>\n",
                                              "name=\"" + QByteArray(8 << 20, 'h') + "\"")
                                    << true << 1;
    // 200 000 levels below a map: skipped without a tree or recursion.
    const int depth = 200000;
    QByteArray deep;
    // One level takes 7 bytes, 3 to open and 4 to close, so 1.6 million reserved bytes hold the
    // whole text without growing.
    deep.reserve(depth * 8);
    for (int i = 0; i < depth; ++i)
        deep += "<d>";
    for (int i = 0; i < depth; ++i)
        deep += "</d>";
    QTest::newRow("deep nesting") << oneMap(deep) << true << 1;
    // The first 600 000 bytes are exactly the opening tags. The closing tag of the map then meets
    // an open d element, which makes the document malformed.
    QTest::newRow("deep nesting unclosed") << oneMap(deep.left(depth * 3)) << false << 0;
    // Entities that would grow to gigabytes are refused by the parser's limit.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE globalmap [\n<!ENTITY l0 \"lol\">\n";
    // Each entity repeats the one before it ten times. From the 3 bytes of l0, the ninth step
    // reaches 3 times 10 to the power of 9, about 3 GB, out of less than a kilobyte of text.
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                  QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">\n";
    laughs += "]>\n<globalmap><map name=\"&l9;\"/></globalmap>\n";
    QTest::newRow("entity expansion") << laughs << false << 0;
    // An external entity is not fetched.
    QTest::newRow("external entity")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE globalmap [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                      "<globalmap><map name=\"&x;\"/></globalmap>")
        << false << 0;
    // Maps without any attribute still count: a name and a uuid are not required, and no limit on
    // the number of maps applies at 20 000.
    QTest::newRow("many maps") << QByteArray("<globalmap>" + QByteArray("<map/>").repeated(20000) + "</globalmap>")
                               << true << 20000;
    QTest::newRow("NUL byte") << QByteArray("<globalmap><map name=\"a\0b\"/></globalmap>", 36) << false << 0;
}

void TestMapFile::hostile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);
    QFETCH(int, maps);
    QElapsedTimer clock;
    clock.start();
    KYMapList list;
    QCOMPARE(readExact(content, &list), accepted);
    QCOMPARE(int(list.size()), maps);
    if (!list.empty())
        QVERIFY(siteTextBytes(list[0]->name).size() <= KY_MAP_TEXT_CAPACITY - 1);
    // The bound of 60 seconds is loose on purpose of slow machines and builds with checks; it is
    // meant to fail only when the work grows much faster than the input.
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
}

void TestMapFile::managerLoadReplacesMaps()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orvamap.xml"));
    QVERIFY(testfiles::writeAll(path, mapFileXml({MapSpec{QStringLiteral("A"), kMapA, {}, 0, {}, {}, {}},
                                         MapSpec{QStringLiteral("B"), kMapB, {}, 0, {}, {}, {}}})));
    KYMapManager manager(false);
    // The second path is left empty: loading the maps does not depend on it.
    manager.setFilePaths(path, QString());
    QVERIFY(manager.loadMapFile());
    QCOMPARE(manager.mapCount(), 2);
    QVERIFY(manager.loadMapFile());
    QCOMPARE(manager.mapCount(), 2); // replaced, not appended
    // A missing or broken file leaves no maps and a false result.
    QVERIFY(testfiles::writeAll(path, "<globalmap><map>"));
    // The two maps of the earlier load are gone after the failure. This differs from
    // KYMapFile::read, which leaves the caller's list untouched when it refuses a file.
    QVERIFY(!manager.loadMapFile());
    QCOMPARE(manager.mapCount(), 0);
    manager.setFilePaths(dir.filePath(QStringLiteral("gone.xml")), QString());
    QVERIFY(!manager.loadMapFile());
    QCOMPARE(manager.mapCount(), 0);
}

// The macro supplies main. The moc output is included below because the class with Q_OBJECT is
// declared in a source file and not in a header.
QTEST_MAIN(TestMapFile)
#include "tst_mapfile.moc"
