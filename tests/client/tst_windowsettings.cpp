// Window settings: the group "Main Window" of the store named after the
// product, the operating-system user and the logged-in account.
#include "accountfixture.h"
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"
#include "common/tiles/zarimcanvas.h"

#include <QSet>
#include <QToolBar>
#include <QTest>

class TestWindowSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void applicationName_data();
    void applicationName();
    void roundTrip();
    void firstStartDefaults();
    void firstStartFit_data();
    void firstStartFit();
    void division_data();
    void division();
    void keepDivision();
    void geometryWithoutState();

private:
    QSettings store() const;
    KYAccountManager *accounts = nullptr;
};

QSettings TestWindowSettings::store() const
{
    return QSettings(QStringLiteral("Dravik, Inc."),
                     QStringLiteral("Dravik Lumoran Tessiv Pro-%1-%2")
                         .arg(QString::fromUtf8(qgetenv("USERNAME")), g_accountManager->currentUserName));
}

void TestWindowSettings::initTestCase()
{
    qputenv("USERNAME", "user1");
    accounts = new KYAccountManager(QDir::homePath(), QDir::homePath());
    QCOMPARE(accounts->accountCheck(QStringLiteral("admin"), KYAccountManager::defaultAdminPassword()), 0);
    g_accountManager = accounts;
}

void TestWindowSettings::cleanupTestCase()
{
    g_accountManager = nullptr;
    delete accounts;
}

void TestWindowSettings::applicationName_data()
{
    QTest::addColumn<QByteArray>("username");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("expected");
    QTest::newRow("USERNAME") << QByteArray("user1") << QByteArray("other") << "Dravik Lumoran Tessiv Pro-user1-guard";
    QTest::newRow("USER when USERNAME unset") << QByteArray() << QByteArray("user2")
                                              << "Dravik Lumoran Tessiv Pro-user2-guard";
    QTest::newRow("UTF-8 name") << QByteArray("j\xc3\xb6rg") << QByteArray() << "Dravik Lumoran Tessiv Pro-jörg-guard";
    QTest::newRow("no placeholder expansion") << QByteArray("%1") << QByteArray() << "Dravik Lumoran Tessiv Pro-%1-guard";
    QTest::newRow("separators stay in the folder") << QByteArray("../x\\y") << QByteArray()
                                                   << "Dravik Lumoran Tessiv Pro-.._x_y-guard";
}

void TestWindowSettings::applicationName()
{
    QFETCH(QByteArray, username);
    QFETCH(QByteArray, user);
    QFETCH(QString, expected);
    const QByteArray savedUsername = qgetenv("USERNAME");
    const QByteArray savedUser = qgetenv("USER");
    username.isNull() ? qunsetenv("USERNAME") : qputenv("USERNAME", username);
    user.isNull() ? qunsetenv("USER") : qputenv("USER", user);
    QCOMPARE(settingsApplicationName(QStringLiteral("guard")), expected);
    QVERIFY(!settingsApplicationName(QStringLiteral("../../evil")).contains(QLatin1Char('/')));
    if (username.isNull() && user.isNull())
        QVERIFY(!operatingSystemUserName().isEmpty()); // the password database
    qputenv("USERNAME", savedUsername);
    qputenv("USER", savedUser);
}

void TestWindowSettings::roundTrip()
{
    store().clear();
    {
        MainWindow window;
        window.show();
        // Within the test's screen: a larger place would come back fitted.
        window.resize(780, 760);
        window.ui->dockPTZ->hide();
        window.ui->actionLiveSubWindow->setChecked(true);
        g_videoWindows[VIDEO_WINDOW_MAIN]->division = 25;
        window.writeSettings();
    }
    {
        QSettings settings = store();
        QVERIFY(QFileInfo(settings.fileName()).path().endsWith(QStringLiteral("/Dravik, Inc.")));
        QCOMPARE(QFileInfo(settings.fileName()).completeBaseName(),
                 QStringLiteral("Dravik Lumoran Tessiv Pro-user1-admin"));
        settings.beginGroup(QStringLiteral("Main Window"));
        QCOMPARE(settings.childKeys().size(), 6);
        QCOMPARE(settings.value(QStringLiteral("Division")).toInt(), 25);
        QCOMPARE(settings.value(QStringLiteral("subVisible")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("menuBar")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("statusBar")).toBool(), true);
    }
    MainWindow window;
    QSignalSpy triggered(window.ui->actionLiveSubWindow, &QAction::triggered);
    window.readSettings(false);
    QVERIFY(window.settingsRestored);
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_MAIN]->division, 25);
    QVERIFY(window.ui->actionLiveSubWindow->isChecked());
    QCOMPARE(triggered.count(), 0); // the sub window is not opened from here
    window.show();
    QVERIFY(window.ui->dockPTZ->isHidden());
    QVERIFY(!window.ui->dockRSite->isHidden());
    // Mapped with room for a frame not known yet, then given its saved size
    // once its frame is known (none here).
    QTRY_COMPARE(window.size(), QSize(780, 760));
    // The stored division is the one the main video window first lays out.
    const auto tilesShown = [] {
        const QList<ZarimCanvas *> &ring = g_videoWindows[VIDEO_WINDOW_MAIN]->ring();
        return std::count_if(ring.begin(), ring.end(), [](const ZarimCanvas *tile) { return tile->isVisible(); });
    };
    QTRY_VERIFY(window.initMainDone);
    QTRY_COMPARE(tilesShown(), 25);
}

void TestWindowSettings::firstStartDefaults()
{
    store().clear();
    MainWindow window;
    window.menuBar()->hide();
    window.readSettings(false);
    QVERIFY(!window.settingsRestored);
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_MAIN]->division, 16);
    QVERIFY(!window.ui->actionLiveSubWindow->isChecked());
    QVERIFY(!window.menuBar()->isHidden());
    QVERIFY(!window.statusBar()->isHidden());
}

void TestWindowSettings::firstStartFit_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("rows");
    QTest::newRow("1280x800") << QSize(1280, 800) << 3;
    QTest::newRow("1366x768") << QSize(1366, 768) << 3;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 1;
}

void TestWindowSettings::firstStartFit()
{
    // As the first show arranges it: every dock shown, then the Basic
    // arrangement and the fit. The tool bars keep their actions in order and
    // take as many rows as the width needs, so none hides actions.
    QFETCH(QSize, screen);
    QFETCH(int, rows);
    MainWindow window;
    const QList<QToolBar *> bars{window.ui->tbPlayback, window.ui->tbScreen, window.ui->tbMain};
    QList<QList<QAction *>> actions;
    for (QToolBar *bar : bars)
        actions.append(bar->actions());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first show fitted the window to the test's own screen; once more
    // from the form's size, for the screen of this row.
    QTRY_VERIFY(window.initMainDone);
    window.complexLayout();
    window.simpleLayout();
    // An arrangement keeps the window within its own screen: the size of a
    // window too large for this row's screen comes after it.
    window.resize(3069, 1758);
    window.fitToScreen(QRect(QPoint(0, 0), screen));
    QCOMPARE(window.geometry(), QRect(10, 30, screen.width() - 100, screen.height() - 100));
    // Laid out with the event loop's next pass: the rows the width needs,
    // no tool bar cut short.
    const auto laidOut = [&bars, rows] {
        QSet<int> tops;
        for (QToolBar *bar : bars) {
            if (bar->width() < bar->sizeHint().width())
                return false;
            tops.insert(bar->y());
        }
        return tops.size() == rows;
    };
    QTRY_VERIFY_WITH_TIMEOUT(laidOut(), 5000);

    int previousRight = -1, previousTop = -1;
    for (int i = 0; i < bars.size(); ++i) {
        QToolBar *bar = bars.at(i);
        QCOMPARE(bar->actions(), actions.at(i));
        QCOMPARE(bar->iconSize(), QSize(31, 28));
        QVERIFY(bar->geometry().right() < window.width());
        // Reading order: right of the one before, or on a lower row.
        QVERIFY(bar->y() > previousTop || (bar->y() == previousTop && bar->x() > previousRight));
        previousTop = bar->y();
        previousRight = bar->geometry().right();
    }
}

void TestWindowSettings::division_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("one tile") << QVariant(1) << 1;
    QTest::newRow("8x8") << QVariant(64) << 64;
    QTest::newRow("1+12") << QVariant(13) << 13;
    QTest::newRow("not a division") << QVariant(12) << 16;
    QTest::newRow("zero") << QVariant(0) << 16;
    QTest::newRow("negative") << QVariant(-4) << 16;
    QTest::newRow("too many") << QVariant(100000) << 16;
    QTest::newRow("text") << QVariant(QStringLiteral("lots")) << 16;
}

void TestWindowSettings::division()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    store().clear();
    {
        QSettings settings = store();
        settings.setValue(QStringLiteral("Main Window/Division"), stored);
    }
    MainWindow window;
    g_videoWindows[VIDEO_WINDOW_MAIN]->division = 9;
    window.readSettings(false);
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_MAIN]->division, expected);
}

void TestWindowSettings::keepDivision()
{
    store().clear();
    {
        QSettings settings = store();
        settings.setValue(QStringLiteral("Main Window/Division"), 4);
    }
    MainWindow window;
    g_videoWindows[VIDEO_WINDOW_MAIN]->division = 1; // chosen during full screen
    window.restoreLayout();
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_MAIN]->division, 1);
}

void TestWindowSettings::geometryWithoutState()
{
    store().clear();
    {
        MainWindow window;
        window.writeSettings();
    }
    store().remove(QStringLiteral("Main Window/state"));
    MainWindow window;
    window.readSettings(false);
    QVERIFY(!window.settingsRestored);
}

QTEST_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
