// The first start of an account on small and large screens: the real program
// under an X server of the screen's size fits its window to the screen (10,
// 30, and the screen less 100 pixels each way), which it can only do when
// its minimum size fits a 1280 x 800 screen, and wraps its tool bars into as
// many rows as the width needs. The window keeps that size through every
// dock arrangement and on the Playback page, chosen from the menus with
// the keyboard as an operator would. On a screen the toolkit scales to
// 200 % the window takes the same place in the toolkit's units.
#include "accountfixture.h"
#include "programrun.h"
#include "screenpixels.h"
#include "tests/support/helperprocess.h"
#include "tests/support/xvfbserver.h"
#include "x11input.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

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

// The program started on a fresh home under an X server of the screen's
// size, its first show done.
struct FirstStart
{
    XvfbServer server;
    QTemporaryDir home;
    QProcess program;

    ~FirstStart() { stopProcess(program); }

    // Empty when the program runs, else what went wrong. `screen` is in the
    // X server's pixels, `scale` the toolkit's (QT_SCALE_FACTOR).
    QString start(const QSize &screen, qreal scale = 1)
    {
        if (!server.start(screen))
            return server.errorString();
        if (!QDir(home.path()).mkpath(QStringLiteral("tessivlog.lumoran")) ||
            !writeOptionsWithoutSubWindow(home.path(), QStringLiteral("admin")))
            return QStringLiteral("no home");
        startProgram(program, home.path(), QStringLiteral("xcb"),
                     {{QStringLiteral("DISPLAY"), server.display()},
                      {QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale)}});
        if (!program.waitForStarted() || !waitForTrace(program, home.path(), QStringLiteral("initMain done"), 200))
            return server.describe() + QStringLiteral("\n") + traceOf(home.path()) +
                   QString::fromLocal8Bit(program.readAllStandardError());
        return QString();
    }
};

} // namespace

class TestFirstStartFit : public QObject
{
    Q_OBJECT

private slots:
    void fitsTheScreen_data();
    void fitsTheScreen();
    void arrangementsFitTheScreen_data();
    void arrangementsFitTheScreen();
};

void TestFirstStartFit::fitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("toolBarRows");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1280x800") << QSize(1280, 800) << 3 << 1.0;
    QTest::newRow("1366x768") << QSize(1366, 768) << 3 << 1.0;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 1 << 1.0;
    // In the toolkit's units 1280 x 800, as the first row.
    QTest::newRow("2560x1600 at 200 %") << QSize(2560, 1600) << 3 << 2.0;
}

void TestFirstStartFit::fitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(int, toolBarRows);
    QFETCH(qreal, scale);
    FirstStart run;
    const QString failure = run.start(screen, scale);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString display = run.server.display();

    // Nothing saved yet: the window that was larger than the screen now
    // lies at (10, 30) with the screen's size less 100 in both directions,
    // in the toolkit's units.
    const QSize units = screen / scale;
    const QRect expected(QPoint(10, 30) * scale, QSize(units.width() - 100, units.height() - 100) * scale);
    QRect geometry;
    QTRY_VERIFY2_WITH_TIMEOUT((geometry = windowGeometry(display)) == expected,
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
        const QImage image = screenShot(display, shot);
        return image.size() == screen ? toolBarBand(image, expected).height() : -1;
    };
    int height = 0;
    QTRY_VERIFY2_WITH_TIMEOUT((height = band()) >= toolBarRows * 36 * scale && height <= toolBarRows * 44 * scale,
                              qPrintable(QStringLiteral("tool bar band %1 pixels").arg(height)), 20000);
}

void TestFirstStartFit::arrangementsFitTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1280x800") << QSize(1280, 800);
    QTest::newRow("1366x768") << QSize(1366, 768);
}

void TestFirstStartFit::arrangementsFitTheScreen()
{
    QFETCH(QSize, screen);
    FirstStart run;
    const QString failure = run.start(screen);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString display = run.server.display();
    const QRect fitted(10, 30, screen.width() - 100, screen.height() - 100);
    QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(display), fitted, 20000);

    // Input as an operator's, through the X server.
    X11Input input(qPrintable(display));
    QVERIFY(input.ready());
    // The first show gives the main window the keyboard; the menus are
    // reached from the menu bar with Alt and the arrow keys.
    QTRY_VERIFY_WITH_TIMEOUT(input.inputFocus() != 0, 20000);
    const auto menuPopup = [&] {
        for (const QRect &popup : input.shownPopups())
            if (popup.top() > fitted.top() && popup.top() < fitted.top() + 60)
                return true;
        return false;
    };
    // Layout menu, then the keys that choose in it, each group once the
    // program has done the one before: the menu shown, the choice's menu
    // gone. The pointer waits off the window: docks and tiles still moving
    // under it after the last choice make the program send mouse moves, and
    // a mouse move between the Alt key's press and release takes the menu
    // bar out of keyboard mode.
    const QPoint offTheWindow(screen.width() - 1, screen.height() - 1);
    const auto menuGone = [&] { return QTest::qWaitFor([&] { return !menuPopup(); }, 20000); };
    const auto openLayoutMenu = [&] {
        return input.movePointer(offTheWindow) &&
               input.keys({X11Input::AltL, X11Input::Right, X11Input::Right, X11Input::Right, X11Input::Right,
                           X11Input::Down}) &&
               QTest::qWaitFor(menuPopup, 20000);
    };
    const auto fromLayoutMenu = [&](std::initializer_list<X11Input::Key> keys) {
        return openLayoutMenu() && input.keys(keys) && menuGone();
    };
    // The program has done all that came before once it opens the menu
    // again: the window's size is then settled, and is read.
    const auto settledGeometry = [&] {
        if (!openLayoutMenu())
            return QRect();
        const QRect geometry = windowGeometry(display);
        // Escape closes the menu, the next one leaves the menu bar: only
        // once the menu is gone, or it might take both.
        if (!input.keys({X11Input::Escape}) || !menuGone() || !input.keys({X11Input::Escape}))
            return QRect();
        return geometry;
    };
    const QString sizeName = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    // Dock title pixels across the lower half of the window (a lower dock is
    // shown), on a picture of the screen kept for a look.
    const auto lowerDockTitles = [&](const char *step) {
        const QImage image = screenShot(
            display, QStringLiteral(TESSIV_BINARY_DIR "/tests/client/arrangement-%1-%2.png").arg(QLatin1String(step), sizeName));
        return image.size() == screen ? dockTitlePixels(image, QRect(fitted.left(), fitted.center().y(), fitted.width(),
                                                                     fitted.height() / 2))
                                      : -1;
    };
    // A title bar across the window's width.
    const int titleBar = fitted.width() * 10;
    // The docks move to their places animated: the picture is taken until
    // it shows them there, and the window is measured again.
    const auto lowerDocksShown = [&](const char *step) {
        return QTest::qWaitFor([&] { return lowerDockTitles(step) > titleBar; }, 20000) &&
               windowGeometry(display) == fitted;
    };

    // Each choice's effect is seen before the window is measured.
    // Layout > Form > Full: every dock, the lower ones tabbed.
    QVERIFY(fromLayoutMenu({X11Input::Right, X11Input::Down, X11Input::Return}));
    QVERIFY2(lowerDocksShown("full"), "the lower docks are not shown in the fitted window");
    QCOMPARE(settledGeometry(), fitted);

    // Layout > Form > Basic: the tree docks only, still on the screen.
    QVERIFY(fromLayoutMenu({X11Input::Right, X11Input::Return}));
    QTRY_COMPARE_WITH_TIMEOUT(lowerDockTitles("basic"), 0, 20000);
    QCOMPARE(settledGeometry(), fitted);

    // The Playback page, by its tab below the tiles, with Remote Search and
    // the playback event view from the Layout menu.
    QVERIFY(input.click(QPoint(fitted.left() + 462, fitted.bottom() - 36)));
    QVERIFY(waitForTrace(run.program, run.home.path(), QStringLiteral("Not found Unit"), 200));
    QVERIFY(fromLayoutMenu({X11Input::Down, X11Input::Down, X11Input::Down, X11Input::Down, X11Input::Down,
                            X11Input::Down, X11Input::Down, X11Input::Down, X11Input::Return}));
    QVERIFY(fromLayoutMenu({X11Input::Down, X11Input::Down, X11Input::Down, X11Input::Down, X11Input::Down,
                            X11Input::Down, X11Input::Down, X11Input::Return}));
    QVERIFY2(lowerDocksShown("playback"), "Remote Search is not shown in the fitted window");
    QCOMPARE(settledGeometry(), fitted);

    // Full on the Playback page.
    QVERIFY(fromLayoutMenu({X11Input::Right, X11Input::Down, X11Input::Return}));
    QVERIFY2(lowerDocksShown("playback-full"), "the lower docks are not shown in the fitted window");
    QCOMPARE(settledGeometry(), fitted);
}

// The program it starts watches no processor load: the tests' setting points
// its CPU watch at a file that is not there, so no warning of a busy machine
// takes the keyboard from the menus the test opens.
QTEST_MAIN(TestFirstStartFit)
#include "tst_firststartfit.moc"
