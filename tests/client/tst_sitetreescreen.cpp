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
#include <QtTest>

namespace {

const QString kTitle = QStringLiteral("Dravik Lumoran Tessiv Pro");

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
    QTest::qWait(3000); // let it paint and connect

    const QString shot = QStringLiteral(TESSIV_BINARY_DIR "/tests/client/sitetree-window.png");
    QFile::remove(shot);
    QCOMPARE(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), kTitle, shot}), 0);
    program.kill();
    program.waitForFinished(10000);

    QImage image(shot);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() > 400 && image.height() > 300);
    // The tree's white area on the left carries dark text rows (folder and
    // the two units).
    image = image.convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int y = 60; y < image.height() / 2; ++y)
        for (int x = 0; x < qMin(250, image.width()); ++x)
            dark += qGray(image.pixel(x, y)) < 80;
    QVERIFY2(dark > 100, qPrintable(QString::number(dark)));
}

QTEST_MAIN(TestSiteTreeScreen)
#include "tst_sitetreescreen.moc"
