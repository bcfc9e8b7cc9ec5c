// The first start of an account on small and large screens: the real program
// under an X server of the screen's size fits its window to the screen (10,
// 30, and the screen less 100 pixels each way), which it can only do when
// its minimum size fits a 1280 x 800 screen, and wraps its tool bars into as
// many rows as the width needs.
#include "accountfixture.h"
#include "programrun.h"
#include "tests/support/helperprocess.h"
#include "tests/support/xvfbserver.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kTitle = QStringLiteral("Dravik Lumoran Tessiv Pro");

// The window's place and size on the X server, by its title.
QRect windowGeometry(const QString &display)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), display, QStringLiteral("-name"), kTitle});
    if (!info.waitForFinished(10000) || info.exitCode() != 0)
        return {};
    const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
    const auto field = [&text](const char *name) {
        const QRegularExpression re(QLatin1String(name) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(text).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// Whether a pixel belongs to the tool bars' blue gradient (#AAD9FF to #a8c2e2).
bool isToolBarBlue(QRgb rgb)
{
    const int r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    return r >= 0xA0 && r <= 0xB4 && g >= 0xBA && g <= 0xE0 && b >= 0xD8;
}

// Height of the tool bar band below the menu bar, along a column of the window
// just inside its left edge (where every row's handle lies).
int toolBarBandHeight(const QImage &screen, const QRect &window)
{
    const int x = window.left() + 4;
    int first = -1, last = -1;
    for (int y = window.top(); y < window.top() + window.height() / 2; ++y) {
        if (isToolBarBlue(screen.pixel(x, y))) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

class TestFirstStartFit : public QObject
{
    Q_OBJECT

private slots:
    void fitsTheScreen_data();
    void fitsTheScreen();
};

void TestFirstStartFit::fitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("toolBarRows");
    QTest::newRow("1280x800") << QSize(1280, 800) << 3;
    QTest::newRow("1366x768") << QSize(1366, 768) << 3;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 1;
}

void TestFirstStartFit::fitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(int, toolBarRows);
    XvfbServer server;
    QVERIFY2(server.start(screen), qPrintable(server.errorString()));
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")));
    QVERIFY(writeOptionsWithoutSubWindow(home.path(), QStringLiteral("admin")));

    QProcess program;
    startProgram(program, home.path(), QStringLiteral("xcb"), {{QStringLiteral("DISPLAY"), server.display()}});
    QVERIFY(program.waitForStarted());
    const bool started = waitForTrace(program, home.path(), QStringLiteral("initMain done"), 200);
    QVERIFY2(started, qPrintable(traceOf(home.path()) + QString::fromLocal8Bit(program.readAllStandardError())));

    // Nothing saved yet: the window that was larger than the screen now
    // lies at (10, 30) with the screen's size less 100 in both directions.
    const QRect expected(10, 30, screen.width() - 100, screen.height() - 100);
    QRect geometry;
    QTRY_VERIFY2_WITH_TIMEOUT((geometry = windowGeometry(server.display())) == expected,
                              qPrintable(QStringLiteral("window at %1,%2 size %3x%4")
                                             .arg(geometry.x())
                                             .arg(geometry.y())
                                             .arg(geometry.width())
                                             .arg(geometry.height())),
                              20000);

    // The tool bars take the rows the width needs (each about 39 pixels
    // high), so none hides actions behind its extension; the screen is
    // taken until it shows them.
    const QString shot = QStringLiteral(TESSIV_BINARY_DIR "/tests/client/firststart-%1x%2.png")
                             .arg(screen.width())
                             .arg(screen.height());
    const auto band = [&] {
        if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-display"), server.display(),
                                                         QStringLiteral("-window"), QStringLiteral("root"), shot})
            != 0)
            return -1;
        const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
        return image.size() == screen ? toolBarBandHeight(image, expected) : -1;
    };
    int height = 0;
    QTRY_VERIFY2_WITH_TIMEOUT((height = band()) >= toolBarRows * 36 && height <= toolBarRows * 44,
                              qPrintable(QStringLiteral("tool bar band %1 pixels").arg(height)), 20000);
    stopProcess(program);
}

QTEST_MAIN(TestFirstStartFit)
#include "tst_firststartfit.moc"
