// Layout files: the exact text written, the round trip through the main
// window, the reading rules, and bad files that change nothing.
#include "accountfixture.h"
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/shell/kylayoutfile.h"
#include "client/mainwindow/mainwindow.h"
#include "common/shell/kyuserdatafolder.h"
#include "common/sites/kyaccountmanager.h"
#include "tests/support/dialogactions.h"
#include "tests/support/modalanswer.h"

#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the text of a valid layout with every bar and dock visible and docked. The other tests
// edit this text or load it as it is, so a change to these values has to be matched in their
// search strings.
QByteArray goodFile()
{
    KYLayoutFile::Layout layout;
    for (bool &bar : layout.bars)
        bar = true;
    // Each dock gets its own numbers, so a value read into the wrong dock or field shows up. Dock
    // 2, for example, becomes x 20, y 40, w 102, h 202, and its w="102" occurs once in the whole
    // text.
    for (int i = 0; i < KYLayoutFile::kDockCount; ++i)
        layout.docks[i] = {true, false, 10 * i, 20 * i, 100 + i, 200 + i};
    return KYLayoutFile::serialize(layout);
}

// What the user sees of a window's bars and docks.
QString windowState(MainWindow &window)
{
    QString state;
    // isVisible() is false for a child of a hidden window, so the window has to be shown before
    // its state is worth comparing.
    state += QString::number(window.menuBar()->isVisible()) + QString::number(window.statusBar()->isVisible()) +
             QString::number(window.ui->tbMain->isVisible()) + QString::number(window.ui->tbPlayback->isVisible()) +
             QString::number(window.ui->tbScreen->isVisible());
    // Adds the visible and floating digits per dock: " dockMap:10" means visible and docked.
    // Positions and sizes are left out, so comparing two states says nothing about geometry.
    for (const char *name : KYLayoutFile::kDockNames) {
        auto *dock = window.findChild<QDockWidget *>(QLatin1String(name));
        state += QStringLiteral(" %1:%2%3").arg(QLatin1String(name)).arg(dock->isVisible()).arg(dock->isFloating());
    }
    return state;
}

} // namespace

class TestLayoutFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void exactText();
    void readingRules();
    void roundTrip();
    void savedNameIsListedByLoad();
    void badFiles();
    void unreadableFile();
    void saveFailure();
    void rightsKeepDocksOut();

private:
    bool writeFile(const QString &path, const QByteArray &content);
    // Owned by this class from initTestCase() to cleanupTestCase(); g_accountManager points at the
    // same object meanwhile.
    KYAccountManager *accounts = nullptr;
    QTemporaryDir dir;
};

void TestLayoutFile::initTestCase()
{
    // The tests open and destroy several main windows in one process. Closing the last one must
    // not ask the application to quit while later tests still need the event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(writeAccountFile(QDir::homePath(), QStringLiteral("admin"), QString(), QStringLiteral("0")));
    accounts = new KYAccountManager(QDir::homePath(), QDir::homePath());
    accounts->currentUser = 0;
    accounts->currentUserName = QStringLiteral("admin");
    g_accountManager = accounts;
}

void TestLayoutFile::cleanupTestCase()
{
    // Cleared before the delete so that the global never points at a destroyed manager.
    g_accountManager = nullptr;
    delete accounts;
}

bool TestLayoutFile::writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Succeeds when write() took every byte; the QFile then closes and flushes as it leaves scope.
    // Truncating matters because badFiles() writes contents of different lengths to one path.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

void TestLayoutFile::exactText()
{
    // The entries not set below are expected as zeros in the text, so this also pins the defaults
    // of a new Layout.
    KYLayoutFile::Layout layout;
    layout.bars[0] = true;
    layout.bars[3] = true;
    layout.docks[0] = {true, false, 0, 52, 250, 600};
    // Index 10 is the last dock, dockColorControl. The negative x checks that the sign is kept, as
    // a floating window can lie left of the primary screen.
    layout.docks[10] = {true, true, -1200, 35, 245, 293};
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<layout>\n"
        "    <unit menuBar=\"1\" statusBar=\"0\" tbMain=\"0\" tbPlayback=\"1\" tbScreen=\"0\"/>\n"
        "    <dockRSite visible=\"1\" floating=\"0\" x=\"0\" y=\"52\" w=\"250\" h=\"600\"/>\n"
        "    <dockFSite visible=\"0\" floating=\"0\" x=\"0\" y=\"0\" w=\"0\" h=\"0\"/>\n"
        "    <dockMap visible=\"0\" floating=\"0\" x=\"0\" y=\"0\" w=\"0\" h=\"0\"/>\n"
        "    <dockStatusView visible=\"0\" floating=\"0\" x=\"0\" y=\"0\" w=\"0\" h=\"0\"/>\n"
        "    <dockEventView visible=\"0\" floating=\"0\" x=\"0\" y=\"0\" w=\"0\" h=\"0\"/>\n"
        "    <dockSystemView visible=\"0\" floating=\"0\" x=\"0\" y=\"0\" w=\"0\" h=\"0\"/>\n"
        "    <dockPlaybackEventView visible=\"0\" floating=\"0\" x=\"0\" y=\"0\" w=\"0\" h=\"0\"/>\n"
        "    <dockPlayback visible=\"0\" floating=\"0\" x=\"0\" y=\"0\" w=\"0\" h=\"0\"/>\n"
        "    <dockAlarmOutControl visible=\"0\" floating=\"0\" x=\"0\" y=\"0\" w=\"0\" h=\"0\"/>\n"
        "    <dockPTZ visible=\"0\" floating=\"0\" x=\"0\" y=\"0\" w=\"0\" h=\"0\"/>\n"
        "    <dockColorControl visible=\"1\" floating=\"1\" x=\"-1200\" y=\"35\" w=\"245\" h=\"293\"/>\n"
        "</layout>\n";
    QCOMPARE(KYLayoutFile::serialize(layout), expected);

    // Comparing the reserialized text covers every written field at once: one that parse() dropped
    // or misplaced would change the text.
    KYLayoutFile::Layout back;
    QCOMPARE(KYLayoutFile::parse(expected, &back), KYLayoutFile::Status::Ok);
    QCOMPARE(KYLayoutFile::serialize(back), expected);
}

void TestLayoutFile::readingRules()
{
    // replace() does nothing when its pattern is absent, so the patterns must follow the
    // serialized text exactly, attribute order included.
    QByteArray content = goodFile();
    // In " 12px" the leading space is skipped and reading stops at the first character that is no
    // digit, which leaves 12.
    content.replace("<dockRSite visible=\"1\" floating=\"0\" x=\"0\"", "<dockRSite visible=\"yes\" floating=\"2\" x=\" 12px\"");
    // Drops visible and y from dock 1, which had 1 and 20, so both must fall back to zero. Any
    // nonzero floating value counts as yes, even -1.
    content.replace("<dockFSite visible=\"1\" floating=\"0\" x=\"10\" y=\"20\"", "<dockFSite floating=\"-1\" x=\"-7\"");
    content.replace("tbMain=\"1\"", "tbMain=\"0x1\"");
    content.replace("w=\"102\"", "w=\"99999999999\"");
    // Extra elements and comments are accepted after the last dock; a comment between docks makes
    // the file unknown, as badFileCases() shows.
    content.replace("</layout>", "<extra/><!-- after the docks --></layout>");
    KYLayoutFile::Layout layout;
    QCOMPARE(KYLayoutFile::parse(content, &layout), KYLayoutFile::Status::Ok);
    QCOMPARE(layout.docks[0].visible, false); // "yes" reads as 0
    QCOMPARE(layout.docks[0].floating, true); // 2 is yes
    QCOMPARE(layout.docks[0].x, 12);
    QCOMPARE(layout.docks[1].visible, false); // missing
    QCOMPARE(layout.docks[1].floating, true);
    QCOMPARE(layout.docks[1].x, -7);
    QCOMPARE(layout.docks[1].y, 0);
    QCOMPARE(layout.bars[2], false); // "0x1" reads as 0
    QCOMPARE(layout.docks[2].w, 32767); // held to what a window can have
}

void TestLayoutFile::roundTrip()
{
    const QString path = dir.filePath(QStringLiteral("round.lay"));
    MainWindow window;
    window.show();
    // Runs the event loop until the window reports that its start-up is finished, before the
    // layout is touched.
    QTRY_VERIFY(window.initMainDone);
    window.complexLayout();
    window.ui->tbPlayback->hide();
    window.ui->dockMap->hide();
    window.ui->dockColorControl->setFloating(true);
    window.ui->dockColorControl->move(300, 200);
    QTest::qWait(50);
    const QString saved = windowState(window);
    QString error;
    QVERIFY(window.saveLayoutFile(path, &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Looks into the file itself, so that a save and a load that are wrong in the same way cannot
    // pass together.
    QVERIFY(text.contains("<dockColorControl visible=\"1\" floating=\"1\""));
    QVERIFY(text.contains("tbPlayback=\"0\""));

    // Change everything, then load it back.
    window.ui->tbPlayback->show();
    window.ui->dockMap->show();
    window.ui->dockColorControl->setFloating(false);
    window.ui->dockEventView->hide();
    // Without this difference the last comparison would pass even if loading did nothing.
    QVERIFY(windowState(window) != saved);
    QVERIFY2(window.loadLayoutFile(path, &error), qPrintable(error));
    QTest::qWait(50);
    QCOMPARE(windowState(window), saved);
}

// Layout > Save with the name "my" writes "my.lay", which Layout > Load's
// dialog (filter *.lay) lists and loads.
void TestLayoutFile::savedNameIsListedByLoad()
{
    // A file of an earlier run would be asked about.
    const QString accountFolder = KYUserDataFolder::path(QDir::homePath(), QStringLiteral("admin"));
    // A leftover "my" would also break the check below that no file without the ending was
    // written.
    for (const char *name : {"/my", "/my.lay"})
        QFile::remove(accountFolder + QLatin1String(name));
    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);
    ModalAnswer answers;
    QString folder;
    // Set up before saveLayout(), which runs the dialog; the handler fills in folder while that
    // call is still in progress.
    answers.onDialog([&](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        folder = files->directory().absolutePath();
        chooseFile(files, folder + QStringLiteral("/my"));
    });
    QVERIFY(window.saveLayout());
    QCOMPARE(folder, accountFolder);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/my.lay")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/my")));

    QStringList listed;
    answers.onDialog([&](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        // "listView" is the object name inside Qt's own file dialog, so this depends on the dialog
        // not being a native one.
        auto *view = files->findChild<QListView *>(QStringLiteral("listView"));
        // The dialog's folder model fills in the background; what it listed is checked below.
        static_cast<void>(QTest::qWaitFor([&] {
            // The lambda is polled repeatedly, so each pass starts from an empty list instead of
            // piling up duplicates.
            listed.clear();
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
            return listed.contains(QStringLiteral("my.lay"));
        }));
        // Chosen even when the wait ran out, so the dialog gets its answer and the check after
        // loadLayout() can report what was listed.
        chooseFile(files, folder + QStringLiteral("/my.lay"));
    });
    QVERIFY(window.loadLayout());
    QVERIFY2(listed.contains(QStringLiteral("my.lay")), qPrintable(listed.join(QLatin1Char(','))));
}

namespace {

struct BadFile
{
    const char *name;
    QByteArray content;
    QString message;
};

// Most cases are derived from goodFile() by one change each. Text that is not complete XML must
// give the load error; well-formed XML of the wrong shape must give the unknown file message.
QList<BadFile> badFileCases()
{
    const QString loadError = QStringLiteral("Load Error\n");
    const QString unknown = QStringLiteral("Unknown Layout File\n");
    const QByteArray good = goodFile();
    // Keeps the first three docks and closes the root again, so the file is well-formed but short
    // of docks.
    QByteArray endsAfterMap = good.left(good.indexOf("    <dockStatusView")) + "</layout>\n";
    QByteArray outOfOrder = good;
    // Swaps two element names by way of a temporary one; replacing directly would leave both
    // elements with the same name.
    outOfOrder.replace("dockPTZ ", "dockTMP ").replace("dockAlarmOutControl ", "dockPTZ ").replace("dockTMP ",
                                                                                                  "dockAlarmOutControl ");
    QByteArray comment = good;
    comment.replace("    <dockMap", "    <!-- hand-made -->\n    <dockMap");
    QByteArray noUnit = good;
    // The unit element closes itself, so renaming its one tag keeps the XML well-formed. The
    // misnamed dock below works the same way.
    noUnit.replace("<unit ", "<units ");
    QByteArray misnamed = good;
    misnamed.replace("<dockEventView ", "<dockEventViews ");
    return {
        {"empty", QByteArray(), loadError},
        {"not XML", QByteArray("menuBar=1\nstatusBar=1\n"), loadError},
        {"cut short", good.left(good.size() / 2), loadError},
        {"other root", QByteArray("<?xml version=\"1.0\"?><siteinfo/>"), unknown},
        {"first child not unit", noUnit, unknown},
        {"ends after dockMap", endsAfterMap, unknown},
        {"out of order", outOfOrder, unknown},
        {"comment between docks", comment, unknown},
        {"misnamed dock", misnamed, unknown},
    };
}

} // namespace

void TestLayoutFile::badFiles()
{
    // One window takes every bad file in turn: none may change it (a main
    // window is costly to build, so the cases share it).
    MainWindow window;
    window.show();
    QTRY_VERIFY(window.initMainDone);
    window.complexLayout();
    // goodFile() has tbMain visible, so a loader that applied the unit element before finding a
    // later error would bring the bar back and be noticed.
    window.ui->tbMain->hide();
    QTest::qWait(20);
    const QString before = windowState(window);

    // Each file would hide everything: a bad one changes nothing.
    const QString path = dir.filePath(QStringLiteral("bad.lay"));
    for (const BadFile &bad : badFileCases()) {
        QVERIFY2(writeFile(path, bad.content), bad.name);
        // Declared inside the loop so that no message carries over from the case before.
        QString error;
        QVERIFY2(!window.loadLayoutFile(path, &error), bad.name);
        QVERIFY2(error == bad.message, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(bad.name), error)));
        // Gives changes that arrive through the event loop time to show before the state is
        // compared.
        QTest::qWait(20);
        QVERIFY2(windowState(window) == before, bad.name);
    }
}

void TestLayoutFile::unreadableFile()
{
    MainWindow window;
    QString error;
    QVERIFY(!window.loadLayoutFile(dir.filePath(QStringLiteral("missing.lay")), &error));
    QCOMPARE(error, QStringLiteral("Load Error\n"));
}

void TestLayoutFile::saveFailure()
{
    MainWindow window;
    QString error;
    QVERIFY(!window.saveLayoutFile(dir.filePath(QStringLiteral("no/such/folder/x.lay")), &error));
    QCOMPARE(error, QStringLiteral("Save Error\n"));

    // A directory in the way of the rename: the commit fails and says so.
    const QString blocked = dir.filePath(QStringLiteral("blocked.lay"));
    QVERIFY(QDir().mkpath(blocked));
    // Emptied so that the next comparison proves the second failure set its own message.
    error.clear();
    QVERIFY(!window.saveLayoutFile(blocked, &error));
    QCOMPARE(error, QStringLiteral("Save Error\n"));
    QVERIFY(QFileInfo(blocked).isDir());
}

void TestLayoutFile::rightsKeepDocksOut()
{
    QVERIFY(accounts->setUserName(1, QStringLiteral("guard")));
    // Sets the rights of account 1 one bit at a time: the flag passed is true for every bit except
    // KY_PERM_CONTROL.
    for (int bit = 0; bit < KY_PERM_COUNT; ++bit)
        QVERIFY(accounts->setRight(1, 1 << bit, (1 << bit) != KY_PERM_CONTROL));
    // The user is switched before the window is built, and controlAllowed is checked on that
    // window before the file is loaded.
    accounts->currentUser = 1;
    accounts->currentUserName = QStringLiteral("guard");

    const QString path = dir.filePath(QStringLiteral("all.lay"));
    QVERIFY(writeFile(path, goodFile()));
    {
        // The inner scope destroys this window before the current user goes back to admin.
        MainWindow window;
        window.show();
        QTRY_VERIFY(window.initMainDone);
        QVERIFY(!window.controlAllowed);
        QString error;
        // Loading still succeeds: docks the user has no right to are left out without an error.
        QVERIFY(window.loadLayoutFile(path, &error));
        QTest::qWait(20);
        for (QDockWidget *dock : {window.ui->dockPTZ, window.ui->dockAlarmOutControl, window.ui->dockColorControl}) {
            QVERIFY(!dock->isVisible());
            // Qt gives NoDockWidgetArea for a dock that is not in the main window's layout, so
            // this is stricter than the dock being hidden.
            QCOMPARE(window.dockWidgetArea(dock), Qt::NoDockWidgetArea);
        }
        // Shows that the file was applied to a dock outside the control right.
        QVERIFY(window.ui->dockStatusView->isVisible());
    }
    accounts->currentUser = 0;
    accounts->currentUserName = QStringLiteral("admin");
}

QTEST_MAIN(TestLayoutFile)
#include "tst_layoutfile.moc"
