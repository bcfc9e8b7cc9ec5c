// The updater end to end on an X server against a private sshd: the wizard
// as main builds it, from Next to Finish, and the new client it starts;
// Cancel while the server is silent; the real program without arguments, a
// window of its own with the program's logo.
#include "tests/client/programicon.h"
#include "tests/client/x11windows.h"
#include "tests/updater/updaterfixture.h"
#include "updater/downloadpage.h"
#include "updater/kyupdater.h"
#include "updater/updaterarguments.h"
#include "updater/updaterfolder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

const QString kProgram = QStringLiteral(TESSIV_BINARY_DIR "/client/updater");
const QString kVersion = QStringLiteral("104020");
const QString kDisplay = QStringLiteral("1.04.020");
constexpr int kUpdateMs = 120000;
constexpr int kScreenWaitMs = 30000;

// Share of a region's pixels in the banner's blue.
double bannerShare(const QImage &image, const QRect &region)
{
    int blue = 0, total = 0;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QColor c(image.pixel(x, y));
            ++total;
            if (c.hsvHue() >= 195 && c.hsvHue() <= 225 && c.hsvSaturation() > 50 && c.value() > 150)
                ++blue;
        }
    return total ? double(blue) / total : 0;
}

// Share of light pixels (a window's page) on the whole picture.
double lightShare(const QImage &image)
{
    int light = 0, total = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            ++total;
            if (QColor(image.pixel(x, y)).value() > 200)
                ++light;
        }
    return total ? double(light) / total : 0;
}

QImage grabScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace

class TestUpdaterEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void nextToFinishStartsTheNewClient();
    void cancelStopsASilentDownload();
    void failedDownloadCanBeRetried();
    void programWithoutArgumentsOffersNothing();

private:
    std::unique_ptr<KYUpdater> buildAsMain(const QStringList &line);

    QTemporaryDir m_base; // the server's release folders
    SshdPeer m_peer;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    QString m_marker;
    UrlOpener m_opener;
};

void TestUpdaterEndToEnd::initTestCase()
{
    if (!SshdPeer::available())
        QSKIP("needs root and Debian's sshd (a test user, a private sshd)");
    useUpdaterNames();
    QVERIFY2(m_peer.start({m_base.path()}), qPrintable(m_peer.errorString()));
    QSettings settings;
    settings.setValue(KY_UPDATE_SETTING_HOST, "127.0.0.1");
    settings.setValue(KY_UPDATE_SETTING_PORT, m_peer.port());
    settings.setValue(KY_UPDATE_SETTING_USER, kTestUser);
    settings.setValue(KY_UPDATE_SETTING_BASE_FOLDER, m_base.path());
    settings.remove(KY_UPDATE_SETTING_PASSWORD); // the shipped one
}

void TestUpdaterEndToEnd::cleanupTestCase()
{
    m_peer.stop();
}

void TestUpdaterEndToEnd::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_program = m_dir->filePath("install/Tessiv Pro");
    m_marker = m_dir->filePath("marker");
    QVERIFY(makeOldProgramFolder(m_program, m_dir->filePath("outside")));
    const QString release = makeReleaseFolder(m_base.path(), kDisplay);
    QVERIFY(makeArchive(release + '/' + DownloadPage::archiveName(kDisplay), "good", m_marker));
    QVERIFY(writeFile(release + "/Readme.txt", "Release notes\n"));
}

std::unique_ptr<KYUpdater> TestUpdaterEndToEnd::buildAsMain(const QStringList &line)
{
    const UpdaterArguments arguments = UpdaterArguments::fromList(line);
    auto wizard = std::make_unique<KYUpdater>(arguments.version, arguments.previousAppPath, nullptr);
    wizard->show();
    return wizard;
}

void TestUpdaterEndToEnd::nextToFinishStartsTheNewClient()
{
    auto wizard = buildAsMain({"updater", kVersion, m_program});
    QVERIFY(QTest::qWaitForWindowExposed(wizard.get()));
    QAbstractButton *next = wizard->button(QWizard::NextButton);
    QAbstractButton *back = wizard->button(QWizard::BackButton);
    QTRY_VERIFY(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(wizard->currentId(), int(KYUpdater::DownloadPageId));
    // No way back while the download runs.
    QTRY_VERIFY(!back->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(KYUpdater::CompletePageId), kUpdateMs);
    QVERIFY(!wizard->button(QWizard::CancelButton)->isVisible());
    QVERIFY(!back->isEnabled());
    QVERIFY(readFile(m_program + "/TessivPro").contains("started"));
    QCOMPARE(readFile(UpdaterFolder::readme()), QByteArray("Release notes\n"));
    QVERIFY(!QFileInfo::exists(UpdaterFolder::downloads()));

    // What the operator sees: the banner over the completion page, in its
    // right half, where the banner is blue.
    const QRect frame = wizard->geometry();
    QTRY_VERIFY2_WITH_TIMEOUT(bannerShare(grabScreen(), QRect(frame.center().x(), frame.top(), frame.width() / 2, 40)) > 0.3,
                              "no banner on the completion page", kScreenWaitMs);

    QList<QCheckBox *> boxes = wizard->currentPage()->findChildren<QCheckBox *>();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0)->text(), QStringLiteral("&Launch Tessiv Pro 1.04.020"));
    QVERIFY(boxes.at(0)->isChecked());
    QTest::mouseClick(boxes.at(1), Qt::LeftButton, Qt::NoModifier, QPoint(8, boxes.at(1)->height() / 2));
    QVERIFY(boxes.at(1)->isChecked());

    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    QCOMPARE(wizard->result(), int(QDialog::Accepted));
    QTRY_VERIFY(!wizard->isVisible());
    // The new client runs from the program folder.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_marker), QByteArray("started \n"), 20000);
    QCOMPARE(m_opener.opened, QList<QUrl>{QUrl::fromLocalFile(UpdaterFolder::readme())});
}

void TestUpdaterEndToEnd::cancelStopsASilentDownload()
{
    // The listener takes the connection but never answers.
    ::kill(m_peer.pid(), SIGSTOP);
    const std::unique_ptr<SshdPeer, void (*)(SshdPeer *)> resume(&m_peer,
                                                                 [](SshdPeer *peer) { ::kill(peer->pid(), SIGCONT); });
    auto wizard = buildAsMain({"updater", kVersion, m_program});
    QVERIFY(QTest::qWaitForWindowExposed(wizard.get()));
    QTRY_VERIFY(wizard->button(QWizard::NextButton)->isEnabled());
    QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
    auto *status = wizard->currentPage()->findChild<QLabel *>(QStringLiteral("statusLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Successful connections."), 30000);
    QVERIFY(!wizard->button(QWizard::BackButton)->isEnabled());

    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(wizard->button(QWizard::CancelButton), Qt::LeftButton);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(wizard->result(), int(QDialog::Rejected));
    QVERIFY(!wizard->isVisible());
    // Well inside the minute a silent server is given.
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
    QCOMPARE(readFile(m_program + "/TessivPro"), QByteArray("#!/bin/sh\necho old\n"));
}

void TestUpdaterEndToEnd::failedDownloadCanBeRetried()
{
    // The release is not on the server yet.
    const QString display = QStringLiteral("1.04.099");
    auto wizard = buildAsMain({"updater", "104099", m_program});
    QVERIFY(QTest::qWaitForWindowExposed(wizard.get()));
    QTRY_VERIFY(wizard->button(QWizard::NextButton)->isEnabled());
    QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
    auto *status = wizard->currentPage()->findChild<QLabel *>(QStringLiteral("statusLabel"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Failed to get file list. Please retry..."), 30000);
    QTRY_VERIFY(wizard->button(QWizard::BackButton)->isEnabled());
    QVERIFY(!wizard->button(QWizard::NextButton)->isEnabled());

    // Now it is: Back and Next again fetch and install it.
    const QString release = makeReleaseFolder(m_base.path(), display);
    QVERIFY(makeArchive(release + '/' + DownloadPage::archiveName(display), "good", m_marker));
    QTest::mouseClick(wizard->button(QWizard::BackButton), Qt::LeftButton);
    QCOMPARE(wizard->currentId(), int(KYUpdater::IntroPageId));
    QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(KYUpdater::CompletePageId), kUpdateMs);
    QVERIFY(readFile(m_program + "/TessivPro").contains("started"));
}

void TestUpdaterEndToEnd::programWithoutArgumentsOffersNothing()
{
    QTemporaryDir home;
    QProcess updater;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    updater.setProcessEnvironment(environment);
    updater.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    updater.start(kProgram, {});
    QVERIFY(updater.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] {
        output += updater.readAll();
        return output.contains("No updates available") || updater.state() == QProcess::NotRunning;
    }, 30000));
    QVERIFY2(output.contains("No updates available"), output.constData());
    // Its window is up on the empty (black) screen, waiting for the operator.
    QVERIFY(QTest::qWaitFor([] { return lightShare(grabScreen()) > 0.05; }, 20000));
    QCOMPARE(updater.state(), QProcess::Running);
    // A window of its own, which task bars list with the program's logo.
    X11Windows windows(qgetenv("DISPLAY").constData());
    xcb_window_t window = 0;
    QVERIFY(QTest::qWaitFor([&] { return (window = windows.topLevel(QStringLiteral("Updater"))) != 0; }, 20000));
    QCOMPARE(programIconMismatch(windows.icons(window)), QString());
    QVERIFY2(windows.windowOfItsOwn(window), qPrintable(windows.ownershipText(window)));
    stopProcess(updater);
}

QTEST_MAIN(TestUpdaterEndToEnd)
#include "tst_updaterendtoend.moc"
