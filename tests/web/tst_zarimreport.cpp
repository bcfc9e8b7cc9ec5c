// The status report against the unit emulator's web interface: a report of
// several units byte for byte (full, NTP off with two disks, not connected,
// login refused, silent), the reading reply told from the status reply by its
// request, the value rules (temperatures, DDNS, parts switched off) and
// hostile replies.

#include "common/sites/siteinfo.h"
#include "common/web/webcgi.h"
#include "common/web/zarimreport.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/messagecapture.h"
#include "tests/support/sitelistfixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The values index m_ports and follow the order in which initTestCase hands its unit descriptions
// to startWebUnits. A new unit goes at the same place in both lists, before UnitCount, which sizes
// the array and is checked against the number of units started.
enum Unit { Full, NtpOff, Refused, Silent, NoFirstKey, Hostile, UnitCount };

// Polls of 50 ms, at most 60: a silent unit costs 3 s, not 30.
const KYWebPollTiming kTiming{50, 60};

// Each disk gets a name and a temperature but no "smart" or "bad" value. Since arg() replaces
// every "%1", n = 63 gives "disk.name63=D63" and "disk.temp63=63".
QString hostileStatus()
{
    // Ten thousand disks.
    QString disks;
    for (int n = 0; n < 10000; ++n)
        disks += QStringLiteral("disk.name%1=D%1\ndisk.temp%1=%1\n").arg(n);
    return disks;
}

// What the Full unit must produce from the values set in initTestCase. Escapes in the reply come
// out decoded ("TDR%2D16" as "TDR-16"), and 35 degrees becomes 35 * 9 / 5 + 32 = 95F. The port
// appears only in the network part, so partsSwitchedOff_data can cut the system part out of a text
// made with port 0.
QString expectedFull(quint16 port)
{
    return QStringLiteral("[Site Name : Full DVR]\n- Network\nIP Address : 127.0.0.1 Port : %1\nConnection : Success\n"
                          "Time Sync : Success\nDDNS Reg. : Success\n"
                          "\n- Information\nModel : TDR-16\nSite Name : Lobby \u00e9\nF/W Ver. : 3.2.1\n"
                          "H/W Ver. : 1.0\nLast Updated : 2024-05-01 10:00:00\nPower-on Time : 12 days\n"
                          "Video Type : PAL\nMAC Address : 00:1A:2B:3C:4D:01\n"
                          "\n- System\nRecord : On\nRecord Fault : No\nFan Fail : Yes\nHDD Fail : Yes\n"
                          "HDD Temperature : HDD1(95F/35C),HDD2(23F/-5C)\nHDD SMART : HDD1(Good),HDD2(Good)\n"
                          "HDD Bad : HDD1(0),HDD2(1)\n\n\n")
        .arg(port);
}

// A failed site ends with one blank line, a successful one with two. The name is inserted before
// the port, so it must not itself contain a place marker such as "%2".
QString failBlock(const QString &name, quint16 port)
{
    return QStringLiteral("[Site Name : %1]\n- Network\nIP Address : 127.0.0.1 Port : %2\nConnection : Fail\n\n")
        .arg(name)
        .arg(port);
}

} // namespace

// The emulator is started once and shared by the tests; each test adds its own site records
// pointing at one of the emulator's ports. Some tests run a whole report through addSite and
// runReport, others call the static parsing functions directly and need no unit. The captured
// trace grows over the whole run.
class TstZarimReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void reportOfFiveUnits();
    void partsSwitchedOff_data();
    void partsSwitchedOff();
    void readingWithoutFirstKeyStaysReading();
    void hostileRepliesThroughTheUnit();
    void temperatures_data();
    void temperatures();
    void ddnsLine_data();
    void ddnsLine();
    void hostileReplies_data();
    void hostileReplies();
    void stopEndsWorkerEarly();
    // Qt Test runs the slots in the order of declaration, so this one stays last: it searches the
    // trace that the tests before it have left.
    void noSecretInTrace();

private:
    // A site record: marked for the report, with a camera item when connected.
    siteInfo *addSite(const QString &name, quint16 port, bool connected, const QByteArray &password = "admin");
    // Returns the finished text, or a marker text when the report does not end in time, so that a
    // comparison fails instead of hanging.
    QString runReport(bool info, bool system, const QList<siteInfo *> &sites);

    // Declared before the emulator and so destroyed after it: the folder passed to startWebUnits
    // outlives the process object.
    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    // Indexed by Unit; zero until initTestCase has filled it.
    quint16 m_ports[UnitCount] = {};
    // Records come from siteNewRecord and must go back through siteDeleteRecord, hence the
    // function pointer as deleter. They are kept until the test object goes, and growth of the
    // vector moves only the pointers, so a siteInfo pointer from addSite stays valid.
    std::vector<std::unique_ptr<siteInfo, void (*)(siteInfo *)>> m_records;
    // Owns the top-level items that the records point to with treeItem. A camera item below one is
    // deleted by its parent.
    std::vector<std::unique_ptr<QTreeWidgetItem>> m_items;
};

void TstZarimReport::initTestCase()
{
    captureMessages();
    QVERIFY(m_dir.isValid());
    // The report values are given as the unit sends them, some percent-escaped. "Sync. OK",
    // status.ddns 2 and videotype 1 are to come out as "Success", "Success" and "PAL".
    const QJsonObject full{
        {"report", QJsonObject{{"sysinfo.ntp.enclient", "1"},
                               {"sysinfo.ntp.status", "Sync. OK"},
                               {"ddns.use", "1"},
                               {"record.lastrec", "1"},
                               {"sysinfo.model", "TDR%2D16"},
                               {"sysinfo.name", "Lobby%20%C3%A9"},
                               {"sysinfo.swver", "3.2.1"},
                               {"sysinfo.hwver", "1.0"},
                               {"sysinfo.videotype", "1"},
                               {"sysinfo.mac", "00:1A:2B:3C:4D:01"},
                               {"status.ddns", "2"},
                               {"status.lastupdate", "2024-05-01 10:00:00"},
                               {"status.poweron", "12 days"},
                               {"status.fsstate", "1"},
                               {"status.system.event", "fan bad"}}},
        {"disks", QJsonArray{QJsonObject{{"name", "HDD1"}, {"temp", "35"}, {"smart", "Good"}, {"bad", "0"}},
                             QJsonObject{{"name", "HDD2"}, {"temp", "-5"}, {"smart", "Good"}, {"bad", "1"}}}}};
    // A null value leaves the key out of the reply, and the report then has no line for it, as
    // with the model. HDD1 has no temperature on purpose: its place in the list stays empty but
    // the comma remains, giving ",HDD2(20F/-7C)".
    const QJsonObject ntpOff{
        {"report", QJsonObject{{"sysinfo.ntp.enclient", "0"},
                               {"ddns.use", "0"},
                               {"record.lastrec", "0"},
                               {"sysinfo.model", QJsonValue::Null},
                               {"sysinfo.name", QJsonValue::Null},
                               {"sysinfo.swver", "2.0"},
                               {"sysinfo.hwver", QJsonValue::Null},
                               {"sysinfo.videotype", "0"},
                               {"sysinfo.mac", "00:1A:2B:3C:4D:02"},
                               {"status.lastupdate", QJsonValue::Null},
                               {"status.poweron", QJsonValue::Null},
                               {"status.fsstate", "0"},
                               {"status.system.event", QJsonValue::Null}}},
        {"disks", QJsonArray{QJsonObject{{"name", "HDD1"}, {"smart", "Good"}, {"bad", "0"}},
                             QJsonObject{{"name", "HDD2"}, {"temp", "-7"}, {"smart", "Warn"}, {"bad", "3"}}}}};
    // addSite logs in with "admin" unless told otherwise, so this password makes the unit refuse
    // the login.
    const QJsonObject refused{{"password", "not-admin"}};
    const QJsonObject silent{{"silent", true}};
    // The reading reply then starts with "ddns.use=", not "sysinfo".
    const QJsonObject noFirstKey{
        {"report", QJsonObject{{"sysinfo.ntp.enclient", QJsonValue::Null}, {"sysinfo.ntp.status", QJsonValue::Null},
                               {"ddns.use", "1"}, {"status.ddns", "1"}}}};
    // "%2G" and a lone "%" are malformed escapes, and the NUL stands before the hwver line, which
    // must therefore never be reported. QStringLiteral takes its length from the literal, so the
    // text behind the NUL is kept.
    const QJsonObject hostile{
        {"replies", QJsonObject{{"config", QStringLiteral("sysinfo.ntp.enclient=1\nsysinfo.model=AB%2G\n"
                                                          "sysinfo.name=%\nsysinfo.swver=9\u0000\nsysinfo.hwver=2\n")},
                                {"status", hostileStatus()}}}};
    // The order of this list must be that of the enum Unit.
    const QString error =
        startWebUnits(m_emulator, m_dir.path(), {full, ntpOff, refused, silent, noFirstKey, hostile});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    // Checked before the loop, which takes entry i as the port of unit i.
    QCOMPARE(units.size(), int(UnitCount));
    for (int i = 0; i < UnitCount; ++i)
        m_ports[i] = unitPort(units, i);
}

void TstZarimReport::cleanupTestCase()
{
    restoreMessages();
    m_emulator.stop();
}

// Builds a record that a report accepts without a site list or a tree widget. The returned pointer
// belongs to m_records.
siteInfo *TstZarimReport::addSite(const QString &name, quint16 port, bool connected, const QByteArray &password)
{
    // The record is owned from the moment it is made, so nothing below has to free it.
    m_records.emplace_back(siteNewRecord(), siteDeleteRecord);
    siteInfo *site = m_records.back().get();
    siteSetText(site->uuid, QStringLiteral("{%1}").arg(name));
    siteSetText(site->name, name);
    siteSetText(site->ip, "127.0.0.1");
    siteSetText(site->id, "admin");
    siteSetText(site->pw, password);
    site->port = port;
    site->report = 1;
    m_items.push_back(std::make_unique<QTreeWidgetItem>());
    // The item must hang on the record before the camera item is added, since that one takes it as
    // its parent.
    site->treeItem = m_items.back().get();
    if (connected)
        new QTreeWidgetItem(site->treeItem); // a camera item: the unit is connected
    return site;
}

// Runs one report to its end and returns its text. The report is made on the heap because the
// receiver of setReport disposes of it with deleteLater().
QString TstZarimReport::runReport(bool info, bool system, const QList<siteInfo *> &sites)
{
    auto *report = new ZarimReport(info, system, sites, nullptr, kTiming);
    QString text;
    bool delivered = false;
    // qOverload picks the setReport signal that carries the report itself. The text is copied out
    // first, then wait() lets the worker finish, and only then is the object given up for
    // deletion; deleting it while the worker still runs would not be allowed.
    connect(report, qOverload<ZarimReport *>(&ZarimReport::setReport), this, [&](ZarimReport *done) {
        text = done->text();
        delivered = true;
        done->wait();
        done->deleteLater();
    });
    // Becomes null when the object is deleted, which shows that the deferred deletion has really
    // taken place.
    QPointer<ZarimReport> watch(report);
    report->start();
    // qWaitFor keeps processing events, which both the delivery of the signal and the deferred
    // deletion need. The limit of 60 s is far above the 3 s that a silent unit costs.
    if (!QTest::qWaitFor([&] { return delivered && watch.isNull(); }, 60000))
        return QStringLiteral("<report did not end>");
    return text;
}

// Six sites go in and five blocks come out, in the order of the list.
void TstZarimReport::reportOfFiveUnits()
{
    // This site is connected and its unit would answer, so the cleared report flag alone keeps it
    // out of the text. "Gate" works the same way: it uses the port of the answering unit and fails
    // only for lack of a camera item.
    siteInfo *unmarked = addSite(QStringLiteral("Unmarked"), m_ports[Full], true);
    unmarked->report = 0;
    const QList<siteInfo *> sites{addSite(QStringLiteral("Full DVR"), m_ports[Full], true),
                                  unmarked,
                                  addSite(QStringLiteral("Yard NVR"), m_ports[NtpOff], true),
                                  addSite(QStringLiteral("Gate"), m_ports[Full], false),
                                  addSite(QStringLiteral("Refusing"), m_ports[Refused], true),
                                  addSite(QStringLiteral("Silent"), m_ports[Silent], true)};
    QElapsedTimer clock;
    clock.start();
    const QString text = runReport(true, true, sites);
    // For Yard NVR, -7 degrees gives -63 / 5 = -12 and so 20F. Its flag ddns.use is 0, so the line
    // reads "Not Used".
    const QString expected =
        expectedFull(m_ports[Full]) +
        QStringLiteral("[Site Name : Yard NVR]\n- Network\nIP Address : 127.0.0.1 Port : %1\nConnection : Success\n"
                       "Time Sync : Not Used\nDDNS Reg. : Not Used\n"
                       "\n- Information\nF/W Ver. : 2.0\nVideo Type : NTSC\nMAC Address : 00:1A:2B:3C:4D:02\n"
                       "\n- System\nRecord : Off\nRecord Fault : No\n"
                       "HDD Temperature : ,HDD2(20F/-7C)\nHDD SMART : HDD1(Good),HDD2(Warn)\n"
                       "HDD Bad : HDD1(0),HDD2(3)\n\n\n")
            .arg(m_ports[NtpOff]) +
        // Not connected: no web request; a refused login and a silent unit
        // read the same, never "Success" with invented values.
        failBlock(QStringLiteral("Gate"), m_ports[Full]) + failBlock(QStringLiteral("Refusing"), m_ports[Refused]) +
        failBlock(QStringLiteral("Silent"), m_ports[Silent]);
    // The whole text is printed on a mismatch, with real line breaks, because QCOMPARE may shorten
    // long strings.
    if (text != expected)
        qWarning().noquote() << "report:\n" << text;
    QCOMPARE(text, expected);
    // The refusal ended its site at once; only the silent unit waited its limit.
    QVERIFY(clock.elapsed() < 20000);
    QVERIFY(m_emulator.log().contains(QStringLiteral("silent unit, no answer")));
    const QString log = m_emulator.log();
    // The count runs over the emulator's whole log. It can be exact because no other test uses the
    // refusing unit; it shows that the login is not repeated.
    QCOMPARE(log.count(QStringLiteral("web http login user 'admin': refused")), 1);
    QVERIFY(log.contains(QStringLiteral("GET /config.cgi?")));
    // The reading request carries exactly the report's keys, the token first.
    QVERIFY(log.contains(QRegularExpression(
        "GET /config.cgi\\?[0-9a-f]{32}&get&sysinfo.ntp.enclient&sysinfo.ntp.status&ddns.use&record.lastrec&"
        "sysinfo.model&sysinfo.name&sysinfo.swver&sysinfo.hwver&sysinfo.videotype&sysinfo.mac HTTP/1.1")));
    // The status request repeats the token but has no "get" after it, unlike the reading request.
    QVERIFY(log.contains(QRegularExpression("GET /status.cgi\\?[0-9a-f]{32}&status.ddns&status.lastupdate&"
                                            "status.poweron&status.fsstate&status.system.event&status.disklist "
                                            "HTTP/1.1")));
}

// Each part begins with its own blank line, so leaving one out must not leave a double gap. The
// two line ends that close a site remain in each case.
void TstZarimReport::partsSwitchedOff_data()
{
    QTest::addColumn<bool>("info");
    QTest::addColumn<bool>("system");
    QTest::addColumn<QString>("parts");
    const QString head = QStringLiteral("Time Sync : Success\nDDNS Reg. : Success\n");
    const QString information = QStringLiteral("\n- Information\nModel : TDR-16\nSite Name : Lobby \u00e9\n"
                                               "F/W Ver. : 3.2.1\nH/W Ver. : 1.0\nLast Updated : 2024-05-01 10:00:00\n"
                                               "Power-on Time : 12 days\nVideo Type : PAL\n"
                                               "MAC Address : 00:1A:2B:3C:4D:01\n");
    // indexOf finds the line end directly before "- System", which is the blank line of that part,
    // so the cut text joins the head without a change.
    QTest::newRow("no information") << false << true
                                    << head + expectedFull(0).mid(expectedFull(0).indexOf("\n- System"));
    // The record flag was asked for, yet without the system part no
    // "Record Fault" line appears.
    QTest::newRow("no system") << true << false << head + information + QStringLiteral("\n\n");
    // Even with both parts off, "DDNS Reg. : Success" needs status.ddns, so the status request
    // must still be made.
    QTest::newRow("neither") << false << false << head + QStringLiteral("\n\n");
}

// Every row runs a full report against the same unit. The header is made here because it holds the
// real port.
void TstZarimReport::partsSwitchedOff()
{
    QFETCH(bool, info);
    QFETCH(bool, system);
    QFETCH(QString, parts);
    const QString text = runReport(info, system, {addSite(QStringLiteral("Full DVR"), m_ports[Full], true)});
    const QString header = QStringLiteral("[Site Name : Full DVR]\n- Network\nIP Address : 127.0.0.1 Port : %1\n"
                                          "Connection : Success\n")
                               .arg(m_ports[Full]);
    QCOMPARE(text, header + parts);
}

void TstZarimReport::readingWithoutFirstKeyStaysReading()
{
    // Told apart by request: the reading reply lacking its first key is
    // still the reading, and the status reply still follows.
    const QString text = runReport(false, false, {addSite(QStringLiteral("Odd"), m_ports[NoFirstKey], true)});
    // Without the two time keys there is no "Time Sync" line. "Fail" comes from status.ddns=1,
    // which proves that the second reply was read as the status.
    QCOMPARE(text, QStringLiteral("[Site Name : Odd]\n- Network\nIP Address : 127.0.0.1 Port : %1\n"
                                  "Connection : Success\nDDNS Reg. : Fail\n\n\n")
                       .arg(m_ports[NoFirstKey]));
}

void TstZarimReport::hostileRepliesThroughTheUnit()
{
    // The trace is shared by all tests; only messages after this position count for the disk
    // warning.
    const int before = capturedMessages().size();
    const QString text = runReport(true, true, {addSite(QStringLiteral("Hostile"), m_ports[Hostile], true)});
    // The NUL ends the reading reply; a malformed escape ends its value.
    QVERIFY2(text.contains(QStringLiteral("Model : AB\n")), qPrintable(text));
    // A lone "%" leaves an empty value, yet the key was present, so its line is still written.
    QVERIFY(text.contains(QStringLiteral("Site Name : \n")));
    QVERIFY(text.contains(QStringLiteral("F/W Ver. : 9\n")));
    QVERIFY(!text.contains(QStringLiteral("H/W Ver.")));
    // Ten thousand disks: the first 64 are reported, the rest named in the trace.
    const QString temperatures = text.section(QStringLiteral("HDD Temperature : "), 1).section('\n', 0, 0);
    QCOMPARE(temperatures.split(',').size(), ZarimReport::kMaxDisks);
    // Disks count from 0, so the 64th is D63: 63 * 9 / 5 = 113 (113.4 cut), plus 32 gives 145F.
    QVERIFY(temperatures.endsWith(QStringLiteral("D63(145F/63C)")));
    QVERIFY(!capturedMessages().mid(before).filter(QStringLiteral("more than 64 disks")).isEmpty());
}

// Fahrenheit is value * 9 / 5 + 32 in whole numbers. Text that is not a valid int counts as 0 and
// shows as 32F, while "N/A" is passed on as it is.
void TstZarimReport::temperatures_data()
{
    QTest::addColumn<QByteArray>("temp");
    QTest::addColumn<QString>("shown");
    QTest::newRow("35") << QByteArray("35") << "HDD1(95F/35C)";
    QTest::newRow("-5") << QByteArray("-5") << "HDD1(23F/-5C)";
    // The product is cut towards zero before 32 is added.
    QTest::newRow("-7") << QByteArray("-7") << "HDD1(20F/-7C)";
    QTest::newRow("N/A") << QByteArray("N/A") << "HDD1(N/A)";
    QTest::newRow("blanks around") << QByteArray(" 40 ") << "HDD1(104F/40C)";
    QTest::newRow("not a number") << QByteArray("hot") << "HDD1(32F/0C)";
    QTest::newRow("beyond an int") << QByteArray("99999999999") << "HDD1(32F/0C)";
    // 2147483647 * 9 = 19327352823, which does not fit in 32 bits; divided by 5 and with 32 added
    // it gives 3865470596, so the sum must be done in a wider type.
    QTest::newRow("largest int") << QByteArray("2147483647") << "HDD1(3865470596F/2147483647C)";
}

// Calls the parser directly with one disk. The reply has no event key, so the fan and HDD fail
// lines are missing, and no reading was parsed, so there is no "Record" line.
void TstZarimReport::temperatures()
{
    QFETCH(QByteArray, temp);
    QFETCH(QString, shown);
    ZarimReport::Sections sections = ZarimReport::freshSections();
    ZarimReport::readStatus("disk.name0=HDD1\ndisk.temp0=" + temp + "\n", false, true, &sections);
    QCOMPARE(sections.system, QStringLiteral("\n- System\nRecord Fault : No\nHDD Temperature : %1\nHDD SMART : \n"
                                             "HDD Bad : \n")
                                  .arg(shown));
}

// The DDNS line depends on both replies: ddns.use from the reading says whether it is in use,
// status.ddns whether it succeeded (1 fails, 2 and 3 succeed).
void TstZarimReport::ddnsLine_data()
{
    QTest::addColumn<QByteArray>("reading");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("network");
    QTest::newRow("in use, 1") << QByteArray("ddns.use=1\n") << QByteArray("status.ddns=1\n")
                               << "DDNS Reg. : Fail\n";
    // The blank before the 2 must not spoil the number.
    QTest::newRow("in use, 2") << QByteArray("ddns.use=1\n") << QByteArray("status.ddns= 2\n")
                               << "DDNS Reg. : Success\n";
    // There is no line end after the 3; the end of the reply ends the value too.
    QTest::newRow("in use, 3") << QByteArray("ddns.use=1\n") << QByteArray("status.ddns=3") << "DDNS Reg. : Success\n";
    // In use but without a status value, no line is written rather than a guessed result.
    QTest::newRow("in use, no status") << QByteArray("ddns.use=1\n") << QByteArray("status.fsstate=1\n") << "";
    QTest::newRow("unused") << QByteArray("ddns.use=0\n") << QByteArray("status.ddns=2\n")
                            << "DDNS Reg. : Not Used\n";
    // A missing flag counts as not in use, whatever the status says.
    QTest::newRow("flag absent") << QByteArray() << QByteArray("status.ddns=2\n") << "DDNS Reg. : Not Used\n";
    QTest::newRow("time sync fails") << QByteArray("sysinfo.ntp.enclient=1\nsysinfo.ntp.status=Not Sync.\n")
                                     << QByteArray() << "Time Sync : Fail\nDDNS Reg. : Not Used\n";
    QTest::newRow("time sync without status") << QByteArray("sysinfo.ntp.enclient=1\n") << QByteArray()
                                              << "Time Sync : Not Used\nDDNS Reg. : Not Used\n";
}

void TstZarimReport::ddnsLine()
{
    QFETCH(QByteArray, reading);
    QFETCH(QByteArray, status);
    QFETCH(QString, network);
    // The sections are all that the two static calls share, so the reading must be parsed first
    // for the status step to know whether DDNS is in use.
    ZarimReport::Sections sections = ZarimReport::freshSections();
    ZarimReport::readReading(reading, false, false, &sections);
    ZarimReport::readStatus(status, false, false, &sections);
    QCOMPARE(sections.network, network);
}

// The expected texts leave out the "- System" heading, which the test puts in front.
void TstZarimReport::hostileReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("system");
    QTest::newRow("empty") << QByteArray() << "Record Fault : No\nHDD Temperature : \nHDD SMART : \nHDD Bad : \n";
    // A disk whose name is empty is not listed.
    QTest::newRow("key at the very end") << QByteArray("disk.name0=") << "Record Fault : No\nHDD Temperature : \n"
                                                                          "HDD SMART : \nHDD Bad : \n";
    // An empty temperature is still present and counts as 0, hence 32F/0C.
    QTest::newRow("value at the very end") << QByteArray("disk.name0=A\ndisk.temp0=") << "Record Fault : No\n"
                                                                                          "HDD Temperature : A(32F/0C)\n"
                                                                                          "HDD SMART : \nHDD Bad : \n";
    // 4294967296 is 2 to the power of 32 and would become 0 if cut to 32 bits. It must not turn up
    // as disk 0.
    QTest::newRow("huge index only") << QByteArray("disk.name4294967296=X\ndisk.temp4294967296=9\n")
                                     << "Record Fault : No\nHDD Temperature : \nHDD SMART : \nHDD Bad : \n";
    // An event key without text still brings the two fail lines, both "No"; without the key, as in
    // the empty row, they are absent.
    QTest::newRow("event keys at the end") << QByteArray("status.system.event=") << "Record Fault : No\n"
                                                                                    "Fan Fail : No\nHDD Fail : No\n"
                                                                                    "HDD Temperature : \n"
                                                                                    "HDD SMART : \nHDD Bad : \n";
    // Only the line feed ends a value, so the carriage return stays part of the disk name, and the
    // control bytes pass through unchanged.
    QTest::newRow("control bytes") << QByteArray("disk.name0=\x01\x7f\r\ndisk.bad0=\x1b[2J\n")
                                   << "Record Fault : No\nHDD Temperature : \nHDD SMART : \n"
                                      "HDD Bad : \x01\x7f\r(\x1b[2J)\n";
}

// The same bytes go through both parsers, each of which must cope with keys that belong to the
// other reply.
void TstZarimReport::hostileReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, system);
    // The reply in a buffer of exactly its size.
    const QByteArray exact(reply.constData(), reply.size());
    ZarimReport::Sections sections = ZarimReport::freshSections();
    ZarimReport::readReading(exact, true, true, &sections);
    ZarimReport::readStatus(exact, true, true, &sections);
    QCOMPARE(sections.system, QStringLiteral("\n- System\n") + system);
}

void TstZarimReport::stopEndsWorkerEarly()
{
    // A report waiting on a silent unit with the full 30 s limit stops at
    // its next look when asked.
    auto *report = new ZarimReport(true, true, {addSite(QStringLiteral("Silent"), m_ports[Silent], true)});
    report->start();
    // Gives the worker time to send its login and begin waiting.
    QTest::qWait(500);
    QElapsedTimer clock;
    clock.start();
    report->requestStop();
    // wait() returns false if the worker is still running after 5 s; the check below then asks for
    // the tighter 2 s.
    QVERIFY(report->wait(5000));
    QVERIFY(clock.elapsed() < 2000);
    // Nothing is connected to setReport here, so the test deletes the report itself, after wait()
    // has shown that the worker has ended.
    delete report;
}

void TstZarimReport::noSecretInTrace()
{
    const QString all = capturedTextOutsideFolders({QStringLiteral(TESSIV_BINARY_DIR), QStringLiteral(TESSIV_SOURCE_DIR)});
    // Without this check an empty capture would pass all the searches below.
    QVERIFY(!all.isEmpty());
    // These sites use "admin" as both user name and password, so the one text "YWRtaW4=" covers
    // both values of the login request.
    QVERIFY(!all.contains(QString::fromLatin1(QByteArray("admin").toBase64())));
    QVERIFY(!all.contains(QStringLiteral("not-admin")));
    // No web session token: the emulator issues 32 hexadecimal digits.
    QVERIFY(!all.contains(QRegularExpression("[0-9a-f]{32}")));
}

QTEST_MAIN(TstZarimReport)
#include "tst_zarimreport.moc"
