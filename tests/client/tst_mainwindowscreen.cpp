// The real program on a fresh home under its own X server: it logs in with
// the default account and shows the main window with menus, tool bars and docks.
#include "accountfixture.h"
#include "programrun.h"
#include "screenpixels.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kTitle = QStringLiteral("Dravik Lumoran Tessiv Pro");
constexpr int kPaintWaitMs = 60000;

// Takes the program's window and the whole screen into the build folder;
// says what they do not show yet.
QString mainWindowMissing()
{
    const QString shotDir = QStringLiteral(TESSIV_BINARY_DIR "/tests/client");
    const QString windowShot = shotDir + QStringLiteral("/mainwindow-window.png");
    const QString screenShot = shotDir + QStringLiteral("/mainwindow-screen.png");
    if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), kTitle, windowShot}) != 0 ||
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), screenShot}) != 0)
        return QStringLiteral("no window to take");

    // The first show fits the window to the screen, so its bars are looked
    // for in the window's own picture.
    const QImage window = QImage(windowShot).convertToFormat(QImage::Format_RGB32);
    if (window.isNull())
        return QStringLiteral("no window picture");
    const int ww = window.width();
    // Menu bar: a white-to-light-gray band across the top.
    if (gradientPixels(window, QRect(0, 0, ww, 24), Qt::white, QColor(211, 211, 211)) <= ww * 10)
        return QStringLiteral("no menu bar");
    // Tool bars: their blue gradient right below it.
    if (gradientPixels(window, QRect(0, 20, ww, 44), QColor(0xAA, 0xD9, 0xFF), QColor(0xa8, 0xc2, 0xe2)) <= ww * 10)
        return QStringLiteral("no tool bars");
    // Docks: with no saved settings the first show arranges them the Basic
    // way, the three tree docks tabbed on the left: one title bar in front.
    const int titles = dockTitlePixels(window, window.rect());
    if (titles <= 200 * 15)
        return QStringLiteral("%1 dock title pixels").arg(titles);

    const QImage screen = QImage(screenShot).convertToFormat(QImage::Format_RGB32);
    if (screen.isNull())
        return QStringLiteral("no screen picture");
    // The black live page in the middle.
    int black = 0;
    for (int y = 100; y < screen.height(); y += 4)
        for (int x = 0; x < screen.width(); x += 4)
            black += screen.pixel(x, y) == qRgb(0, 0, 0);
    return black > 5000 ? QString() : QStringLiteral("%1 black pixels of the live page").arg(black);
}

} // namespace

class TestMainWindowScreen : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowOnScreen();
};

void TestMainWindowScreen::mainWindowOnScreen()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (the test's XVFB option)");
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")));
    QVERIFY(writeOptionsWithoutSubWindow(home.path(), QStringLiteral("admin")));

    QProcess program;
    startProgram(program, home.path(), QStringLiteral("xcb"));
    QVERIFY(program.waitForStarted());

    waitForTrace(program, home.path(), QStringLiteral("Main window shown"), 200);
    QVERIFY2(traceOf(home.path()).contains(QStringLiteral("Main window shown: \"admin\"")),
             qPrintable(traceOf(home.path()) + QString::fromLocal8Bit(program.readAllStandardError())));
    QVERIFY(!traceOf(home.path()).contains(QStringLiteral("Login dialog")));
    // The first show fits the window to the screen when it has started.
    QVERIFY(waitForTrace(program, home.path(), QStringLiteral("initMain done"), 200));
    // Taken until it has painted: the window is found by its title; the
    // screen is taken whole.
    QString missing;
    QTRY_VERIFY2_WITH_TIMEOUT((missing = mainWindowMissing()).isEmpty(), qPrintable(missing), kPaintWaitMs);
    program.kill();
    program.waitForFinished(10000);
}

QTEST_MAIN(TestMainWindowScreen)
#include "tst_mainwindowscreen.moc"
