// The icon pictures behind the resource names: the tool bar and menu
// pictures taken from the icon theme stand on a clear ground (not the
// labelled tiles they replaced), and the tile status icons a self-painting
// tile draws are the rendering library's own pictures.
#include <QFile>
#include <QImage>
#include <QtTest>

class TestIconPictures : public QObject
{
    Q_OBJECT

private slots:
    // The client library's resource tree, as the main window registers it.
    void initTestCase() { Q_INIT_RESOURCE(img); }
    void themePictures();
    void statusIconsMatchTheLibrary_data();
    void statusIconsMatchTheLibrary();
};

void TestIconPictures::themePictures()
{
    QFile list(QStringLiteral(TESSIV_SOURCE_DIR "/client/img/theme-icons.txt"));
    QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
    int pictures = 0;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString path = line.left(line.lastIndexOf(QLatin1Char(' ')));
        const QImage picture(QStringLiteral(":/img/") + path);
        QVERIFY2(!picture.isNull(), qPrintable(path));
        QVERIFY2(picture.hasAlphaChannel(), qPrintable(path));
        const int w = picture.width() - 1, h = picture.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
            QVERIFY2(qAlpha(picture.pixel(corner)) == 0, qPrintable(path));
        ++pictures;
    }
    QVERIFY(pictures > 0);
    QCOMPARE(QImage(QStringLiteral(":/img/menu_toolbar/menu_Tessiv Pro Account.png")).size(), QSize(32, 32));
    QCOMPARE(QImage(QStringLiteral(":/img/etc/edit.png")).size(), QSize(20, 20));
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
