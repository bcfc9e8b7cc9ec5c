// The record configuration query of a played-back unit against the unit
// emulator: every combination of the secondary (D) and MJPEG (J) recording
// with every stream level, the requests as the unit sees them, a refused
// login that changes nothing, and the restore at the end of the playback.
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/options/kyoptionsfile.h"
#include "common/options/kysoftwareoptions.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/unit/zarimprotocol.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/modalboxes.h"
#include "tests/support/sitelistfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

namespace {

// Unit i of the emulator records what row i says; the last one refuses.
struct Recording
{
    int dual;
    int jpeg;
};
const Recording kUnits[] = {{1, 1}, {0, 0}, {1, 0}, {0, 1}};
constexpr int kRefusing = 4;

QString uuidOf(int unit)
{
    return QStringLiteral("{unit%1}").arg(unit);
}

} // namespace

class TstRecordConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answer_data();
    void answer();
    void requestsAsTheUnitSeesThem();
    void refusedLoginChangesNothing();
    void replyAfterPlaybackChangesNothing();

private:
    void chooseLevel(int level);
    QStringList menuEntries() const;
    // Starts the query for the unit and waits until it has been answered.
    bool query(int unit);
    QByteArray optionsFile() const;

    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    std::unique_ptr<MainWindow> m_window;
};

void TstRecordConfig::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QJsonArray settings;
    for (const Recording &r : kUnits)
        settings.append(QJsonObject{{"dualrecord", r.dual}, {"jpegrecord", r.jpeg}});
    settings.append(QJsonObject{{"password", "not-admin"}});
    const QString error = startWebUnits(m_emulator, m_dir.path(), settings);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    QByteArray xml;
    for (int i = 0; i < units.size(); ++i)
        xml += siteUnitXml(uuidOf(i), QStringLiteral("Unit %1").arg(i), KY_UNIT_TYPE_DVR, unitPort(units, i), 4);
    const QString list = writeSiteList(m_dir.path(), {{"F", xml}});
    QVERIFY(!list.isEmpty());

    m_window = std::make_unique<MainWindow>();
    m_window->siteManager->setSitePath(list);
    QVERIFY(m_window->siteManager->loadXML());
    // The options file the operator's level lives in: the query never writes it.
    QVERIFY(KYOptionsFile::writeDefaults(m_dir.filePath(KYOptionsFile::kFileName)) == KYOptionsFile::Status::Ok);
    m_window->softwareOptions->setUserDataFolder(m_dir.path());
    m_window->softwareOptions->loadOptions();
    // Four tiles in the main live window (Auto: primary), sixteen in the
    // playback window (Auto: the playback default), and a playback running.
    g_videoWindows[VIDEO_WINDOW_MAIN]->setDivision(4, false, false);
    g_videoWindows[VIDEO_WINDOW_PLAYBACK]->setDivision(16, false, false);
    m_window->playbackRunning = true;
}

void TstRecordConfig::cleanupTestCase()
{
    m_window.reset();
    m_emulator.stop();
}

void TstRecordConfig::chooseLevel(int level)
{
    ModalBoxes boxes; // "Primary" asks first
    const std::function<void()> choose[] = {[&] { m_window->globalResAuto(); }, [&] { m_window->globalResHigh(); },
                                            [&] { m_window->globalResMid(); }, [&] { m_window->globalResLow(); }};
    choose[level]();
}

QStringList TstRecordConfig::menuEntries() const
{
    QStringList entries;
    for (QAction *action : m_window->menuResolution->actions())
        entries << action->text();
    return entries;
}

bool TstRecordConfig::query(int unit)
{
    const siteInfo *site = m_window->siteManager->findSite(uuidOf(unit));
    if (!site)
        return false;
    m_window->recordConfigLogin(*site);
    return QTest::qWaitFor(
        [&] { return m_window->recordConfigLoginId == 0 && m_window->recordConfigReadingId == 0; }, 20000);
}

QByteArray TstRecordConfig::optionsFile() const
{
    QFile file(m_dir.filePath(KYOptionsFile::kFileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TstRecordConfig::answer_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("levelAfter");
    QTest::addColumn<int>("playbackDefault");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<bool>("asksAgain"); // Auto applied again: the playback window asks anew

    const QStringList all{"Auto", "Primary", "Secondary", "MJPEG"};
    const QStringList dualOnly{"Auto", "Primary", "Secondary"};
    const QStringList jpegOnly{"Auto", "Primary", "MJPEG"};
    const QStringList primaryOnly{"Auto", "Primary"};
    enum { A = GLOBAL_RES_AUTO, H = GLOBAL_RES_HIGH, M = GLOBAL_RES_MID, L = GLOBAL_RES_LOW };
    // Unit 0 records D and J, 1 neither, 2 only D, 3 only J.
    QTest::newRow("D J, Auto") << 0 << int(A) << int(A) << 2 << all << false;
    QTest::newRow("D J, High") << 0 << int(H) << int(H) << 2 << all << false;
    QTest::newRow("D J, Mid") << 0 << int(M) << int(M) << 2 << all << false;
    QTest::newRow("D J, Low") << 0 << int(L) << int(L) << 2 << all << false;
    QTest::newRow("-, Auto") << 1 << int(A) << int(A) << 1 << primaryOnly << true;
    QTest::newRow("-, High") << 1 << int(H) << int(H) << 1 << primaryOnly << false;
    QTest::newRow("-, Mid") << 1 << int(M) << int(A) << 1 << primaryOnly << true;
    QTest::newRow("-, Low") << 1 << int(L) << int(A) << 1 << primaryOnly << true;
    QTest::newRow("D, Auto") << 2 << int(A) << int(A) << 2 << dualOnly << true;
    QTest::newRow("D, High") << 2 << int(H) << int(H) << 2 << dualOnly << false;
    QTest::newRow("D, Mid") << 2 << int(M) << int(M) << 2 << dualOnly << false;
    QTest::newRow("D, Low") << 2 << int(L) << int(A) << 2 << dualOnly << true;
    QTest::newRow("J, Auto") << 3 << int(A) << int(A) << 3 << jpegOnly << true;
    QTest::newRow("J, High") << 3 << int(H) << int(H) << 3 << jpegOnly << false;
    QTest::newRow("J, Mid") << 3 << int(M) << int(A) << 3 << jpegOnly << true;
    QTest::newRow("J, Low") << 3 << int(L) << int(L) << 3 << jpegOnly << false;
}

void TstRecordConfig::answer()
{
    QFETCH(int, unit);
    QFETCH(int, level);
    QFETCH(int, levelAfter);
    QFETCH(int, playbackDefault);
    QFETCH(QStringList, menu);
    QFETCH(bool, asksAgain);

    chooseLevel(level);
    QCOMPARE(m_window->globalResolution, level);
    const QByteArray options = optionsFile();
    QVERIFY(query(unit));

    QCOMPARE(m_window->globalResolution, levelAfter);
    QCOMPARE(g_playbackStreamDefault.load(), playbackDefault);
    QCOMPARE(menuEntries(), menu);
    QCOMPARE(m_window->btnResolution->text(), QStringList({"Auto", "Primary", "Secondary", "MJPEG"})[levelAfter]);
    for (QAction *action : m_window->menuResolution->actions())
        QCOMPARE(action->isChecked(), action->text() == m_window->btnResolution->text());
    // Live tiles follow the level; under Auto the four-tile window asks for
    // the primary stream.
    const int liveStream[] = {ZARIM_STREAM_PRIMARY, ZARIM_STREAM_PRIMARY, ZARIM_STREAM_SECONDARY, ZARIM_STREAM_JPEG};
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_MAIN]->ring().first()->streamType(), liveStream[levelAfter]);
    if (asksAgain) {
        // The playback window asked again, with the unit's recorded stream
        // for each of its sixteen tiles.
        QCOMPARE(g_videoWindows[VIDEO_WINDOW_PLAYBACK]->extraTile()->playbackRequests[0], playbackDefault);
        QCOMPARE(g_videoWindows[VIDEO_WINDOW_PLAYBACK]->extraTile()->playbackRequests[15], playbackDefault);
    }
    // The options keep the operator's level.
    QCOMPARE(optionsFile(), options);

    // The end of the playback: the level chosen before, all four entries, default 2.
    m_window->restoreRecordConfig();
    QCOMPARE(m_window->globalResolution, level);
    QCOMPARE(menuEntries(), QStringList({"Auto", "Primary", "Secondary", "MJPEG"}));
    QCOMPARE(g_playbackStreamDefault.load(), 2);
    QCOMPARE(g_videoWindows[VIDEO_WINDOW_MAIN]->ring().first()->streamType(), liveStream[level]);
    QCOMPARE(optionsFile(), options);
}

void TstRecordConfig::requestsAsTheUnitSeesThem()
{
    QVERIFY(query(0));
    // Base64 texts in the path as they are; the token first, then "get".
    const QString log = m_emulator.log();
    QVERIFY(log.contains(QStringLiteral("GET /login.cgi?username=YWRtaW4=&password=YWRtaW4= HTTP/1.1")));
    QVERIFY(log.contains(QRegularExpression(
        "web http request GET /config.cgi\\?[0-9a-f]{32}&get&record.dualrecord&record.jpegrecord HTTP/1.1")));
    m_window->restoreRecordConfig();
}

void TstRecordConfig::refusedLoginChangesNothing()
{
    // The refusal is not read as "records nothing": menu, default and level stay.
    chooseLevel(GLOBAL_RES_MID);
    QVERIFY(query(kRefusing));
    QCOMPARE(m_window->globalResolution, int(GLOBAL_RES_MID));
    QCOMPARE(g_playbackStreamDefault.load(), 2);
    QCOMPARE(menuEntries(), QStringList({"Auto", "Primary", "Secondary", "MJPEG"}));
    QVERIFY(!m_window->recordConfigSavedLevel);
    QVERIFY(m_emulator.log().contains(QStringLiteral("login user 'admin': refused")));
    m_window->restoreRecordConfig();
    QCOMPARE(m_window->globalResolution, int(GLOBAL_RES_MID));
}

void TstRecordConfig::replyAfterPlaybackChangesNothing()
{
    // The playback ends before the unit answers: the late reply is dropped.
    chooseLevel(GLOBAL_RES_LOW);
    m_window->recordConfigLogin(*m_window->siteManager->findSite(uuidOf(1)));
    m_window->restoreRecordConfig();
    QTest::qWait(1500);
    QCOMPARE(m_window->globalResolution, int(GLOBAL_RES_LOW));
    QCOMPARE(menuEntries(), QStringList({"Auto", "Primary", "Secondary", "MJPEG"}));
    QCOMPARE(g_playbackStreamDefault.load(), 2);
}

QTEST_MAIN(TstRecordConfig)
#include "tst_recordconfig.moc"
