// The configuration menu end to end, under the test's own X server: the
// main window built and logged in as the program does it, Options opened from
// the menu with the mouse, changed and confirmed (written, applied, report
// flags saved, the stream level untouched), then an export and its import
// with the export's password, ending in a restart that cannot be made (the
// program is missing): the client ends without writing over the imported
// files. tst_importrestart restarts for real, in a process of its own.
#include "accountfixture.h"
#include "configurationdialogs.h"

#include "client/clientglobals.h"
#include "client/forms/kysoftwareoptionsform.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/options/kyexportconf.h"
#include "client/options/kyimportconf.h"
#include "client/options/kyimportpw.h"
#include "client/options/kysoftwareoptionsdialog.h"
#include "client/videowindow.h"
#include "common/options/kyoptionsfile.h"
#include "common/options/kysoftwareoptions.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimtileoptions.h"
#include "tests/sites/testfiles.h"
#include "tests/support/modalanswer.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 20000;
const QString kFrontDoor = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
const QString kBackYard = QStringLiteral("{22222222-2222-2222-2222-222222222222}");

// Colours on a grab: a window that has been drawn shows more than one.
int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

class TestConfigurationEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void optionsFromTheMenu();
    void cancelledOptionsLeaveTheFile();
    void exportThenImportRestarts();

private:
    // Opens a Configuration menu entry with the mouse.
    QString root() const { return m_home.path() + QStringLiteral("/tessiv"); }

    QTemporaryDir m_home, m_outside;
    QByteArray m_savedHome;
    QString m_restartProgram;
    std::unique_ptr<KYAccountManager> m_accounts;
    std::unique_ptr<MainWindow> m_window;
};

void TestConfigurationEndToEnd::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (the test's XVFB option)");
    QApplication::setQuitOnLastWindowClosed(false);
    m_savedHome = qgetenv("HOME");
    qputenv("HOME", m_home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY(writeAccountFile(m_home.path(), QStringLiteral("admin"), QLatin1String(KY_DEFAULT_ADMIN_PASSWORD),
                             QStringLiteral("1")));
    QVERIFY(writeOptionsWithoutSubWindow(m_home.path(), QStringLiteral("admin")));
    QByteArray sites = testfiles::readAll(QStringLiteral(TESSIV_SOURCE_DIR "/tests/fixtures/sites/remotesite.xml"));
    sites.replace("ip=\"192.168.1.20\"", "ip=\"127.0.0.1\"").replace("ip=\"yard.example\"", "ip=\"127.0.0.1\"");
    sites.replace("port=\"8016\"", "port=\"1\"").replace("port=\"70016\"", "port=\"1\"");
    QVERIFY(testfiles::writeAllMakingFolder(root() + "/admin/remotesite.xml", sites));

    // Missing: a restart would replace this test's process.
    m_restartProgram = m_outside.filePath("program/TessivPro");

    // As the program starts: the account manager, the main window, the
    // stored login, the window settings, the sub window, the first show.
    m_accounts = std::make_unique<KYAccountManager>();
    m_window = std::make_unique<MainWindow>();
    g_accountManager = m_accounts.get();
    g_mainWindow = m_window.get();
    QCOMPARE(m_accounts->accountCheck(m_accounts->lastUserName, m_accounts->getLastPassword()),
             int(KY_LOGIN_ACCEPTED));
    m_window->readSettings(false);
    m_window->initLiveSubWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->initMainDone, kWaitMs);
    m_window->restartProgram = m_restartProgram;
}

void TestConfigurationEndToEnd::cleanupTestCase()
{
    clearApplicationExit();
    g_mainWindow = nullptr;
    m_window.reset();
    g_accountManager = nullptr;
    m_accounts.reset();
    qputenv("HOME", m_savedHome);
}

void TestConfigurationEndToEnd::optionsFromTheMenu()
{
    // The level is the menu's choice; a stale level in the file must not win.
    m_window->globalResLow();
    QCOMPARE(g_tileOptions.streamLevel.load(), int(GLOBAL_RES_LOW));
    const QString optionsPath = root() + "/admin/options.xml";
    KYOptionsForm stale;
    int aspect = 1;
    QCOMPARE(KYOptionsFile::read(optionsPath, stale, aspect), KYOptionsFile::Status::Ok);
    stale.checkResolution(KYOptionsForm::ResAuto);
    QCOMPARE(KYOptionsFile::write(optionsPath, stale, aspect), KYOptionsFile::Status::Ok);

    KYSoftwareOptionsDialog *dialog = m_window->softwareOptionsDialog;
    chooseFromSetupMenu(*m_window, m_window->ui->actionSoftwareOptions);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(colourCount(dialog->grab().toImage()) > 4);

    // The report list: folders with their sites, checked by the sites' flags.
    QTreeWidget *tree = dialog->siteTree();
    QTreeWidgetItem *lobby = tree->topLevelItem(0);
    QCOMPARE(lobby->text(0), QStringLiteral("Lobby"));
    QCOMPARE(lobby->childCount(), 2);
    QCOMPARE(lobby->child(0)->checkState(0), Qt::Checked);
    QCOMPARE(lobby->child(1)->checkState(0), Qt::Unchecked);
    QCOMPARE(lobby->checkState(0), Qt::Unchecked);

    dialog->ui->tabWidget->setCurrentWidget(dialog->ui->tabSequence);
    dialog->ui->boxOptionsSequenceDuration->setValue(7);
    dialog->ui->tabWidget->setCurrentWidget(dialog->ui->tabMail);
    tree->scrollToItem(lobby);
    // A click on the folder's check box marks the whole folder.
    const QRect row = tree->visualItemRect(lobby);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(row.left() + tree->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 2,
                             row.center().y()));
    QTRY_COMPARE(lobby->checkState(0), Qt::Checked);
    QCOMPARE(lobby->child(1)->checkState(0), Qt::Checked);

    QPushButton *ok = dialog->ui->buttonBox->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());

    KYOptionsForm stored;
    QCOMPARE(KYOptionsFile::read(optionsPath, stored, aspect), KYOptionsFile::Status::Ok);
    QCOMPARE(stored.sequenceDuration.value, 7);
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_MAIN]->sequenceInterval, 7);
    QCOMPARE(int(m_window->siteManager->findSite(kBackYard)->report), 1);
    QVERIFY(testfiles::readAll(root() + "/admin/remotesite.xml").contains("name=\"Back yard\""));
    QVERIFY(!testfiles::readAll(root() + "/admin/remotesite.xml").contains("report=\"0\" protocoltype=\"4294967295\""));
    // Ok left the stream level where the menu put it.
    QCOMPARE(g_tileOptions.streamLevel.load(), int(GLOBAL_RES_LOW));
    QCOMPARE(m_window->globalResolution, int(GLOBAL_RES_LOW));
}

void TestConfigurationEndToEnd::cancelledOptionsLeaveTheFile()
{
    const QString optionsPath = root() + "/admin/options.xml";
    const QByteArray before = testfiles::readAll(optionsPath);
    KYSoftwareOptionsDialog *dialog = m_window->softwareOptionsDialog;
    chooseFromSetupMenu(*m_window, m_window->ui->actionSoftwareOptions);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->ui->boxOptionsSequenceDuration->value(), 7);
    dialog->ui->boxOptionsSequenceDuration->setValue(20);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(testfiles::readAll(optionsPath), before);
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_MAIN]->sequenceInterval, 7);
}

void TestConfigurationEndToEnd::exportThenImportRestarts()
{
    const QString exported = m_outside.filePath("tessivexport");
    ModalAnswer answers;
    answers.setDialogHandler(configurationDialogAnswers(m_outside.path(), QStringLiteral("open sesame")));

    chooseFromSetupMenu(*m_window, m_window->ui->actionExportConfiguration);
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts(), QStringList{"Export is completed.\n" + exported}, kWaitMs);
    QTRY_VERIFY(!m_window->exportConf->isVisible());
    QVERIFY(QFileInfo(exported + "/config.xml").isFile());
    const QByteArray exportedSites = testfiles::readAll(exported + "/admin/remotesite.xml");
    QVERIFY(!exportedSites.isEmpty());

    // Changed after the export: the import brings the exported state back.
    QVERIFY(testfiles::writeAllMakingFolder(root() + "/admin/remotesite.xml", "<siteinfo/>"));
    QVERIFY(testfiles::writeAllMakingFolder(root() + "/admin/after-export", "gone after the import"));
    answers.clear();
    chooseFromSetupMenu(*m_window, m_window->ui->actionImportConfiguration);
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts(), QStringList{m_restartProgram + " was not found."}, kWaitMs);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(testfiles::readAll(root() + "/admin/remotesite.xml"), exportedSites);
    QVERIFY(!QFileInfo::exists(root() + "/admin/after-export"));
    QCOMPARE(m_window->importFolder, exported);
    // The ending client writes nothing over the imported files.
    QVERIFY(m_window->exiting);
    m_window->softwareOptions->setViewTextPopup(false);
    m_window->siteManager->saveXML();
    QCOMPARE(testfiles::readAll(root() + "/admin/remotesite.xml"), exportedSites);
}

QTEST_MAIN(TestConfigurationEndToEnd)
#include "tst_configurationendtoend.moc"
