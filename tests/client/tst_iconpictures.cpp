// The icon pictures behind the resource names. Every resource comes from one
// source: a picture of the icon theme (theme-icons.txt), a picture this
// project draws as SVG (drawn-icons.txt), the rendering library's tile status
// pictures (event/), or, for what is text by nature (the division layouts and
// the PTZ number keys), a labelled tile. Only those are labelled tiles, and
// the site tree's states are one picture each, told apart by colour or mark.
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kImageFolder = QStringLiteral(TESSIV_SOURCE_DIR "/client/img/");
const QString kResourceRoot = QStringLiteral(":/img/");
// Colours closer than this on every channel count as one colour.
constexpr int kColourTolerance = 8;
constexpr int kOpaque = 250;

// A source list: resource path -> its source (a theme icon name or an SVG
// file) and options, from lines "path | source[ | options]".
struct Source
{
    QString source;
    QString options;
};
QHash<QString, Source> sourceList(const QString &name)
{
    QHash<QString, Source> sources;
    QFile list(kImageFolder + name);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return sources;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QStringLiteral(" | "));
        sources.insert(fields.value(0), Source{fields.value(1), fields.value(2)});
    }
    return sources;
}

// The resource names draw-icons.sh makes and img.qrc lists, from icons.txt.
QStringList listedPaths()
{
    QStringList paths;
    QFile list(kImageFolder + QStringLiteral("icons.txt"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return paths;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            paths << line;
    }
    paths.sort();
    return paths;
}

QStringList resourcePaths()
{
    QStringList paths;
    QDirIterator it(kResourceRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next().mid(kResourceRoot.size());
    paths.sort();
    return paths;
}

bool isTextByNature(const QString &path)
{
    static const QRegularExpression divisions(QStringLiteral(R"(^menu_toolbar/menu_(\d+[x+]\d+|32)\.png$)"));
    static const QRegularExpression numberKeys(QStringLiteral(R"(^ptz/\d_off\.png$)"));
    return divisions.match(path).hasMatch() || numberKeys.match(path).hasMatch();
}

bool sameColour(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= kColourTolerance && qAbs(qGreen(a) - qGreen(b)) <= kColourTolerance &&
        qAbs(qBlue(a) - qBlue(b)) <= kColourTolerance && qAbs(qAlpha(a) - qAlpha(b)) <= kColourTolerance;
}

// A labelled tile: an opaque ground of one colour filling the picture (it
// reaches the middle of every edge and into every corner but for a small
// rounding) and covering at least half of it, with a text on it.
bool isLabelledTile(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    const QRgb ground = image.pixel(w / 2, 1);
    if (qAlpha(ground) < kOpaque)
        return false;
    const int dx = w / 6, dy = h / 6;
    for (const QPoint at : {QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 2, h - 2), QPoint(dx, dy),
                            QPoint(w - 1 - dx, dy), QPoint(dx, h - 1 - dy), QPoint(w - 1 - dx, h - 1 - dy)}) {
        if (!sameColour(image.pixel(at), ground))
            return false;
    }
    int groundPixels = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            groundPixels += sameColour(image.pixel(x, y), ground);
    }
    return groundPixels * 2 >= w * h;
}

// "23X21_alarm.png" is 23 x 21; names without the prefix give no size.
QSize sizeInName(const QString &path)
{
    static const QRegularExpression prefix(QStringLiteral(R"(^(\d+)X(\d+)_)"));
    const QRegularExpressionMatch match = prefix.match(path.section(QLatin1Char('/'), -1));
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

} // namespace

class TestIconPictures : public QObject
{
    Q_OBJECT

private slots:
    // The client library's resource tree, as the main window registers it.
    void initTestCase();
    void everyResourceHasOneSource();
    void pictures_data();
    void pictures();
    void themePictureSizes();
    void treeStatesAreOnePicture_data();
    void treeStatesAreOnePicture();
    void statusIconsMatchTheLibrary_data();
    void statusIconsMatchTheLibrary();

private:
    QHash<QString, Source> m_theme;
    QHash<QString, Source> m_drawn;
};

void TestIconPictures::initTestCase()
{
    Q_INIT_RESOURCE(img);
    m_theme = sourceList(QStringLiteral("theme-icons.txt"));
    m_drawn = sourceList(QStringLiteral("drawn-icons.txt"));
    QVERIFY(!m_theme.isEmpty());
    QVERIFY(!m_drawn.isEmpty());
}

void TestIconPictures::everyResourceHasOneSource()
{
    const QStringList resources = resourcePaths();
    QVERIFY(!resources.isEmpty());
    // The build embeds every listed picture and nothing else (no SVG source, no stray file).
    QCOMPARE(resources, listedPaths());
    for (const QString &path : resources) {
        const bool event = path.startsWith(QLatin1String("event/"));
        const int sources = int(m_theme.contains(path)) + int(m_drawn.contains(path)) + int(event) +
            int(isTextByNature(path));
        QVERIFY2(sources == 1, qPrintable(path + QStringLiteral(": sources ") + QString::number(sources)));
        if (m_drawn.contains(path)) {
            const QString svg = m_drawn.value(path).source;
            QVERIFY2(svg.endsWith(QLatin1String(".svg")) && QFile::exists(kImageFolder + svg), qPrintable(path));
        }
        if (event) {
            const QString xpm = QStringLiteral(TESSIV_SOURCE_DIR "/renderer/core/osdicons/") +
                path.section(QLatin1Char('/'), -1).replace(QLatin1String(".png"), QLatin1String(".xpm"));
            QVERIFY2(QFile::exists(xpm), qPrintable(path));
        }
    }
    // No list names a picture the resource tree lacks.
    for (const QHash<QString, Source> *list : {&m_theme, &m_drawn}) {
        for (auto it = list->cbegin(); it != list->cend(); ++it)
            QVERIFY2(resources.contains(it.key()), qPrintable(it.key()));
    }
}

void TestIconPictures::pictures_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &path : resourcePaths())
        QTest::newRow(qPrintable(path)) << path;
}

void TestIconPictures::pictures()
{
    QFETCH(QString, path);
    const QImage picture(kResourceRoot + path);
    QVERIFY(!picture.isNull());
    QVERIFY(picture.hasAlphaChannel());
    const QSize named = sizeInName(path);
    if (named.isValid())
        QCOMPARE(picture.size(), named);
    // Text stays text only where it is text by nature; every other icon is a picture.
    QCOMPARE(isLabelledTile(picture), isTextByNature(path));
    if (m_theme.contains(path) && !m_theme.value(path).options.contains(QLatin1String("emblem="))) {
        // The theme's pictures stand on a clear ground (an emblem may reach a corner).
        const int w = picture.width() - 1, h = picture.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
            QCOMPARE(qAlpha(picture.pixel(corner)), 0);
    }
}

void TestIconPictures::themePictureSizes()
{
    QCOMPARE(QImage(QStringLiteral(":/img/menu_toolbar/menu_Tessiv Pro Account.png")).size(), QSize(32, 32));
    QCOMPARE(QImage(QStringLiteral(":/img/etc/edit.png")).size(), QSize(20, 20));
}

void TestIconPictures::treeStatesAreOnePicture_data()
{
    QTest::addColumn<QStringList>("states");
    for (const char *unit : {"dvr", "nvr", "ipcam"}) {
        QStringList states;
        for (const char *state : {"Connected", "Viewed", "Event", "LoginFailed", "Disconnected"})
            states << QLatin1String(unit) + QLatin1String(state);
        QTest::newRow(unit) << states;
    }
    QTest::newRow("camera") << QStringList{QStringLiteral("camConnected"), QStringLiteral("camViewed"),
                                           QStringLiteral("camAlarm"), QStringLiteral("camMotion"),
                                           QStringLiteral("camDisconnected")};
}

void TestIconPictures::treeStatesAreOnePicture()
{
    QFETCH(QStringList, states);
    QList<QImage> pictures;
    for (const QString &state : states) {
        pictures << QImage(QStringLiteral(":/img/dvr_cam/%1.png").arg(state)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(pictures.last().size(), QSize(16, 16));
    }
    // Each state can be told from every other.
    for (int i = 0; i < pictures.size(); ++i) {
        for (int j = i + 1; j < pictures.size(); ++j)
            QVERIFY2(pictures[i] != pictures[j], qPrintable(states[i] + QLatin1Char('/') + states[j]));
    }
    // And each is the first one's picture: most of its shape is there, recoloured or marked.
    const QImage &first = pictures.first();
    for (int k = 1; k < pictures.size(); ++k) {
        int shape = 0, kept = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                if (qAlpha(first.pixel(x, y)) < kOpaque)
                    continue;
                ++shape;
                kept += qAlpha(pictures[k].pixel(x, y)) >= kOpaque;
            }
        }
        QVERIFY2(shape > 0 && kept * 10 >= shape * 7,
                 qPrintable(states[k] + QStringLiteral(": %1 of %2").arg(kept).arg(shape)));
    }
}

void TestIconPictures::statusIconsMatchTheLibrary_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"rec", "norec", "vloss", "motion", "alarm", "ptz", "aud", "mic", "audiox_rec"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestIconPictures::statusIconsMatchTheLibrary()
{
    QFETCH(QString, name);
    const QImage resource =
        QImage(QStringLiteral(":/img/event/%1.png").arg(name)).convertToFormat(QImage::Format_ARGB32);
    const QImage library =
        QImage(QStringLiteral(TESSIV_SOURCE_DIR "/renderer/core/osdicons/%1.xpm").arg(name))
            .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(resource.size(), QSize(16, 16));
    QCOMPARE(library.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb a = resource.pixel(x, y), b = library.pixel(x, y);
            QCOMPARE(qAlpha(a), qAlpha(b));
            if (qAlpha(a))
                QCOMPARE(a & 0xFFFFFF, b & 0xFFFFFF);
        }
    }
}

QTEST_GUILESS_MAIN(TestIconPictures)
#include "tst_iconpictures.moc"
