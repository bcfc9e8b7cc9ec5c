// The web CGI texts: tokens, values, URL decoding, request paths, and how a
// reading reply lands in a site record.

#include "common/playback/kydstend.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysiteicons.h"
#include "common/sites/siteinfo.h"
#include "common/web/kyreplylinecut.h"
#include "common/web/kywebclient.h"
#include "common/web/webcgi.h"
#include "common/web/zarimconfig.h"
#include "tests/support/messagecapture.h"

#include <QDate>
#include <QTreeWidget>
#include <QTest>

#include <cstring>

// Runs fixed reply texts through the CGI text functions, the line cutter and the reading parser
// and compares the exact bytes or record fields that come out. Where a slot has a partner ending
// in _data, Qt Test runs it once for each row the partner adds, and a row's name marks the rule it
// pins. The reading tests each build their own RecordFixture and pass it to
// ZarimConfig::applyReading, whose result tells whether camera data changed, not whether the reply
// was understood. The test object holds no state, so the slots do not depend on each other's
// order. The client test needs no server: its requests have no address to go to.
class TstWebCgi : public QObject
{
    Q_OBJECT

private slots:
    void sessionToken_data();
    void sessionToken();
    void replyTextEndsAtNul();
    void replyLineCut_data();
    void replyLineCut();
    void lineValue_data();
    void lineValue();
    void urlDecode_data();
    void urlDecode();
    void urlDecodeNull();
    void keyEndsAtEquals();
    void flagValue_data();
    void flagValue();
    void requestPaths();
    void readingNamesAndRule();
    void dstRules_data();
    void dstRules();
    void longNameCountsOnEveryRead();
    void nameCutKeepsUtf8Whole();
    void inactiveCameraMarkedOnce();
    void fullUnitReadsEveryChannel();
    void clientWithoutAddressFailsInOrder();
};

void TstWebCgi::sessionToken_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("token and ampersand") << QByteArray("GRANT&a1b2&") << QByteArray("a1b2");
    QTest::newRow("more after the token") << QByteArray("GRANT&a1b2&x=1\n") << QByteArray("a1b2");
    // With no later ampersand the last byte is dropped as the line end, here the LF.
    QTest::newRow("one line end") << QByteArray("GRANT&a1b2\n") << QByteArray("a1b2");
    QTest::newRow("grant alone") << QByteArray("GRANT&") << QByteArray();
    // Each leading grant word is skipped, so the token is the text after the second one.
    QTest::newRow("grant twice") << QByteArray("GRANT&GRANT&tok&") << QByteArray("tok");
    // An ampersand as the first token byte does not end the token. No other follows in "&ab", so
    // the last byte goes as if it were a line end, leaving "&a".
    QTest::newRow("ampersand first") << QByteArray("GRANT&&ab") << QByteArray("&a");
}

void TstWebCgi::sessionToken()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, token);
    // The token is read only from a granted reply, so every row must pass this check first.
    QVERIFY(cgiIsGranted(reply));
    QCOMPARE(cgiSessionToken(reply), token);
}

void TstWebCgi::replyTextEndsAtNul()
{
    // The length is given because the plain constructor would itself stop at the NUL and leave
    // nothing to test: 8 bytes of text, the NUL and 4 bytes of junk make 13.
    QCOMPARE(cgiReplyText(QByteArray("GRANT&t&\0junk", 13)), QByteArray("GRANT&t&"));
    QCOMPARE(cgiReplyText("a=1\n"), QByteArray("a=1\n"));
    // The grant word is matched with its case.
    QVERIFY(!cgiIsGranted("grant&x&"));
    QVERIFY(!cgiIsGranted("denied"));
}

void TstWebCgi::replyLineCut_data()
{
    QTest::addColumn<QByteArray>("body");
    // The limit counts the bytes of one line without its LF. The LF is kept even when the line is
    // cut, so the next key still starts on its own line.
    QTest::addColumn<int>("lineBytes");
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("short lines whole") << QByteArray("a=1\nb=2\n") << 8 << QByteArray("a=1\nb=2\n");
    // Ten bytes are cut to "n=ab"; the count restarts after the LF, so "x=1" passes whole.
    QTest::newRow("long line cut") << QByteArray("n=abcdefgh\nx=1\n") << 4 << QByteArray("n=ab\nx=1\n");
    QTest::newRow("exactly the limit") << QByteArray("n=ab\nn=abc\n") << 4 << QByteArray("n=ab\nn=ab\n");
    QTest::newRow("no final LF") << QByteArray("a=1\nn=abcdef") << 4 << QByteArray("a=1\nn=ab");
    // A CR counts as a byte of the line: "n=abc" takes 5, so the CR needs a limit of 6. In the
    // next row it is dropped and the LF stays.
    QTest::newRow("CR within the limit") << QByteArray("n=abc\r\n") << 6 << QByteArray("n=abc\r\n");
    QTest::newRow("CR beyond it") << QByteArray("n=abc\r\n") << 5 << QByteArray("n=abc\n");
    QTest::newRow("empty lines") << QByteArray("\n\na=1\n") << 2 << QByteArray("\n\na=\n");
    QTest::newRow("NUL ends the text") << QByteArray("a=1\nb=2\0c=3\n", 12) << 8 << QByteArray("a=1\nb=2");
    // The NUL is noticed even among bytes already being dropped. If the cutter skipped ahead to
    // the LF without looking, "x=1" would wrongly be kept.
    QTest::newRow("NUL in a cut tail") << QByteArray("n=abcdef\0gh\nx=1\n", 17) << 4 << QByteArray("n=ab");
    QTest::newRow("no line bytes") << QByteArray("ab\ncd") << 0 << QByteArray("\n");
}

void TstWebCgi::replyLineCut()
{
    // Whole, split at every place, and byte by byte: pieces arrive as the
    // network hands them over.
    QFETCH(QByteArray, body);
    QFETCH(int, lineBytes);
    QFETCH(QByteArray, kept);
    // One cutter serves all the splits, so take() has to clear the text, the line count and the
    // NUL state. Anything left over would show in the next comparison.
    KYReplyLineCut cut(lineBytes);
    // The bounds include 0 and the full size, so an empty first piece and an empty second piece
    // are covered too.
    for (qsizetype at = 0; at <= body.size(); ++at) {
        cut.feed(body.left(at));
        cut.feed(body.mid(at));
        QCOMPARE(cut.take(), kept);
    }
    for (const char byte : body)
        cut.feed(&byte, 1);
    QCOMPARE(cut.take(), kept);
}

void TstWebCgi::lineValue_data()
{
    QTest::addColumn<QByteArray>("reply");
    // The offset of the first value byte, just past the "=": in "a=1\nb=last" the first line takes
    // 4 bytes and "b=" two more, giving 6.
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("decode");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("to the line end") << QByteArray("a=one\nb=two\n") << 2 << false << QByteArray("one");
    QTest::newRow("CR stays") << QByteArray("a=one\r\nb=2") << 2 << false << QByteArray("one\r");
    QTest::newRow("no final LF") << QByteArray("a=1\nb=last") << 6 << false << QByteArray("last");
    QTest::newRow("empty value") << QByteArray("a=\nb=1") << 2 << false << QByteArray();
    QTest::newRow("at the end") << QByteArray("a=") << 2 << false << QByteArray();
    QTest::newRow("decoded") << QByteArray("cam.ch2.name=Door%20A\n") << 13 << true << QByteArray("Door A");
    // A broken escape gives no error here: the value is what was decoded before it.
    QTest::newRow("bad escape ends it") << QByteArray("n=ab%4Gcd\n") << 2 << true << QByteArray("ab");
    QTest::newRow("decoded NUL ends it") << QByteArray("n=ab%00cd\n") << 2 << true << QByteArray("ab");
}

void TstWebCgi::lineValue()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, from);
    QFETCH(bool, decode);
    QFETCH(QByteArray, value);
    QCOMPARE(cgiLineValue(reply, from, int(reply.size()), decode), value);
}

void TstWebCgi::urlDecode_data()
{
    QTest::addColumn<QByteArray>("input");
    // A max of 0 means no limit. Stopping at a limit still counts as success, as "max 3" shows.
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("plus") << QByteArray("a+b") << 0 << true << QByteArray("a b");
    QTest::newRow("escapes") << QByteArray("%41%6a") << 0 << true << QByteArray("Aj");
    QTest::newRow("max 3") << QByteArray("abcdef") << 3 << true << QByteArray("abc");
    // A failed decode leaves the bytes decoded so far in the buffer, ended by a NUL, so callers
    // must look at the result and not only at the text.
    QTest::newRow("trailing %4") << QByteArray("ab%4") << 0 << false << QByteArray("ab");
    QTest::newRow("lone %") << QByteArray("ab%") << 0 << false << QByteArray("ab");
    QTest::newRow("non-hex digit") << QByteArray("%G1") << 0 << false << QByteArray();
    QTest::newRow("UTF-8 bytes") << QByteArray("Caf%C3%A9") << 0 << true << QByteArray("Caf\xc3\xa9");
}

void TstWebCgi::urlDecode()
{
    QFETCH(QByteArray, input);
    QFETCH(int, max);
    QFETCH(bool, ok);
    QFETCH(QByteArray, output);
    // Decoding never lengthens the text, since an escape turns three bytes into one, so the input
    // size plus one for the NUL is enough. No input length is passed: the source must end with a
    // NUL, which QByteArray provides.
    QByteArray buffer(input.size() + 1, '\0');
    QCOMPARE(cgiUrlDecode(reinterpret_cast<const unsigned char *>(input.constData()), buffer.data(), max), ok);
    QCOMPARE(QByteArray(buffer.constData()), output);
}

void TstWebCgi::urlDecodeNull()
{
    char dst[4] = {};
    QVERIFY(!cgiUrlDecode(nullptr, dst, 0));
    QVERIFY(!cgiUrlDecode(reinterpret_cast<const unsigned char *>("a"), nullptr, 0));
}

void TstWebCgi::keyEndsAtEquals()
{
    // The longer key stands first, so a search for "disk.name1" that ignored the "=" would stop at
    // the wrong line.
    const QByteArray reply = "disk.name10=Second\ndisk.name1=First\n";
    QCOMPARE(cgiTextValue(reply, "disk.name1", false).value_or("absent"), QByteArray("First"));
    QCOMPARE(cgiTextValue(reply, "disk.name10", false).value_or("absent"), QByteArray("Second"));
    QVERIFY(!cgiTextValue("disk.name10=Second\n", "disk.name1", false));
}

void TstWebCgi::flagValue_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("value"); // -1: absent
    QTest::newRow("one") << QByteArray("x.active=1\n") << 1;
    QTest::newRow("zero") << QByteArray("x.active=0\n") << 0;
    // One digit is read, not a number: 72 gives 7.
    QTest::newRow("first digit only") << QByteArray("x.active=72\n") << 7;
    // A key that is present with an unreadable value gives 0, which differs from a missing key,
    // where the result is empty.
    QTest::newRow("non-digit") << QByteArray("x.active=on\n") << 0;
    QTest::newRow("at the end") << QByteArray("x.active=") << 0;
    QTest::newRow("absent") << QByteArray("y.active=1\n") << -1;
}

void TstWebCgi::flagValue()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, value);
    QCOMPARE(cgiFlagValue(reply, "x.active").value_or(-1), value);
}

void TstWebCgi::requestPaths()
{
    // Base64 of "~~~>???" is "fn5+Pj8/Pw==": its "+", "/" and "=" stay as they are.
    QCOMPARE(cgiLoginPath("admin", "~~~>???"), QByteArray("/login.cgi?username=YWRtaW4=&password=fn5+Pj8/Pw=="));
    QCOMPARE(cgiLoginPath("", ""), QByteArray("/login.cgi?username=&password="));

    // The token comes first without a name of its own. Config requests put "get" between it and
    // the keys; status requests do not.
    QCOMPARE(cgiConfigPath("tok", {"a.b", "c"}), QByteArray("/config.cgi?tok&get&a.b&c"));
    QCOMPARE(cgiStatusPath("tok", {"status.ddns"}), QByteArray("/status.cgi?tok&status.ddns"));
    QCOMPARE(ZarimConfig::readingKeys(2),
             (QList<QByteArray>{"cam.ch0.name", "cam.ch0.active", "cam.ch1.name", "cam.ch1.active",
                                "sysinfo.dst.info"}));
    // The camera count is clamped before the keys are built: two for each channel, plus one for
    // the clock rule.
    QCOMPARE(ZarimConfig::readingKeys(200).size(), 2 * KY_MAX_CHANNELS + 1);
}

namespace {

// A registry-like record with camera items under a unit item.
struct RecordFixture
{
    explicit RecordFixture(int cameras)
    {
        site.camera = cameras;
        // The name storage must exist before the first name is set; the destructor gives it back.
        siteAllocCameraNames(site, cameras);
        for (int ch = 0; ch < cameras; ++ch)
            siteSetCameraName(site, ch, siteDefaultCameraName(ch));
        unit = new QTreeWidgetItem(&tree);
        site.treeItem = unit;
        for (int ch = 0; ch < siteClampCameraCount(cameras); ++ch) {
            auto *item = new QTreeWidgetItem(unit);
            item->setText(0, siteCameraName(site, ch));
            // The record only points at the items. The unit item owns them and the tree owns the
            // unit, so the fixture deletes none itself.
            site.channelItems[ch] = item;
        }
    }
    ~RecordFixture() { siteFreeCameraNames(site); }

    QTreeWidget tree;
    QTreeWidgetItem *unit = nullptr;
    siteInfo site{};
};

} // namespace

void TstWebCgi::readingNamesAndRule()
{
    RecordFixture f(4);
    const QByteArray reply = "cam.ch0.name=Gate\ncam.ch0.active=1\ncam.ch2.name=Door%20A\ncam.ch2.active=1\n"
                             "sysinfo.dst.info=1.3.2.2.0.11.1.2.0.3600\n";
    QVERIFY(ZarimConfig::applyReading(reply, f.site));
    QCOMPARE(siteCameraName(f.site, 0), QStringLiteral("Gate"));
    QCOMPARE(siteCameraName(f.site, 1), QStringLiteral("CAM2")); // key missing: kept
    QCOMPARE(siteCameraName(f.site, 2), QStringLiteral("Door A"));
    QCOMPARE(f.site.channelItems[2]->text(0), QStringLiteral("Door A"));
    // The sixth to ninth numbers are the end month, day, hour and minute, and the tenth is the
    // shift in seconds. Here 11.1.2.0.3600 gives 1 November, 2 * 3600 + 0 * 60 = 7200, and 3600.
    QCOMPARE(f.site.dstEndMonth, 11);
    QCOMPARE(f.site.dstEndDay, 1);
    QCOMPARE(f.site.dstEndTime, 7200);
    QCOMPARE(f.site.dstBias, 3600);

    // The same names again: only a rule change, which is no camera change.
    QVERIFY(!ZarimConfig::applyReading("cam.ch0.name=Gate\nsysinfo.dst.info=0.0.0.0.0.3.29.3.30.1800", f.site));
    QCOMPARE(f.site.dstEndMonth, 3);
    QCOMPARE(f.site.dstEndDay, 29);
    QCOMPARE(f.site.dstEndTime, 3 * 3600 + 30 * 60);
    QCOMPARE(f.site.dstBias, 1800);

    // A short rule: numbers after the mismatch count as 0.
    QVERIFY(!ZarimConfig::applyReading("sysinfo.dst.info=1.2.3.4.5.10.x", f.site));
    QCOMPARE(f.site.dstEndMonth, 10);
    // A short rule is applied, not refused: the day 29 and the shift 1800 from the step before are
    // overwritten with 0.
    QCOMPARE(f.site.dstEndDay, 0);
    QCOMPARE(f.site.dstBias, 0);
}

// A rule is stored with its numbers as read, whatever day or time they
// name; only a rule whose end time, or end time plus shift, an int cannot
// hold is refused with one log line, the site keeping the rule it had (28
// October, 03:00, one hour). The repeated stretch the recorded event log
// looks for is counted in minutes of a leap year: a month 13 or an hour of
// 30 names none.
void TstWebCgi::dstRules_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("bias");
    // Minutes of the year that kyInDstEndHour accepts. The stretch runs from the end time to the
    // end time plus the shift with both ends included, so an hour gives 61, and it stays within
    // its one day.
    QTest::addColumn<int>("repeatedMinutes");

    // 596524 * 3600 is 2147486400, above the largest int, 2147483647. Refused rows expect the rule
    // that dstRules() sets beforehand.
    QTest::newRow("hour 596524") << QByteArray("0.0.0.0.0.0.0.596524") << false << 10 << 28 << 10800 << 3600 << 61;
    // The hours alone still fit, as 596523 * 3600 is 2147482800; the 100 minutes add 6000 and pass
    // the limit. The sum has to be checked, not just each product.
    QTest::newRow("hour and minute past 2^31")
        << QByteArray("1.3.2.2.0.10.28.596523.100.3600") << false << 10 << 28 << 10800 << 3600 << 61;
    QTest::newRow("minute past 2^31") << QByteArray("0.0.0.0.0.10.28.3.35791395.3600") << false << 10 << 28
                                      << 10800 << 3600 << 61;
    QTest::newRow("digits past 64 bits") << QByteArray("0.0.0.0.0.10.28.99999999999999999999999.0.3600") << false
                                         << 10 << 28 << 10800 << 3600 << 61;
    // Both numbers fit an int alone, but 10800 plus the shift does not, and that sum is the end of
    // the repeated stretch.
    QTest::newRow("end plus the largest shift") << QByteArray("0.0.0.0.0.10.28.3.0.2147483647") << false << 10
                                                << 28 << 10800 << 3600 << 61;
    // The lower bound counts too: -2147482800 - 3600 is below -2147483648.
    QTest::newRow("end plus shift below the int range")
        << QByteArray("0.0.0.0.0.10.28.-596523.0.-3600") << false << 10 << 28 << 10800 << 3600 << 61;
    QTest::newRow("shift past the int range") << QByteArray("0.0.0.0.0.10.28.0.0.2147483648") << false << 10 << 28
                                              << 10800 << 3600 << 61;
    QTest::newRow("month past the int range") << QByteArray("0.0.0.0.0.2147483648.1.2.0.3600") << false << 10
                                              << 28 << 10800 << 3600 << 61;

    QTest::newRow("month 13, day 40, 25:61") << QByteArray("0.0.0.0.0.13.40.25.61.3600") << true << 13 << 40
                                             << 25 * 3600 + 61 * 60 << 3600 << 0;
    // The stretch would start at second 108000, past the 86400 of its day, and is not carried over
    // into 28 October.
    QTest::newRow("hour 30") << QByteArray("0.0.0.0.0.10.27.30.0.3600") << true << 10 << 27 << 108000 << 3600 << 0;
    QTest::newRow("31 November") << QByteArray("0.0.0.0.0.11.31.2.0.3600") << true << 11 << 31 << 7200 << 3600
                                 << 0;
    QTest::newRow("hour 24") << QByteArray("0.0.0.0.0.10.27.24.0.3600") << true << 10 << 27 << 86400 << 3600 << 0;
    // Minute 60 simply adds up: 7200 + 3600 is 10800, the same as 03:00, so the stretch is a
    // normal one.
    QTest::newRow("minute 60") << QByteArray("0.0.0.0.0.10.27.2.60.3600") << true << 10 << 27 << 10800 << 3600
                               << 61;
    // The stretch runs from -3600 to 0, so only midnight itself falls inside the day.
    QTest::newRow("hour -1") << QByteArray("0.0.0.0.0.10.27.-1.0.3600") << true << 10 << 27 << -3600 << 3600 << 1;
    // From 03:00 the stretch covers the rest of the day, 86400 - 10800 = 75600 seconds or 1260
    // minutes, and nothing of the next day.
    QTest::newRow("shift of a day and a second")
        << QByteArray("0.0.0.0.0.10.28.3.0.86401") << true << 10 << 28 << 10800 << 86401 << 21 * 60;
    QTest::newRow("a shift without its day") << QByteArray("0.0.0.0.0.0.0.3.0.3600") << true << 0 << 0 << 10800
                                              << 3600 << 0;
    // Only 23:59 is left of the day, so one minute counts. The row needs a leap year to find its
    // date at all.
    QTest::newRow("29 February, 23:59, a day") << QByteArray("0.0.0.0.0.2.29.23.59.86400") << true << 2 << 29
                                               << 86340 << 86400 << 1;
    QTest::newRow("no rule") << QByteArray("0.0.0.0.0.0.0.0.0.0") << true << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("blanks and signs as sscanf reads them") << QByteArray(" 1. 2.3.4.5.+3. 26.2.0.3600\n") << true
                                                           << 3 << 26 << 7200 << 3600 << 61;
    // The first five numbers are not stored, so even one too large for an int refuses nothing. The
    // negative shift puts the end of the stretch, 3600, before its start, 5400, so no minute
    // matches.
    QTest::newRow("unused numbers may be anything") << QByteArray("99999999999999999999.-5.0.0.0.4.1.1.30.-1800")
                                                    << true << 4 << 1 << 5400 << -1800 << 0;
}

void TstWebCgi::dstRules()
{
    QFETCH(QByteArray, rule);
    QFETCH(bool, applied);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, time);
    QFETCH(int, bias);
    QFETCH(int, repeatedMinutes);
    RecordFixture f(1);
    // A known rule is set first, so that a refused row can be told from one that wrote zeros.
    f.site.dstEndMonth = 10;
    f.site.dstEndDay = 28;
    f.site.dstEndTime = 10800;
    f.site.dstBias = 3600;
    const auto refusals = [] { return capturedMessages().filter(QStringLiteral("rule of")).size(); };
    captureMessages();
    // Counted as a difference, so messages captured earlier do not matter.
    const int before = refusals();
    // The name equals the fixture's default, so the reading reports no camera change whether or
    // not the rule is applied; the fields and the log tell those two apart.
    QVERIFY(!ZarimConfig::applyReading("cam.ch0.name=CAM1\nsysinfo.dst.info=" + rule, f.site));
    const int logged = refusals() - before;
    restoreMessages();
    QCOMPARE(f.site.dstEndMonth, month);
    QCOMPARE(f.site.dstEndDay, day);
    QCOMPARE(f.site.dstEndTime, time);
    QCOMPARE(f.site.dstBias, bias);
    QCOMPARE(logged, applied ? 0 : 1);

    int minutes = 0;
    // Every minute of 2024 is tried, 366 * 1440 = 527040 calls, so a match on a wrong date would
    // raise the count as well.
    for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
        for (int s = 0; s < 86400; s += 60)
            minutes += kyInDstEndHour(f.site, d.month(), d.day(), s) ? 1 : 0;
    QCOMPARE(minutes, repeatedMinutes);
}

// A name longer than its slot: the record and the site list keep 63 bytes,
// the tree shows the whole name, and every read finds it changed again.
void TstWebCgi::longNameCountsOnEveryRead()
{
    RecordFixture f(1);
    const QByteArray name(70, 'n');
    const QByteArray reply = "cam.ch0.name=" + name + "\n";
    QVERIFY(ZarimConfig::applyReading(reply, f.site));
    QCOMPARE(siteCameraNameBytes(f.site, 0), name.left(63));
    QCOMPARE(f.site.channelItems[0]->text(0), QString::fromLatin1(name));
    // The 70 bytes read are compared with the 63 stored, which can never be equal, so the same
    // reply reports a change again.
    QVERIFY(ZarimConfig::applyReading(reply, f.site));
    QCOMPARE(f.site.channelItems[0]->text(0), QString::fromLatin1(name));
    // A name the slot holds whole is read as no change the second time.
    QVERIFY(ZarimConfig::applyReading("cam.ch0.name=Door%20A\n", f.site));
    QCOMPARE(f.site.channelItems[0]->text(0), QStringLiteral("Door A"));
    QVERIFY(!ZarimConfig::applyReading("cam.ch0.name=Door%20A\n", f.site));
}

void TstWebCgi::nameCutKeepsUtf8Whole()
{
    RecordFixture f(1);
    // 62 bytes and a two-byte letter: the 63-byte cut would split it.
    const QByteArray name = QByteArray(62, 'a') + "\xc3\xa9" + "b";
    QVERIFY(ZarimConfig::applyReading("cam.ch0.name=" + name + "\n", f.site));
    // The cut steps back to the start of the letter: 62 bytes are kept, not 63 with half a letter
    // at the end.
    QCOMPARE(siteCameraNameBytes(f.site, 0), QByteArray(62, 'a'));
    QCOMPARE(f.site.channelItems[0]->text(0), QString::fromUtf8(name));
    // A line the reader cut inside a letter: the tree shows the whole letters before it.
    QVERIFY(ZarimConfig::applyReading("cam.ch0.name=Caf\xc3\xa9 \xe2\x82", f.site));
    // The last two bytes begin a three-byte letter that never completes. They are left out instead
    // of showing as a replacement character, and the blank before them stays.
    QCOMPARE(f.site.channelItems[0]->text(0), QStringLiteral("Caf\u00e9 "));
}

void TstWebCgi::inactiveCameraMarkedOnce()
{
    RecordFixture f(2);
    QVERIFY(ZarimConfig::applyReading("cam.ch0.active=0\ncam.ch1.active=1\n", f.site));
    QCOMPARE(f.site.noVideo[0], uint8_t(1));
    QCOMPARE(f.site.noVideo[1], uint8_t(0));
    QCOMPARE(KYSiteIcons::itemIconPath(f.site.channelItems[0]), KYSiteIcons::cameraDisconnectedPath());
    // Still inactive: nothing new to save. Active again: the mark stays.
    QVERIFY(!ZarimConfig::applyReading("cam.ch0.active=0\n", f.site));
    // A reading only ever sets the mark. Code that expects an active camera to lose it has to
    // clear it elsewhere.
    QVERIFY(!ZarimConfig::applyReading("cam.ch0.active=1\n", f.site));
    QCOMPARE(f.site.noVideo[0], uint8_t(1));
}

void TstWebCgi::fullUnitReadsEveryChannel()
{
    // Storage and items are made for 64 cameras and only then is the count raised, so a loop that
    // trusted the count would run past both.
    RecordFixture f(64);
    f.site.camera = 70; // more than the record holds: stops at 64
    QVERIFY(ZarimConfig::applyReading("cam.ch63.name=Last\ncam.ch64.name=Beyond\n", f.site));
    QCOMPARE(siteCameraName(f.site, 63), QStringLiteral("Last"));
    QCOMPARE(f.site.channelItems[63]->text(0), QStringLiteral("Last"));
}

void TstWebCgi::clientWithoutAddressFailsInOrder()
{
    KYWebClient client;
    QSignalSpy done(&client, &KYWebClient::requestFinished);
    // The returned number is the caller's only link to the later signal, which carries it as its
    // first argument.
    const int first = client.get("/login.cgi");
    const int second = client.get("/config.cgi");
    // A signal sent from inside get() would reach the caller before it had stored the number.
    QVERIFY(done.isEmpty()); // reported after the caller's call returned
    QTRY_COMPARE(done.size(), 2);
    QCOMPARE(done.at(0).at(0).toInt(), first);
    QCOMPARE(done.at(1).at(0).toInt(), second);
    // The second argument is true for a failed request.
    QVERIFY(done.at(0).at(1).toBool());
    QVERIFY(!client.isBusy());

    // Aborted requests are never reported.
    client.get("/login.cgi");
    client.get("/config.cgi");
    // Drops the request in progress and the waiting one alike.
    client.abort();
    // Lets the event loop run, so that a report still queued would arrive and raise the count
    // above 2.
    QTest::qWait(50);
    QCOMPARE(done.size(), 2);
    QVERIFY(!client.isBusy());
}

// The fixtures hold a QTreeWidget, which needs a QApplication; this macro creates one in a build
// with Qt Widgets.
QTEST_MAIN(TstWebCgi)
#include "tst_webcgi.moc"
