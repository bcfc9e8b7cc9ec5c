// A unit's web set-up and firmware upgrade from the site tree, against the
// unit emulator, with the real set-up page window (web engine, under the
// test's own X server): a folder stands for its first site, the page opens
// with a token the unit accepts, security mode 4 logs in over HTTPS while the
// page stays "http://", a camera's page goes to the desktop's browser without
// a login, a refused login warns, a second command wins, an NVR gets its
// set-up menu and upgrade dialogs, and the upgrade's file choice follows the
// unit type and the file chosen last.
#include "client/forms/mainwindowform.h"
#include "client/maintenance/kynvrchannel.h"
#include "client/maintenance/kywgnvrupgrade.h"
#include "client/mainwindow/mainwindow.h"
#include "client/setup/webpage/kysiteconfig.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/unit/kycertificatepins.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/formchild.h"
#include "tests/support/messagecapture.h"
#include "tests/support/modalanswer.h"
#include "tests/support/sitelistfixture.h"
#include "tests/support/testcertificate.h"
#include "tests/support/urlopener.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWebEngineView>
#include <QTest>

#include <memory>

namespace {

const QString kReady = QStringLiteral("Unit setup ready"); // the page's script ran with the token
constexpr int kLoadWaitMs = 60000;
enum Unit { First, Second, Refusing, UnitCount };

} // namespace

class TstWebSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void folderOpensItsFirstSitesPage();
    void nothingToOpen();
    void httpsLoginPlainPage();
    void cameraPageWithoutLogin();
    void refusedLoginWarns();
    void secondCommandWins();
    void nvrGetsItsDialogs();
    void upgradeFileChoice();

private:
    QTreeWidgetItem *item(const QString &uuid) const;
    QTreeWidgetItem *folder(const QString &name) const;
    QWebEngineView *pageView() const
    {
        return m_window->siteConfigDialog ? child<QWebEngineView>(m_window->siteConfigDialog, "webView") : nullptr;
    }
    QString pageSiteName() const
    {
        return m_window->siteConfigDialog ? child<QLabel>(m_window->siteConfigDialog, "labelSiteName")->text()
                                          : QString();
    }

    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    quint16 m_ports[UnitCount] = {};
    std::unique_ptr<KYCertificatePins> m_pins;
    std::unique_ptr<MainWindow> m_window;
};

void TstWebSetup::initTestCase()
{
    captureMessages();
    QVERIFY(m_dir.isValid());
    TestCertificate certificate;
    QVERIFY(makeCertificate(m_dir.path(), QStringLiteral("unit"), &certificate));
    const QJsonObject nvr{{"ver", "2.01.003"}, {"channels", QJsonArray{}}};
    const QString error =
        startWebUnits(m_emulator, m_dir.path(),
                      {QJsonObject{{"nvr", nvr}}, QJsonObject{}, QJsonObject{{"password", "not-admin"}}},
                      {"--tls-cert", certificate.cert, "--tls-key", certificate.key});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    for (int i = 0; i < UnitCount; ++i)
        m_ports[i] = unitPort(units, i);

    const QByteArray first = siteUnitXml("{dvr1}", "Lobby DVR", KY_UNIT_TYPE_DVR, m_ports[First], 4) +
                             siteUnitXml("{dvr2}", "Yard DVR", KY_UNIT_TYPE_DVR, m_ports[Second], 4) +
                             siteUnitXml("{cam}", "Door Camera", KY_UNIT_TYPE_IPCAM, m_ports[First], 4) +
                             siteUnitXml("{nvr}", "Hall NVR", KY_UNIT_TYPE_NVR, m_ports[First], 4) +
                             siteUnitXml("{refusing}", "Refusing", KY_UNIT_TYPE_DVR, m_ports[Refusing], 4) +
                             siteUnitXml("{tls}", "Secure DVR", KY_UNIT_TYPE_DVR, m_ports[First], 4, KY_SSL_WEB_ONLY);
    const QString list = writeSiteList(m_dir.path(), {{"A", first}});
    QVERIFY(!list.isEmpty());

    m_pins = std::make_unique<KYCertificatePins>(m_dir.filePath(QStringLiteral("pins")));
    m_window = std::make_unique<MainWindow>();
    m_window->certificatePins = m_pins.get();
    m_window->siteManager->setSitePath(list);
    QVERIFY(m_window->siteManager->loadXML());
    QVERIFY(m_window->siteManager->fillTree(m_window->ui->treeRSite, KY_FILL_TREE_MAIN));
    // The first unit is connected: its camera items are in the tree.
    for (int ch = 0; ch < 4; ++ch) {
        auto *camera = new QTreeWidgetItem(item("{dvr1}"), QStringList{QStringLiteral("CAM%1").arg(ch + 1)});
        camera->setData(0, KY_ITEM_ROLE_UUID, QStringLiteral("{dvr1}"));
    }
    // A folder without sites.
    m_window->ui->treeRSite->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Empty")}));
}

void TstWebSetup::cleanupTestCase()
{
    m_window.reset();
    restoreMessages();
    m_emulator.stop();
}

QTreeWidgetItem *TstWebSetup::item(const QString &uuid) const
{
    siteInfo *site = m_window->siteManager->findSite(uuid);
    return site ? site->treeItem : nullptr;
}

QTreeWidgetItem *TstWebSetup::folder(const QString &name) const
{
    const auto found = m_window->ui->treeRSite->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void TstWebSetup::folderOpensItsFirstSitesPage()
{
    ModalAnswer answer;
    m_window->ui->treeRSite->setCurrentItem(folder(QStringLiteral("A")));
    m_window->ui->actionSiteConfig->trigger();
    // The folder's first site became the selection, and its page opens with
    // a token the unit issued: the page's own script uses it.
    QCOMPARE(m_window->ui->treeRSite->currentItem(), item("{dvr1}"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->siteConfigDialog, 20000);
    QCOMPARE(pageSiteName(), QStringLiteral("Lobby DVR"));
    QTRY_COMPARE_WITH_TIMEOUT(pageView()->title(), kReady, kLoadWaitMs);
    const QUrl page = pageView()->url();
    QCOMPARE(page.toString(QUrl::RemoveQuery), QStringLiteral("http://127.0.0.1:%1/tessiv_config.html").arg(m_ports[First]));
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(page.query()).hasMatch());
    QVERIFY(m_window->siteConfigDialog->isVisible());
    // The address with its token is traced masked.
    const QStringList trace = capturedMessages().filter(QStringLiteral("Site config:"));
    QVERIFY(!trace.filter(QStringLiteral("tessiv_config.html?<hidden:32 bytes>")).isEmpty());
    QVERIFY(!capturedMessages().join('\n').contains(page.query()));
    QVERIFY(answer.texts().isEmpty());
}

void TstWebSetup::nothingToOpen()
{
    ModalAnswer answer;
    m_window->ui->treeRSite->setCurrentItem(nullptr);
    m_window->remoteSiteSetup();
    m_window->remoteSiteUpgrade();
    m_window->ui->treeRSite->setCurrentItem(folder(QStringLiteral("Empty")));
    m_window->remoteSiteSetup();
    // The upgrade takes no folder's site: a folder is no site.
    m_window->ui->treeRSite->setCurrentItem(folder(QStringLiteral("A")));
    m_window->remoteSiteUpgrade();
    QCOMPARE(answer.texts(), QStringList({QStringLiteral("Please select a site."),
                                          QStringLiteral("Please select a site."),
                                          QStringLiteral("Not Found Site Information.\nPlease Site Setup Again."),
                                          QStringLiteral("Not Found Site Information.\nPlease Upgrade Again.")}));
}

void TstWebSetup::httpsLoginPlainPage()
{
    ModalAnswer answer;
    const qsizetype logBefore = m_emulator.log().size();
    m_window->ui->treeRSite->setCurrentItem(item("{tls}"));
    m_window->remoteSiteSetup();
    QTRY_COMPARE_WITH_TIMEOUT(pageSiteName(), QStringLiteral("Secure DVR"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(pageView()->title(), kReady, kLoadWaitMs);
    QCOMPARE(pageView()->url().scheme(), QStringLiteral("http"));
    const QString log = m_emulator.log().mid(logBefore);
    QVERIFY(log.contains(QStringLiteral("web https request GET /login.cgi?")));
    QVERIFY(log.contains(QStringLiteral("web http request GET /tessiv_config.html?")));
    QVERIFY(!m_pins->fingerprint(QStringLiteral("{tls}")).isEmpty()); // pinned on first use
}

void TstWebSetup::cameraPageWithoutLogin()
{
    ModalAnswer answer; // none expected: a box would fail the test, not hang it
    UrlOpener browser(QStringLiteral("http"));
    const qsizetype logBefore = m_emulator.log().size();
    m_window->ui->treeRSite->setCurrentItem(item("{dvr1}")->child(2));
    m_window->actionChannelSetup->trigger();
    QCOMPARE(browser.opened,
             QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:%1/ch3/index.html").arg(m_ports[First]))});
    QTest::qWait(300);
    QVERIFY(!m_emulator.log().mid(logBefore).contains(QStringLiteral("login.cgi")));
    // The unit serves that page.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(browser.opened.first())));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QVERIFY(reply->readAll().contains("Camera 3"));
    QVERIFY(answer.texts().isEmpty());
}

void TstWebSetup::refusedLoginWarns()
{
    ModalAnswer answer;
    QWidget *before = m_window->siteConfigDialog;
    m_window->ui->treeRSite->setCurrentItem(item("{refusing}"));
    m_window->remoteSiteSetup();
    QTRY_COMPARE_WITH_TIMEOUT(answer.texts(), QStringList{QStringLiteral("Login failed.")}, 20000);
    // The page window opened before stays.
    QCOMPARE(static_cast<QWidget *>(m_window->siteConfigDialog), before);
}

void TstWebSetup::secondCommandWins()
{
    ModalAnswer answer;
    const int logins = m_emulator.log().count(QStringLiteral("login user 'admin': granted"));
    m_window->ui->treeRSite->setCurrentItem(item("{dvr1}"));
    m_window->remoteSiteSetup();
    m_window->ui->treeRSite->setCurrentItem(item("{dvr2}"));
    m_window->remoteSiteSetup();
    QTRY_COMPARE_WITH_TIMEOUT(pageSiteName(), QStringLiteral("Yard DVR"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(pageView()->title(), kReady, kLoadWaitMs);
    QCOMPARE(pageView()->url().port(), int(m_ports[Second]));
    QTest::qWait(1000);
    QCOMPARE(pageSiteName(), QStringLiteral("Yard DVR"));
    QVERIFY(m_emulator.log().count(QStringLiteral("login user 'admin': granted")) <= logins + 2);
    QVERIFY(answer.texts().isEmpty());
    // The operator closes the page window: it is hidden, kept until the next login.
    m_window->siteConfigDialog->close();
    QVERIFY(!m_window->siteConfigDialog->isVisible());
}

void TstWebSetup::nvrGetsItsDialogs()
{
    ModalAnswer answer;
    QStringList shown;
    const auto close = [&](QDialog *dialog) {
        shown << QLatin1String(dialog->metaObject()->className());
        QTimer::singleShot(500, dialog, &QDialog::reject);
    };
    answer.onDialog(close);
    answer.onDialog(close);
    m_window->ui->treeRSite->setCurrentItem(item("{nvr}"));
    m_window->remoteSiteSetup();
    m_window->remoteSiteUpgrade();
    QCOMPARE(shown, QStringList({QStringLiteral("KYNvrChannel"), QStringLiteral("KywgNvrUpgrade")}));
}

void TstWebSetup::upgradeFileChoice()
{
    ModalAnswer answer;
    const QString junk = m_dir.filePath(QStringLiteral("junk.bin"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a firmware image");
    file.close();

    struct Seen
    {
        QStringList filters;
        QString directory;
    };
    QList<Seen> seen;
    const auto cancel = [&](QDialog *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(chooser);
        seen << Seen{chooser->nameFilters(), chooser->directory().absolutePath()};
        QTimer::singleShot(0, dialog, &QDialog::reject);
    };
    const auto choose = [&](QDialog *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(chooser);
        seen << Seen{chooser->nameFilters(), chooser->directory().absolutePath()};
        // Typed into the name field, as an operator would.
        auto *name = child<QLineEdit>(chooser, "fileNameEdit");
        QVERIFY(name);
        name->setText(junk);
        QTimer::singleShot(0, chooser, &QDialog::accept);
    };

    // An IP camera's firmware is an image, a DVR's a binary; the first
    // chooser starts at home, a cancel changes nothing.
    answer.onDialog(cancel);
    m_window->ui->treeRSite->setCurrentItem(item("{cam}"));
    m_window->remoteSiteUpgrade();
    answer.onDialog(choose);
    m_window->ui->treeRSite->setCurrentItem(item("{dvr1}"));
    m_window->remoteSiteUpgrade();
    QCOMPARE(m_window->lastUpgradeFile, junk);
    // The file went to the upgrade dialog, which refuses it and says why.
    QTRY_VERIFY_WITH_TIMEOUT(!answer.texts().isEmpty(), 10000);
    QVERIFY(answer.texts().last().contains(QStringLiteral("junk.bin")));
    // The next chooser starts at the file chosen last.
    answer.onDialog(cancel);
    m_window->remoteSiteUpgrade();

    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].filters, QStringList({QStringLiteral("Upgrade File (*.img)"), QStringLiteral("All Files (*.*)")}));
    QCOMPARE(seen[0].directory, QDir::homePath());
    QCOMPARE(seen[1].filters, QStringList({QStringLiteral("Upgrade File (*.bin)"), QStringLiteral("All Files (*.*)")}));
    QCOMPARE(seen[2].directory, QFileInfo(junk).absolutePath());
}

int main(int argc, char *argv[])
{
    KYSiteConfig::prepareEngine();
    QApplication app(argc, argv);
    // As the program does: the set-up page window comes from its own library.
    KYSiteConfigPage::setMaker(&KYSiteConfig::make);
    TstWebSetup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_websetup.moc"
