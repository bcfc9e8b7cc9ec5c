// Hostile event, record, relay and text-in payloads from a unit, through the
// real unit controller and site registry into the main window's views and a
// text-in window: texts longer than announced, without a NUL, empty, of
// 64 KiB, CR alone; payloads shorter than their fields; channels and disk
// counts past the record. Run under ASan, every overrun shows.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/playback/kytextlist.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/kysitetree.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimevents.h"
#include "common/unit/zarimprotocol.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/pulseaudioserver.h"
#include "tests/support/sitelistfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

#include <memory>

namespace {

const QString kUnit = QStringLiteral("{hostile}");
constexpr int kWaitMs = 20000;

QStringList column(const QTableWidget *table, int col)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << table->item(r, col)->text();
    return texts;
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray u32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

} // namespace

class TestEventsHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void textInPayloads();
    void shortAndOversizedPayloads();
    void recordAndRelayPayloads();

private:
    void push(const QJsonObject &step) { QVERIFY(m_emulator.writeLine(QJsonDocument(step).toJson(QJsonDocument::Compact))); }
    siteInfo *site() const { return m_window->siteManager->findSite(kUnit); }
    QTableWidget *events() const { return m_window->ui->tableEventView; }
    QTableWidget *system() const { return m_window->ui->tableSystemView; }

    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    std::unique_ptr<MainWindow> m_window;
};

void TestEventsHostile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    PulseAudioServer::useNoServer(m_dir.path());
    QVERIFY2(m_emulator.start({"--event-stdin", "--cameras", "4", "--unit-totals", "4,1,4,2"}),
             qPrintable(m_emulator.errorString()));
    const QString list = writeSiteList(m_dir.path(), {{"F", siteUnitXml(kUnit, "Hostile", 256, m_emulator.port(), 4)}});
    m_window = std::make_unique<MainWindow>();
    m_window->siteManager->setSitePath(list);
    QVERIFY(KYSiteTree::rebuild(m_window->ui->treeRSite, m_window->siteManager, QString()));
    m_window->siteManager->setControllerTiming(shortUnitTiming(30000, 500));
    site()->relay = 2;
    m_window->siteManager->connectUnit(site(), true);
    QTRY_VERIFY2_WITH_TIMEOUT(site()->treeItem->childCount() == 4, qPrintable(m_emulator.log()), kWaitMs);
    // The event session is open once the unit's own record status arrived.
    QTRY_VERIFY_WITH_TIMEOUT(site()->recFlags == ZARIM_RECORD_PLAYBACK_READY, kWaitMs);
}

void TestEventsHostile::cleanupTestCase()
{
    m_window.reset();
    m_emulator.stop();
}

void TestEventsHostile::textInPayloads()
{
    const QJsonObject steps[] = {
        // A length beyond the bytes sent: the text stops with the payload.
        {{"kind", "event"}, {"word", 0x40}, {"channel", 1}, {"text", "abc"}, {"text_length", 1000}},
        // No NUL, and a NUL inside.
        {{"kind", "event"}, {"word", 0x40}, {"channel", 1}, {"text", "no-nul"}},
        {{"kind", "event"}, {"word", 0x40}, {"channel", 1}, {"text", QStringLiteral("ab%1cd").arg(QChar(0))}},
        // Length 0: the row, no line.
        {{"kind", "event"}, {"word", 0x40}, {"channel", 2}, {"text", ""}},
        // CR alone.
        {{"kind", "event"}, {"word", 0x40}, {"channel", 3}, {"text", "\r"}},
        // A text-in line as long as the event session keeps.
        {{"kind", "event"}, {"word", 0x40}, {"channel", 0}, {"text", QString(32000, QLatin1Char('x'))}},
        // Text-in on a channel past the record: its row, its line, no alarm.
        {{"kind", "event"}, {"word", 0x40}, {"channel", double(0xFFFFFFFFu)}, {"text", "far"}},
    };
    for (const QJsonObject &step : steps)
        push(step);
    QTRY_COMPARE_WITH_TIMEOUT(events()->rowCount(), 7, kWaitMs);
    QCOMPARE(column(events(), 3),
             (QStringList{"Text-In 2", "Text-In 2", "Text-In 2", "Text-In 3", "Text-In 4", "Text-In 1", "Text-In 0"}));
    KYTextList *list = m_window->findTextList(kUnit);
    QVERIFY(list);
    QTRY_COMPARE_WITH_TIMEOUT(list->table()->rowCount(), 6, kWaitMs);
    QCOMPARE(column(list->table(), 3),
             (QStringList{"abc", "no-nul", "ab", "\n", QString(32000, QLatin1Char('x')), "far"}));
    QCOMPARE(column(list->table(), 2), (QStringList{"2", "2", "2", "4", "1", "0"}));
}

void TestEventsHostile::shortAndOversizedPayloads()
{
    const int eventRows = events()->rowCount();
    const int systemRows = system()->rowCount();
    // 64 KiB of text: more than the event session keeps; read past and dropped.
    push({{"kind", "event"}, {"word", 0x40}, {"channel", 1}, {"text", QString(65536, QLatin1Char('y'))}});
    // An event shorter than its head, and one whose head alone arrived.
    push({{"kind", "raw"}, {"code", double(ZARIM_RES_EVENT)}, {"hex", "00000001"}});
    push({{"kind", "raw"}, {"code", double(ZARIM_RES_EVENT)}, {"hex", hex(u32(2) + u32(ZARIM_EVENT_ALARM_ON) + u32(0x7FFFFFFF) + QByteArray(8, '\0') + u32(1700000000))}});
    // A login whose name carries a tab and no NUL, and a word of every bit
    // on a channel past the record.
    push({{"kind", "event"}, {"word", double(ZARIM_EVENT_LOGIN)}, {"channel", 0}, {"text", "ev\til"}});
    push({{"kind", "event"}, {"word", double(0xFFFFFFFFu)}, {"channel", 64}});
    // The login, then the nineteen system bits of the full word.
    QTRY_COMPARE_WITH_TIMEOUT(system()->rowCount(), systemRows + 1 + 19, kWaitMs);
    QCOMPARE(column(system(), 3).at(systemRows), QStringLiteral("Login ev\til"));
    // The 64 KiB text made no row; the alarm whose head alone arrived (its
    // announced text cut to nothing) did; then the camera bits of the full word.
    QCOMPARE(column(events(), 3).mid(eventRows),
             (QStringList{"Alarm 3 On", "Motion 65 On", "Motion 65 Off", "Alarm 65 On", "Alarm 65 Off", "Text-In 65",
                          "Video 65 Loss", "Video 65 Recovered"}));
    // Channel 64 changed nothing of the record, not even the clock.
    QCOMPARE(site()->motionOn[0] + site()->sensorOn[0] + site()->noVideo[0] + site()->panicOn[0], 0);
    QCOMPARE(site()->clockReported, uint8_t(1)); // every bit includes the clock report, taken as the unit's
    // The session lives on.
    push({{"kind", "event"}, {"word", double(ZARIM_EVENT_MOTION_ON)}, {"channel", 3}});
    QTRY_COMPARE_WITH_TIMEOUT(column(events(), 3).last(), QStringLiteral("Motion 4 On"), kWaitMs);
    QCOMPARE(site()->motionOn[3], uint8_t(1));
}

void TestEventsHostile::recordAndRelayPayloads()
{
    // A record status announcing 200 disks, and one cut after its disk states.
    push({{"kind", "record"}, {"recording", 1}, {"active", 5}, {"disks", QJsonArray{0x0821, 0x2000}}, {"disk_count", 200},
          {"flags", 2}});
    QTRY_COMPARE_WITH_TIMEOUT(int(site()->hddCount), 64, kWaitMs);
    QCOMPARE(site()->hddStatus[1], quint16(0x2000));
    QCOMPARE(site()->hddStatus[63], quint16(0));
    push({{"kind", "raw"}, {"code", double(ZARIM_RES_RECORD_STATUS)}, {"hex", "0000000301080108"}});
    QTRY_COMPARE_WITH_TIMEOUT(int(site()->hddCount), 3, kWaitMs);
    QCOMPARE(site()->recording, 0);
    QCOMPARE(site()->hddStatus[0], quint16(0x0108));
    QCOMPARE(site()->hddStatus[2], quint16(0)); // past what arrived: zero, not an earlier packet's
    QCOMPARE(site()->recFlags, 0u);
    // Relays: three bytes, then forty; the unit has two relays.
    push({{"kind", "raw"}, {"code", double(ZARIM_RES_RELAY_STATUS)}, {"hex", "0001ff"}});
    QTRY_COMPARE_WITH_TIMEOUT(int(site()->relayOn[1]), 1, kWaitMs);
    QCOMPARE(site()->relayOn[2], uint8_t(0));
    push({{"kind", "raw"}, {"code", double(ZARIM_RES_RELAY_STATUS)}, {"hex", QString(80, QLatin1Char('1'))}});
    QTRY_COMPARE_WITH_TIMEOUT(int(site()->relayOn[0]), 0x11, kWaitMs);
    QCOMPARE(site()->relayOn[2], uint8_t(0));
    QCOMPARE(site()->relayOn[3], uint8_t(0));
    // The status row still draws them.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->ui->tableSiteStatusWidget->rowCount() == 1, kWaitMs);
}

QTEST_MAIN(TestEventsHostile)
#include "tst_eventshostile.moc"
