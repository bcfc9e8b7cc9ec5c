// The real program under its own X server on a home whose site list names
// two emulated units (4 and 16 cameras): after the start after login the
// site tree shows both, and the screenshot is kept for a look.
#include "accountfixture.h"
#include "emulatedsites.h"
#include "programrun.h"
#include "tests/support/emulatorprocess.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kTitle = QStringLiteral("Dravik Lumoran Tessiv Pro");
constexpr int kPaintWaitMs = 60000;

// Takes the program's window into the file; says what it does not show yet:
// the tree's white area on the left with dark text rows (the folder and the
// two units).
QString treeMissing(const QString &shot)
{
    QFile::remove(shot);
    if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), kTitle, shot}) != 0)
        return QStringLiteral("no window to take");
    const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
    if (image.width() <= 400 || image.height() <= 300)
        return QStringLiteral("a window of %1x%2").arg(image.width()).arg(image.height());
    int dark = 0;
    for (int y = 60; y < image.height() / 2; ++y)
        for (int x = 0; x < qMin(250, image.width()); ++x)
            dark += qGray(image.pixel(x, y)) < 80;
    return dark > 100 ? QString() : QStringLiteral("%1 dark pixels in the tree").arg(dark);
}

} // namespace

class TestSiteTreeScreen : public QObject
{
    Q_OBJECT

private slots:
    void twoUnitsInTree();
};

void TestSiteTreeScreen::twoUnitsInTree()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (the test's XVFB option)");
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({QStringLiteral("--units"), QStringLiteral("2"), QStringLiteral("--unit-cameras"),
                             QStringLiteral("4,16")}),
             qPrintable(emulator.errorString()));
    const QJsonArray units = emulator.ready().value(QStringLiteral("units")).toArray();
    QCOMPARE(units.size(), 2);
    QCOMPARE(units[1].toObject().value(QStringLiteral("cameras")).toInt(), 16);

    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")));
    QVERIFY(writeAccountFile(home.path(), QStringLiteral("admin"), QStringLiteral("quvex"), QStringLiteral("1")));
    QVERIFY(writeOptionsWithoutSubWindow(home.path(), QStringLiteral("admin")));
    QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/tessiv/admin")));
    QFile sites(home.path() + QStringLiteral("/tessiv/admin/remotesite.xml"));
    QVERIFY(sites.open(QIODevice::WriteOnly));
    sites.write(emulatedSiteList(units));
    sites.close();

    QProcess program;
    startProgram(program, home.path(), QStringLiteral("xcb"));
    QVERIFY(program.waitForStarted());

    waitForTrace(program, home.path(), QStringLiteral("initMain done"), 200);
    const QString trace = traceOf(home.path());
    QVERIFY2(trace.contains(QStringLiteral("initMain done")), qPrintable(trace));
    QVERIFY2(trace.contains(QStringLiteral("folders 1 units 2")), qPrintable(trace));
    // Taken until it has painted its tree.
    const QString shot = QStringLiteral(TESSIV_BINARY_DIR "/tests/client/sitetree-window.png");
    QString missing;
    QTRY_VERIFY2_WITH_TIMEOUT((missing = treeMissing(shot)).isEmpty(), qPrintable(missing), kPaintWaitMs);
    program.kill();
    program.waitForFinished(10000);
}

QTEST_MAIN(TestSiteTreeScreen)
#include "tst_sitetreescreen.moc"
