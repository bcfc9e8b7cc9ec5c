/*
 * Checks that a thumbnail reply gives the same pictures, times and daylight-saving flags however
 * it is split into blocks. Replies are put together from head, part and end pieces; readBlocks
 * feeds them to a new reader and gathers what its signals announce into an Outcome. The reply read
 * as one block is the reference for its cut versions. A reader has to be put into the header state
 * before it takes a reply, and it ignores input once it is done.
 */
#include "common/search/kythumbnailreader.h"

#include "thumbnailreply.h"

#include <QLoggingCategory>
#include <QTest>

#include <memory>

using namespace thumbnailreply;

namespace {

const QByteArray kId = "A1b2C3d4E5";
// Handed to the reader as its largest picture size. The row "Content-Length above the buffer" uses
// 4194305, one more than this, so the two numbers must change together.
constexpr int kMaxPicture = 4194304;

// What a reader made of a reply.
struct Outcome
{
    QList<QByteArray> jpegs;
    QList<QDateTime> times;
    QList<bool> dsts;
    QList<int> states;  // every announced state
    QList<int> waits;   // every wait asked for
    int finalStatus = -1;

    // The states that do not depend on where blocks end: 2 and 3 are
    // announced only when a block ends while the reader waits for them.
    QList<int> steadyStates() const
    {
        // A cut inside the headers of a part can turn 1, 4 into 1, 2, 4; both come out of here as
        // 1, 4 and so compare equal.
        QList<int> out;
        for (int s : states)
            if (s != KY_PREVIEW_STATE_FILENAME && s != KY_PREVIEW_STATE_LENGTH)
                out.append(s);
        return out;
    }
};

// Feeds the blocks to a new reader, each block in a buffer of exactly its
// size, so that any read past a block is an overrun ASan reports.
Outcome readBlocks(const QList<QByteArray> &blocks, int limit = 0)
{
    KYThumbnailReader reader(kMaxPicture);
    // A limit of 0 sets no cap: replies read with it still deliver three pictures, while a limit
    // of 2 ends the reading after two.
    reader.setPictureLimit(limit);
    Outcome out;
    // Connected without a context object, the lambdas run directly inside parse, so out is
    // complete as soon as the last block has been parsed.
    QObject::connect(&reader, &KYThumbnailReader::sigGetJpeg,
                     [&out](const QByteArray &jpeg, const QDateTime &time, bool dst) {
                         out.jpegs.append(jpeg);
                         out.times.append(time);
                         out.dsts.append(dst);
                     });
    QObject::connect(&reader, &KYThumbnailReader::sigChangeStatePreview, [&out](int s) { out.states.append(s); });
    QObject::connect(&reader, &KYThumbnailReader::sigSetWaitTimer, [&out](int s) { out.waits.append(s); });
    reader.setStatus(KY_PREVIEW_STATE_HEADER);
    for (const QByteArray &block : blocks) {
        if (block.isEmpty())
            continue;
        // The copy is freed at the end of each round, so a pointer the reader kept into an earlier
        // block would dangle by the next one. State that must survive a block has to be copied by
        // the reader.
        std::unique_ptr<char[]> exact(new char[size_t(block.size())]);
        memcpy(exact.get(), block.constData(), size_t(block.size()));
        reader.parse(exact.get(), block.size());
    }
    out.finalStatus = reader.status();
    return out;
}

Outcome readInTwo(const QByteArray &reply, int cut, int limit = 0)
{
    return readBlocks({reply.left(cut), reply.mid(cut)}, limit);
}

// A different cut must not change what comes out.
void compareOutcomes(const Outcome &got, const Outcome &want, const QByteArray &where)
{
    // A failing QVERIFY2 returns from this helper alone, not from the test that called it. A
    // caller that wants to stop at the first bad cut has to ask QTest::currentTestFailed() itself.
    QVERIFY2(got.jpegs == want.jpegs, where.constData());
    QVERIFY2(got.times == want.times, where.constData());
    QVERIFY2(got.dsts == want.dsts, where.constData());
    QVERIFY2(got.finalStatus == want.finalStatus, where.constData());
    QVERIFY2(got.steadyStates() == want.steadyStates(), where.constData());
}

QDateTime wallClock(int y, int mo, int d, int h, int mi, int s)
{
    // The digits are taken as UTC, so the expected time does not shift with the time zone of the
    // machine that runs the test.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

const QByteArray kPicture1 = picture(300, 1);
const QByteArray kNoVideo = picture(2317, 2);
const QByteArray kPicture3 = picture(517, 3);

// The three-picture reply: a picture, the unit's no-video picture on a
// daylight-saving time, another picture.
QByteArray threePictures()
{
    return head(kId) + part(kId, "2012-02-22 10:59:59", kPicture1) +
           part(kId, "2012-02-22 11:00:00.dst", kNoVideo) + part(kId, "2012-02-22 11:01:00", kPicture3) + end(kId);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row; initTestCase runs once before the others.
class TestThumbnailReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneBlock();
    void cutAtEveryOffsetEqualsOneBlock();
    void byteByByteEqualsOneBlock();
    void hostileReplies_data();
    void hostileReplies();
    void pictureTime_data();
    void pictureTime();
    void lettersInTheTimeStillDeliver();
    void markerMatchAcrossOverlaps();
    void nothingAfterTheEnd();
};

void TestThumbnailReader::initTestCase()
{
    // Thousands of replies are read: their log lines would drown the output.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
}

void TestThumbnailReader::oneBlock()
{
    const Outcome o = readBlocks({threePictures()});
    QCOMPARE(o.jpegs, (QList<QByteArray>{kPicture1, kNoVideo, kPicture3}));
    QCOMPARE(o.times, (QList<QDateTime>{wallClock(2012, 2, 22, 10, 59, 59), wallClock(2012, 2, 22, 11, 0, 0),
                                        wallClock(2012, 2, 22, 11, 1, 0)}));
    QCOMPARE(o.dsts, (QList<bool>{false, true, false}));
    // Each picture gives 1, then 4. After the third the reader goes back to 1 and meets the end of
    // the reply, which gives 5. The states 2 and 3 are absent because the single block does not
    // end inside any headers.
    QCOMPARE(o.states, (QList<int>{1, 4, 1, 4, 1, 4, 1, 5}));
    QCOMPARE(o.finalStatus, int(KY_PREVIEW_STATE_DONE));
    QCOMPARE(o.waits.first(), 0);
}

void TestThumbnailReader::cutAtEveryOffsetEqualsOneBlock()
{
    const QByteArray reply = threePictures();
    const Outcome whole = readBlocks({reply});
    // Cuts run from 1 to size - 1, so both blocks always hold at least one byte. The pictures
    // alone are 300 + 2317 + 517 = 3134 bytes, hence more than three thousand readings.
    for (int cut = 1; cut < reply.size(); ++cut) {
        compareOutcomes(readInTwo(reply, cut), whole, "cut at " + QByteArray::number(cut));
        if (QTest::currentTestFailed())
            return;
    }
}

void TestThumbnailReader::byteByByteEqualsOneBlock()
{
    const QByteArray reply = threePictures();
    QList<QByteArray> bytes;
    for (char c : reply)
        bytes.append(QByteArray(1, c));
    compareOutcomes(readBlocks(bytes), readBlocks({reply}), "one byte at a time");
    // Three blocks, every cut of the first two parts.
    const Outcome whole = readBlocks({reply});
    // The first cut steps by 7 from 1 to 694 and the second by 97 from a + 1. The middle block is
    // therefore 1, 98, 195 and so on bytes long, which covers very short blocks as well as long
    // ones.
    for (int a = 1; a < 700; a += 7)
        for (int b = a + 1; b < reply.size(); b += 97)
            compareOutcomes(readBlocks({reply.left(a), reply.mid(a, b - a), reply.mid(b)}), whole,
                            "cuts at " + QByteArray::number(a) + " and " + QByteArray::number(b));
}

void TestThumbnailReader::hostileReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<QByteArray>>("pictures");
    QTest::addColumn<int>("finalStatus");

    // The sizes differ, and b has 41 bytes: rows that replace the length header but want b
    // delivered must say 41.
    const QByteArray a = picture(40, 5), b = picture(41, 6), c = picture(42, 7);
    const QByteArray p1 = part(kId, "2012-05-01 00:00:00", a);
    const QByteArray p3 = part(kId, "2012-05-03 00:00:00", c);
    // The part under test sits between two good ones. Getting c shows that the reader found its
    // way back to the next part; getting only a would mean that it lost the rest of the reply.
    auto withMiddle = [&](const QByteArray &middle) { return head(kId) + p1 + middle + p3 + end(kId); };
    const QByteArray time2 = "2012-05-02 00:00:00";

    QTest::newRow("more parts than the count") << withMiddle(part(kId, time2, b)) << 2 << QList<QByteArray>{a, b}
                                               << 5;
    QTest::newRow("Content-Length 0") << withMiddle(part(kId, time2, "", "Content-Length: 0")) << 0
                                      << QList<QByteArray>{a, c} << 5;
    QTest::newRow("Content-Length -1") << withMiddle(part(kId, time2, b, "Content-Length: -1")) << 0
                                       << QList<QByteArray>{a, c} << 5;
    // The largest value of a 32-bit int: adding anything to it before checking the range would
    // overflow.
    QTest::newRow("Content-Length 2^31-1") << withMiddle(part(kId, time2, b, "Content-Length: 2147483647")) << 0
                                           << QList<QByteArray>{a, c} << 5;
    QTest::newRow("Content-Length above the buffer")
        << withMiddle(part(kId, time2, b, "Content-Length: 4194305")) << 0 << QList<QByteArray>{a, c} << 5;
    // Too large even for an unsigned 64-bit integer, so the digits cannot simply be converted and
    // then compared.
    QTest::newRow("Content-Length of 20 digits")
        << withMiddle(part(kId, time2, b, "Content-Length: 99999999999999999999")) << 0 << QList<QByteArray>{a, c}
        << 5;
    QTest::newRow("no Content-Length") << withMiddle(part(kId, time2, b, "X-Size: 41")) << 0
                                       << QList<QByteArray>{a, c} << 5;
    // The long line is 8 + 200 characters, but the length has a line of its own after it and is
    // still found. In the next row both share a line and the length starts after 138 characters,
    // past the 128 that count, so b is dropped.
    QTest::newRow("a line over 128 before the length")
        << withMiddle(part(kId, time2, b, "X-Note: " + QByteArray(200, 'n') + "\r\nContent-Length: 41")) << 0
        << QList<QByteArray>{a, b, c} << 5;
    QTest::newRow("the length beyond 128 characters of its line")
        << withMiddle(part(kId, time2, b, "X-Note: " + QByteArray(130, 'n') + "Content-Length: 41")) << 0
        << QList<QByteArray>{a, c} << 5;
    QTest::newRow("wrong id") << withMiddle(part("ZZZZZZZZZZ", time2, b)) << 0 << QList<QByteArray>{a, c} << 5;
    // A picture is followed by CR LF; without it, it still has all its bytes.
    QByteArray noLineEnd = part(kId, time2, b);
    // Takes off the CR LF, so the marker of the next part follows the last picture byte directly.
    noLineEnd.chop(2);
    QTest::newRow("no CR LF after a picture") << withMiddle(noLineEnd) << 0 << QList<QByteArray>{a, b, c} << 5;
    QTest::newRow("no CR LF before the end")
        << head(kId) + p1 + part(kId, time2, b).chopped(2) + end(kId) << 0 << QList<QByteArray>{a, b} << 5;
    QTest::newRow("a stray byte after a picture")
        << withMiddle(part(kId, time2, b).chopped(2) + "X\r\n") << 0 << QList<QByteArray>{a, b, c} << 5;
    QTest::newRow("Bad Request") << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n") << 0
                                 << QList<QByteArray>{} << 5;
    QTest::newRow("no parts") << head(kId) + end(kId) << 0 << QList<QByteArray>{} << 5;
    // Of the 12 bytes cut off, 2 are the CR LF and 10 belong to the picture. The reader holds 31
    // of 41 bytes, delivers nothing for this part and stays in state 4.
    QTest::newRow("cut short in a picture") << head(kId) + p1 + part(kId, time2, b).chopped(12) << 0
                                            << QList<QByteArray>{a} << 4;
    QTest::newRow("cut short in the headers") << head(kId) + p1 + part(kId, time2, b).left(60) << 0
                                              << QList<QByteArray>{a} << 2;
    QTest::newRow("no head") << QByteArray("HTTP/1.1 200 OK\r\n\r\n--thumbnail") << 0 << QList<QByteArray>{} << 0;
    // Built by hand because this part has a valid length but no file name. Its picture is passed
    // over and reading goes on with the next part.
    QTest::newRow("no file name")
        << head(kId) + "--thumbnail" + kId + "\r\nContent-Length: 41\r\n" + b + "\r\n" + p3 + end(kId) << 0
        << QList<QByteArray>{c} << 5;
}

void TestThumbnailReader::hostileReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, limit);
    QFETCH(QList<QByteArray>, pictures);
    QFETCH(int, finalStatus);

    // The uncut reading is checked against the table first. Only then can it serve as the
    // reference for the cuts; otherwise a mistake common to both would go unnoticed.
    const Outcome whole = readBlocks({reply}, limit);
    QCOMPARE(whole.jpegs, pictures);
    QCOMPARE(whole.finalStatus, finalStatus);
    for (int cut = 1; cut < reply.size(); ++cut) {
        compareOutcomes(readInTwo(reply, cut, limit), whole, "cut at " + QByteArray::number(cut));
        if (QTest::currentTestFailed())
            return;
    }
}

void TestThumbnailReader::pictureTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("time");
    QTest::newRow("plain") << "2012-02-22 10:59:59" << wallClock(2012, 2, 22, 10, 59, 59);
    QTest::newRow("daylight saving") << "2012-02-22 10:59:59.dst" << wallClock(2012, 2, 22, 10, 59, 59);
    // The digits are found by their position, so the characters between them do not matter.
    // Letters where digits belong make the whole time invalid, as the rows below show.
    QTest::newRow("other separators") << "2012_02_22_10_59_59" << wallClock(2012, 2, 22, 10, 59, 59);
    QTest::newRow("letters in the month") << "2012-Fe-22 10:59:59" << QDateTime();
    QTest::newRow("letters in the hour") << "2012-02-22 1x:59:59" << QDateTime();
    QTest::newRow("letters in the year") << "2O12-02-22 10:59:59" << QDateTime();
    QTest::newRow("short") << "2012-02" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void TestThumbnailReader::pictureTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, time);
    const QDateTime got = KYThumbnailReader::pictureTime(text);
    // Validity is compared first, because an invalid expected time has no value to compare.
    QCOMPARE(got.isValid(), time.isValid());
    if (time.isValid())
        QCOMPARE(got, time);
}

void TestThumbnailReader::lettersInTheTimeStillDeliver()
{
    const QByteArray jpeg = picture(50, 9);
    // The x in the month makes the time unreadable, but the picture must not be lost for that: it
    // arrives with an invalid time.
    const Outcome o = readBlocks({head(kId) + part(kId, "2012-0x-22 10:59:59", jpeg) + end(kId)});
    QCOMPARE(o.jpegs, QList<QByteArray>{jpeg});
    QVERIFY(!o.times.first().isValid());
}

void TestThumbnailReader::markerMatchAcrossOverlaps()
{
    // "--thumbnail" after "---": the partial match restarts inside itself.
    KYMarkerMatch match("--thumbnail");
    int found = 0;
    // The third dash breaks the match at the t, yet the last two dashes still count as a start, so
    // the first marker is found. The cut-off "--thumbnai" fails at the next dash, which already
    // begins the last marker. That makes two.
    for (char c : QByteArray("x---thumbnail--thumbnai--thumbnail"))
        found += match.feed(c) ? 1 : 0;
    QCOMPARE(found, 2);
}

void TestThumbnailReader::nothingAfterTheEnd()
{
    // A second reply on a finished reader is ignored until a new request.
    const QByteArray reply = threePictures();
    // Both replies hold three pictures. The first ends in state 5, so the second adds nothing and
    // the count stays at 3 instead of 6.
    const Outcome o = readBlocks({reply, reply});
    QCOMPARE(o.jpegs.size(), 3);

    KYThumbnailReader reader(kMaxPicture);
    int pictures = 0;
    connect(&reader, &KYThumbnailReader::sigGetJpeg, this, [&pictures] { ++pictures; });
    reader.parse(reply.constData(), reply.size()); // never handed a request: status 5
    QCOMPARE(pictures, 0);
    // Each return to the header state readies the same reader for one more reply: 3 + 3 pictures
    // make the 6 below.
    reader.setStatus(KY_PREVIEW_STATE_HEADER);
    reader.parse(reply.constData(), reply.size());
    reader.setStatus(KY_PREVIEW_STATE_HEADER);
    reader.parse(reply.constData(), reply.size());
    QCOMPARE(pictures, 6);
}

QTEST_GUILESS_MAIN(TestThumbnailReader)
#include "tst_thumbnailreader.moc"
