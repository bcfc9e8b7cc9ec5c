// Device maintenance end to end, under the test's own X server: the main
// window built and logged in as the program does it, an emulated NVR and an
// emulated DVR in the site list, the dialogs opened as the site tree's
// entries open them. Real clicks choose channels 1 and 3 of the NVR and
// deliver the camera image with mask 5; the DVR takes a two-part firmware
// file through the window's own upgrade dialog, reboots and logs in again;
// the set-up menu's Setup button opens the NVR's page with a token the unit
// accepts. Every dialog is checked on a grab of the screen.
#include "firmwarefiles.h"

#include "client/mainwindow/mainwindow.h"
#include "client/maintenance/kynvrchannel.h"
#include "client/maintenance/kynvrwebsession.h"
#include "client/maintenance/kywgnvrupgrade.h"
#include "client/maintenance/kywgupgradedialog.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "tests/client/emulatedprogram.h"
#include "tests/support/modalanswer.h"
#include "tests/support/urlopener.h"
#include "tests/support/modalboxes.h"
#include "tests/support/sitelistfixture.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QTest>

#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = 60000;
const QString kNvr = QStringLiteral("{e25a0000-0000-4000-8000-000000000001}");
const QString kDvr = QStringLiteral("{e25a0000-0000-4000-8000-000000000002}");

QByteArray siteXml(const QString &uuid, const char *name, int type, int protocolType, quint16 port)
{
    const QByteArray credential = QByteArray("admin").toBase64();
    QByteArray xml = "<unit uuid=\"" + uuid.toLatin1() + "\" name=\"" + name + "\" id=\"" + credential + "\" pw=\""
                     + credential + "\" model=\"EMU-" + name + "\" mac=\"00:1a:2b:3c:4d:5e\" ip=\"127.0.0.1\" port=\""
                     + QByteArray::number(port) + "\" camera=\"4\" sensor=\"4\" relay=\"2\" serial=\"0\" audio=\"1\" "
                     "text=\"0\" speakerEn=\"1\" micEn=\"1\" type=\"" + QByteArray::number(type)
                     + "\" report=\"1\" protocoltype=\"" + QByteArray::number(protocolType) + "\" ssl=\"0\">";
    for (int c = 0; c < 4; ++c)
        xml += "<device name=\"CAM" + QByteArray::number(c + 1) + "\"/>";
    return xml + "</unit>";
}

QJsonObject nvrChannels()
{
    auto unit = [](const char *code, const char *name, const char *ip) {
        return QJsonObject{{"modelcode", code}, {"modelname", name}, {"sitename", name}, {"ver", "1.0.2"},
                           {"ip", ip}, {"mac", "00:00:00:00:00:09"}};
    };
    return QJsonObject{{"ver", "2.01.003"},
                       {"channels", QJsonArray{unit("03000001", "IPC-Door", "10.0.0.11"),
                                               unit("01000010", "DVR-Hall", "10.0.0.12"),
                                               unit("03000002", "IPC-Gate", "10.0.0.13"), QJsonObject()}}};
}

QImage grabScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Share of the widget's own picture that the screen shows where the widget is.
double shownShare(QWidget *widget, const QString &shotName)
{
    const QImage own = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage screen = grabScreen();
    const QRect area(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const QImage shown = screen.copy(area);
    shown.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/maintenance/") + shotName + QStringLiteral(".png"));
    if (shown.size() != own.size())
        return 0.0;
    int same = 0, total = 0;
    for (int y = 0; y < own.height(); y += 2)
        for (int x = 0; x < own.width(); x += 2, ++total)
            same += own.pixel(x, y) == shown.pixel(x, y);
    return total ? double(same) / total : 0.0;
}

template<class T>
T *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// A real click on a table cell (its check box sits at the cell's left).
void clickCell(QTableView *view, const QModelIndex &index)
{
    const QRect rect = view->visualRect(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}


} // namespace

class TstMaintenanceEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void nvrChannelsOneAndThreeTakeTheCameraImage();
    void unitUpgradeRebootsAndReconnects();
    void setupButtonOpensTheNvrPage();

private:
    // What the operator does in each modal dialog; runs inside the dialog's
    // own event loop, which ends when the dialog closes.
    void chooseChannelsAndUpgrade(KywgNvrUpgrade *dialog, const QByteArray &image);
    void clickSetupOnTheNvrRow(KYNvrChannel *dialog, UrlOpener *opener);
    siteInfo *site(const QString &uuid) const { return m_program.site(uuid); }
    QString homeFile(const QString &name) const { return m_program.home.filePath(name); }

    EmulatedProgram m_program;
    EmulatorProcess &m_emulator = m_program.emulator;
    MainWindow *m_window = nullptr;
    QString m_outcome;
    double m_outcomeShown = 0.0;
    QByteArray m_token;
};

void TstMaintenanceEndToEnd::initTestCase()
{
    // An NVR (protocol type 0x200: single images) with units on its
    // channels, and a DVR; the units come back quickly after a reboot.
    const QString web = m_program.home.filePath(QStringLiteral("web.json"));
    QVERIFY(testfiles::writeAll(web, QJsonDocument(QJsonObject{{"units", QJsonArray{QJsonObject{{"nvr", nvrChannels()}},
                                                                            QJsonObject()}}})
                                .toJson()));
    m_program.beforeShow = [](MainWindow &window) {
        window.siteManager->setControllerTiming(shortUnitTiming(30000, 500));
    };
    const QString error = m_program.start(
        {"--units", "2", "--cameras", "4", "--web-config", web, "--reboot-seconds", "2"},
        [](const QJsonArray &units) {
            return siteList({{QStringLiteral("Maintenance"),
                              siteXml(kNvr, "Depot NVR", KY_UNIT_TYPE_NVR, 0x200, unitPort(units, 0))
                                  + siteXml(kDvr, "Hall DVR", KY_UNIT_TYPE_DVR, 0, unitPort(units, 1))}});
        },
        {{kNvr.toLatin1(), 4}, {kDvr.toLatin1(), 4}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_window = m_program.window.get();
    // The window's own upgrade dialog: a frame, no parent, made with the window.
    QVERIFY(m_window->upgradeDialog);
    QVERIFY(!m_window->upgradeDialog->parent());
    QVERIFY(!(m_window->upgradeDialog->windowFlags() & Qt::FramelessWindowHint));
}

void TstMaintenanceEndToEnd::cleanupTestCase()
{
    m_window = nullptr;
    m_program.stop();
}

void TstMaintenanceEndToEnd::chooseChannelsAndUpgrade(KywgNvrUpgrade *dialog, const QByteArray &image)
{
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("NVR Upgrade - Depot NVR"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog->model->rowCount(), 5, kWaitMs);
    auto *view = dialog->findChild<QTableView *>(QStringLiteral("infoTable"));
    auto *upgrade = dialog->findChild<QPushButton *>(QStringLiteral("pushBtnUpgrade"));
    QTRY_VERIFY(upgrade->isEnabled());

    // The operator ticks channels 1 and 3 and types the camera image's path.
    clickCell(view, dialog->model->index(1, 0));
    clickCell(view, dialog->model->index(3, 0));
    QCOMPARE(dialog->model->item(1, 0)->checkState(), Qt::Checked);
    QCOMPARE(dialog->model->item(3, 0)->checkState(), Qt::Checked);
    QCOMPARE(dialog->model->item(2, 0)->checkState(), Qt::Unchecked);
    const QString path = homeFile(QStringLiteral("camera.img"));
    QVERIFY(testfiles::writeAll(path, image));
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("lineEditIPCamBrowse"));
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, path);
    QCOMPARE(field->text(), path);
    QTRY_VERIFY2_WITH_TIMEOUT(shownShare(dialog, QStringLiteral("nvrupgrade-list")) > 0.9,
                              "the NVR upgrade dialog is not on screen", kWaitMs);

    // Upgrade: the run's dialog shows its outcome until OK, clicked once seen.
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        KYWGUpgradeDialog *progress = shownDialog<KYWGUpgradeDialog>();
        auto *ok = progress ? progress->findChild<QPushButton *>(QStringLiteral("btnOk")) : nullptr;
        if (!ok || !ok->isEnabled() || !m_outcome.isEmpty())
            return;
        m_outcome = progress->findChild<QLabel *>(QStringLiteral("labelStatus"))->text();
        // Taken until it is on the screen; what it showed is checked after the run.
        const auto shown = [&] { return (m_outcomeShown = shownShare(progress, QStringLiteral("nvrupgrade-outcome"))) > 0.9; };
        static_cast<void>(QTest::qWaitFor(shown, kWaitMs));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    watcher.start(50);
    QTest::mouseClick(upgrade, Qt::LeftButton); // returns when the run has ended
    watcher.stop();
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushBtnClose")), Qt::LeftButton);
}

void TstMaintenanceEndToEnd::nvrChannelsOneAndThreeTakeTheCameraImage()
{
    ModalAnswer boxes;
    const QByteArray image = randomBytes(150000, 25);
    // As the site tree's upgrade entry does for an NVR: its own modal dialog.
    QVERIFY(withModalDialog<KywgNvrUpgrade>([&] { m_window->runNvrUpgrade(site(kNvr)); },
                                            [&](KywgNvrUpgrade *dialog) { chooseChannelsAndUpgrade(dialog, image); }));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_outcome, QStringLiteral("Upgrade Completed, Rebooting System now."));
    QVERIFY2(m_outcomeShown > 0.9, "the upgrade dialog was not on screen");
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join('|')));

    // The NVR received the camera image for the units of channels 1 and 3.
    const QList<QJsonObject> records = upgradeRecords(m_emulator.log());
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].value("unit").toString(), QStringLiteral("unit0"));
    QCOMPARE(records[0].value("name").toString(), QStringLiteral("Firmware_SUB"));
    QCOMPARE(records[0].value("mask").toInt(), 5);
    QCOMPARE(records[0].value("sha256").toString().toLatin1(), sha256Hex(image));
}

void TstMaintenanceEndToEnd::unitUpgradeRebootsAndReconnects()
{
    ModalAnswer boxes;
    QStringList connected, disconnected;
    connect(m_window->siteManager, &KYSiteManager::connectedUnit, this,
            [&](const QString &uuid, const QByteArray &) { connected << uuid; });
    connect(m_window->siteManager, qOverload<siteInfo *, int>(&KYSiteManager::disconnectedUnit), this,
            [&](siteInfo *record, int) { disconnected << siteText(record->uuid); });
    const FirmwarePart kernel{"kernel", randomBytes(90000, 26)};
    const FirmwarePart rootfs{"rootfs", randomBytes(30000, 27)};
    const QString path = homeFile(QStringLiteral("hall.bin"));
    QVERIFY(testfiles::writeAll(path, firmwareFile({kernel, rootfs})));

    // As the site tree's upgrade entry does for other units, after the file choice.
    m_window->upgradeUnit(site(kDvr), path);
    KYWGUpgradeDialog *dialog = m_window->upgradeDialog;
    QVERIFY(dialog->isVisible());
    auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("btnOk"));
    QTRY_VERIFY_WITH_TIMEOUT(ok->isEnabled(), kWaitMs);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelStatus"))->text(),
             QStringLiteral("Upgrade Completed, Rebooting System now."));
    QTRY_VERIFY2_WITH_TIMEOUT(shownShare(dialog, QStringLiteral("unitupgrade-outcome")) > 0.9,
                              "the upgrade dialog is not on screen", kWaitMs);
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());

    const QList<QJsonObject> uploads = upgradeRecords(m_emulator.log(), QStringLiteral("upload"));
    QCOMPARE(uploads.size(), 2 + 1); // the NVR's camera image before
    QCOMPARE(uploads[1].value("unit").toString(), QStringLiteral("unit1"));
    QCOMPARE(uploads[1].value("sha256").toString().toLatin1(), sha256Hex(kernel.image));
    QCOMPARE(uploads[2].value("sha256").toString().toLatin1(), sha256Hex(rootfs.image));
    QCOMPARE(upgradeRecords(m_emulator.log(), QStringLiteral("reboot")).size(), 1);

    // The unit went down and its connection came back in the site tree.
    QTRY_VERIFY_WITH_TIMEOUT(disconnected.contains(kDvr), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(connected.contains(kDvr), kWaitMs);
    QVERIFY(!disconnected.contains(kNvr));
    QTRY_VERIFY_WITH_TIMEOUT(site(kDvr)->treeItem && site(kDvr)->treeItem->childCount() == 4, kWaitMs);
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join('|')));
}

void TstMaintenanceEndToEnd::clickSetupOnTheNvrRow(KYNvrChannel *dialog, UrlOpener *opener)
{
    QCOMPARE(dialog->parentWidget(), m_window);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTRY_COMPARE_WITH_TIMEOUT(dialog->tableModel()->rowCount(), 5, kWaitMs);
    QTRY_VERIFY(dialog->isEnabled());
    QTRY_VERIFY2_WITH_TIMEOUT(shownShare(dialog, QStringLiteral("setupmenu")) > 0.9, "the set-up menu is not on screen",
                              kWaitMs);

    // The pointer over row 0's button cell brings the live button; a click on it.
    QTableView *view = dialog->table;
    const QModelIndex cell = dialog->tableModel()->index(0, 6);
    QTest::mouseMove(view->viewport(), view->visualRect(cell).center());
    QTRY_VERIFY(view->indexWidget(cell));
    auto *live = qobject_cast<QPushButton *>(view->indexWidget(cell));
    QVERIFY(live);
    QCOMPARE(live->text(), QStringLiteral("Setup"));
    QTest::mouseClick(live, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(opener->opened.size(), 1, kWaitMs);
    m_token = dialog->webSession()->sessionToken();
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushBtnClose")), Qt::LeftButton);
}

void TstMaintenanceEndToEnd::setupButtonOpensTheNvrPage()
{
    UrlOpener opener(QStringLiteral("http"));
    // As the site tree's set-up entry does for an NVR.
    const bool shown = withModalDialog<KYNvrChannel>([&] { m_window->runNvrSetupMenu(site(kNvr)); },
                                                     [&](KYNvrChannel *dialog) { clickSetupOnTheNvrRow(dialog, &opener); });
    QVERIFY(shown);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!m_token.isEmpty());
    QCOMPARE(opener.opened.size(), 1);
    QCOMPARE(opener.opened[0].toString(), QStringLiteral("http://127.0.0.1:%1/tessiv_config.html?%2")
                                              .arg(site(kNvr)->port)
                                              .arg(QString::fromLatin1(m_token)));
    // The emulator takes the token: the page is served.
    QNetworkAccessManager web;
    std::unique_ptr<QNetworkReply> reply(web.get(QNetworkRequest(opener.opened[0])));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kWaitMs);
    QVERIFY(reply->readAll().contains("Setup of unit0"));
}

QTEST_MAIN(TstMaintenanceEndToEnd)
#include "tst_maintenanceendtoend.moc"
