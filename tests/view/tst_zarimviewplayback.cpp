// The stream view without a network: the request mailbox (PTZ precedence,
// talk, playback speed doubling), the master's hand-over with the jump
// window, the pacing of a playback view against sound with a fake clock
// (pre-buffer, stale tile, bounded queues), and hostile packets.

#include "common/media/zarimview.h"
#include "common/media/zarimviewmailbox.h"
#include "common/media/zarimviewregistry.h"
#include "common/wire/wirebytes.h"
#include "platform/pollwakeup.h"

#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <vector>

namespace {

// Qt Test cases drive ZarimViewMailbox and ZarimView directly, on one thread and with no
// connection. Mailbox cases leave requests, call sendLive or sendPlayback by hand, and compare the
// texts that Recorder collected in place of a real sender. View cases push frames in through
// receiveFrame, handOnFrame or dispatchPacket, then step pacingPass and watch queue sizes and
// signals. Tiles and their master meet through the process-wide ZarimViewRegistry and the master's
// shared position. Since nothing runs in the background, the order of leaving, sending and pacing
// in each case is the behaviour being tested.
class FakeClock : public ZarimViewClock
{
public:
    uint32_t nowSeconds() const override { return now; }
    // Sleeping only adds to slept and leaves now at 1000, so a pass that sleeps returns at once
    // and time stands still unless a case moves it.
    void sleepMs(int ms) override { slept += ms; }
    uint32_t now = 1000;
    qint64 slept = 0;
};

// Records what the mailbox sends, one text per request.
class Recorder : public ZarimRequestSender
{
public:
    QStringList calls;
    // The raw blocks are kept beside the texts because the text shows only the word at offset 4;
    // channel and speed have to be checked in the bytes.
    std::vector<zarimRequestPtz> ptz;
    bool requestStreamChange(uint32_t c, uint32_t t, uint32_t m, bool f) override
    {
        calls << QStringLiteral("stream %1 %2 %3 %4").arg(c).arg(t).arg(m).arg(f);
        return true;
    }
    bool requestPtzControl(const zarimRequestPtz &b) override
    {
        ptz.push_back(b);
        calls << QStringLiteral("ptz 0x%1").arg(wire::readU32BE(b.bytes + 4), 0, 16);
        return true;
    }
    bool requestRelayControl(const uint8_t b[ZARIM_RELAY_PAYLOAD_SIZE]) override
    {
        calls << QStringLiteral("relay %1 %2").arg(b[0]).arg(b[1]);
        return true;
    }
    bool requestMicControl(int32_t c, bool on) override
    {
        calls << QStringLiteral("mic %1 %2").arg(c).arg(on);
        return true;
    }
    bool sendAudioFrame(int32_t c, const char *, int n) override
    {
        calls << QStringLiteral("talk %1 %2").arg(c).arg(n);
        return true;
    }
    bool requestSmartSearchData(uint32_t, uint32_t, uint32_t, uint32_t, bool) override
    {
        calls << QStringLiteral("smartdata");
        return true;
    }
    bool requestSmartSearchJpeg(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t g[512], bool,
                                uint8_t) override
    {
        // Only the last grid cell is printed. That is enough to tell whether the sender saw the
        // caller's grid as it was when the request was left or as it was changed later.
        calls << QStringLiteral("smartjpeg %1").arg(g[511]);
        return true;
    }
    bool requestPlaybackControl(uint32_t c, uint32_t s, uint32_t d, uint32_t) override
    {
        calls << QStringLiteral("pb 0x%1 %2 %3").arg(c, 0, 16).arg(s).arg(d);
        return true;
    }
    bool requestChangeTime(uint32_t t, int32_t o, bool d) override
    {
        calls << QStringLiteral("time %1 %2 %3").arg(t).arg(o).arg(d);
        return true;
    }
    bool requestMultiPlaybackControl(const int32_t *, int n, bool a, int ac, bool d) override
    {
        calls << QStringLiteral("channels %1 %2 %3 %4").arg(n).arg(a).arg(ac).arg(d);
        return true;
    }
    bool requestPlaybackChannel(uint32_t c, uint32_t v) override
    {
        calls << QStringLiteral("audio %1 0x%2").arg(c).arg(v, 0, 16);
        return true;
    }
};

// The header's size always matches the length of the data, so a frame from here is consistent
// until a case damages it. The body is filler, not a coded picture or sound.
ZarimMediaFrame makeFrame(uint32_t channel, uint32_t kind, uint32_t time, int size, uint32_t width = 352,
                          uint32_t height = 240)
{
    ZarimMediaFrame f;
    f.header.channel = channel;
    f.header.kind = kind;
    f.header.width = width;
    f.header.height = height;
    f.header.size = uint32_t(size);
    f.header.time = time;
    f.data = QByteArray(size, '\x11');
    return f;
}

// A non-key H.264 frame: accepted (time shown) but never decoded.
ZarimMediaFrame videoFrame(uint32_t channel, uint32_t time, int size = 100, bool key = false)
{
    return makeFrame(channel, ZARIM_FRAME_VIDEO | ZARIM_VIDEO_H264 | (key ? ZARIM_FRAME_KEY : 0), time, size);
}

// A tile and its master differ only in channel and playbackMaster; live is off for both, which
// selects playback.
ZarimView::Settings playbackSettings(int channel, bool master)
{
    ZarimView::Settings s;
    s.channel = channel;
    s.live = false;
    s.playbackMaster = master;
    return s;
}

// A playback control by its letter: F fast forward, R fast reverse, P pause,
// p play, s step; other letters leave nothing.
void leaveControl(ZarimViewMailbox &box, char letter)
{
    switch (letter) {
    case 'F': box.playback(ZarimViewMailbox::PbFastForward); break;
    case 'R': box.playback(ZarimViewMailbox::PbFastReverse); break;
    case 'P': box.playback(ZarimViewMailbox::PbPause); break;
    case 'p': box.playback(ZarimViewMailbox::PbForward); break;
    case 's': box.playback(ZarimViewMailbox::PbStepForward); break;
    // pauseReports passes its whole event string through here, including n, x and o, so unknown
    // letters have to be ignored rather than treated as a mistake.
    default: break;
    }
}

constexpr uint32_t kTen = 1700000000; // "10:00:00" of the cases below

} // namespace

class TestZarimViewPlayback : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each case and each data row. The registry outlives a single case,
    // so without clearing it a tile entered earlier could still be found when the next case hands
    // on a frame.
    void init() { ZarimViewRegistry::clear(); }

    void ptzPrecedence();
    void talkStates();
    void speedDoubling_data();
    void speedDoubling();
    void pauseReports_data();
    void pauseReports();
    void jumpWindow();
    void stalePlaybackTile_data();
    void stalePlaybackTile();
    void soundPrebufferHoldsPictures();
    void silentSoundDoesNotHoldVideoForever();
    void hostilePackets_data();
    void hostilePackets();
};

void TestZarimViewPlayback::ptzPrecedence()
{
    ZarimViewMailbox box;
    PollWakeup wakeup;
    // The wakeup stands for the view thread's poll. take() answers whether it was signalled and
    // uses the signal up, so each take below refers to what happened since the previous one.
    box.setWakeup(&wakeup);
    Recorder rec;
    // Two moves: the first in precedence (left-up before right) goes first,
    // one request per call.
    box.ptzWithSpeed(ZarimViewMailbox::PtzRight, 5);
    box.ptzWithSpeed(ZarimViewMailbox::PtzLeftUp, 7);
    QVERIFY(wakeup.take());
    box.sendLive(rec, {2, 1});
    QCOMPARE(rec.calls, QStringList{QStringLiteral("ptz 0x2")});
    const uint8_t *b = rec.ptz.back().bytes;
    QCOMPARE(int(wire::readU32BE(b)), 2); // channel
    // The other goes out on the next call: the view thread is woken for it,
    // it does not wait for the operator's next request.
    QVERIFY(wakeup.take());
    box.sendLive(rec, {2, 1});
    QCOMPARE(rec.calls.size(), 2);
    {
        ZarimViewMailbox alone;
        Recorder right;
        alone.ptzWithSpeed(ZarimViewMailbox::PtzRight, 7); // one speed for all moves
        alone.sendLive(right, {2, 1});
        QCOMPARE(right.ptz.size(), size_t(1));
        // The right move was left with speed 5, yet its block must equal one built with speed 7:
        // the later left-up call also changed the speed of the move that was still pending.
        QVERIFY(std::memcmp(rec.ptz.back().bytes, right.ptz.back().bytes, sizeof right.ptz.back().bytes) == 0);
    }
    // Both moves are out, so the second send must not signal again; a signal with nothing pending
    // would keep the view thread spinning.
    QVERIFY(!wakeup.take());
    box.sendLive(rec, {2, 1});
    QCOMPARE(rec.calls.size(), 2);
    // Easy focus outranks a move left before it.
    box.ptzWithSpeed(ZarimViewMailbox::PtzRight, 5);
    box.ptz(ZarimViewMailbox::PtzEasyFocus);
    box.sendLive(rec, {2, 1});
    QCOMPARE(rec.calls.last(), QStringLiteral("ptz 0x3f3"));
    // The outranked move is delayed, not dropped: it goes out on the following call.
    box.sendLive(rec, {2, 1});
    QCOMPARE(rec.calls.last(), QStringLiteral("ptz 0x2"));
    // A stop clears moves but keeps a pending easy focus.
    box.ptz(ZarimViewMailbox::PtzEasyFocus);
    box.ptzWithSpeed(ZarimViewMailbox::PtzZoomIn, 2);
    box.ptzMoveStop();
    // Pending requests are bits numbered by their enum value. The zoom bit is gone, while the stop
    // and the easy focus are both set, and the send below shows that the stop goes first.
    QCOMPARE(box.ptzPendingMask(),
             (1u << ZarimViewMailbox::PtzStop) | (1u << ZarimViewMailbox::PtzEasyFocus));
    box.sendLive(rec, {2, 1});
    QCOMPARE(rec.calls.last(), QStringLiteral("ptz 0x1"));
    // A shifted preset.
    rec.calls.clear();
    // Easy focus is still pending from the step above. The box is emptied one request per call,
    // because a leftover could take the single send that is meant for the preset.
    box.ptzMoveStop();
    box.sendLive(rec, {2, 1}); // the stop
    box.ptz(ZarimViewMailbox::PtzEasyFocus);
    box.sendLive(rec, {2, 1}); // the easy focus
    box.ptzPreset(9, true);
    box.sendLive(rec, {2, 1});
    QCOMPARE(rec.calls.last(), QStringLiteral("ptz 0x10000068"));
    // Stream change, relay and smart-search picture in their order; the grid is a copy.
    rec.calls.clear();
    uint8_t grid[ZARIM_SMART_GRID_CELLS] = {};
    grid[511] = 7;
    box.requestSmartSearchJpeg(2, 1, 2, 3, 4, grid, false, true);
    grid[511] = 0;
    box.alarmOut(3, true);
    box.setStreamChange();
    box.sendLive(rec, {2, 0});
    // The three were left as picture, relay, stream change but go out as stream, relay, picture,
    // all in one call. The order is therefore fixed by sendLive and not by the caller, and unlike
    // PTZ moves they do not take one call each.
    QCOMPARE(rec.calls, (QStringList{QStringLiteral("stream 2 0 64 0"), QStringLiteral("relay 3 1"),
                                     QStringLiteral("smartjpeg 7")}));
}

void TestZarimViewPlayback::talkStates()
{
    ZarimViewMailbox box;
    Recorder rec;
    box.setMic(true);
    box.sendLive(rec, {4, 1});
    box.sendLive(rec, {4, 1}); // requested, unanswered: nothing more
    QCOMPARE(rec.calls, QStringList{QStringLiteral("mic 4 1")});
    bool wanted = false;
    // A reply of 1 grants talk, and the next send carries sound. A reply of 0, further down, makes
    // the first value false.
    QCOMPARE(box.micReply(1, &wanted), std::make_pair(true, false));
    box.sendMicData(QByteArray(9000, 'a').constData(), 9000); // cut to 4096
    box.sendMicData("bb", 2);                                  // the newer block replaces it
    box.sendLive(rec, {4, 1});
    // A length of 2, rather than 4096 or 4098, shows that the box holds one block and neither
    // queues nor joins them.
    QCOMPARE(rec.calls.last(), QStringLiteral("talk 4 2"));
    // Reconnection: talk is requested again.
    box.resetTalkForNewConnection();
    box.sendLive(rec, {4, 1});
    QCOMPARE(rec.calls.last(), QStringLiteral("mic 4 1"));
    box.micReply(1, &wanted);
    box.setMic(false);
    box.sendLive(rec, {4, 1});
    QCOMPARE(rec.calls.last(), QStringLiteral("mic 4 0"));
    // Refused talk is no longer wanted.
    box.setMicToUnit(true);
    box.setMic(true);
    box.sendLive(rec, {4, 1});
    QCOMPARE(rec.calls.last(), QStringLiteral("mic -1 1"));
    QCOMPARE(box.micReply(0, &wanted), std::make_pair(false, true));
    // The refusal also clears the wish. If it stayed set, the view would still count as wanting
    // talk that the unit has turned down.
    QVERIFY(!box.micWanted());
}

void TestZarimViewPlayback::speedDoubling_data()
{
    QTest::addColumn<QString>("requests"); // F fast fwd, R fast rev, P pause, p play, s step
    QTest::addColumn<QList<int>>("speeds"); // changeSpeed after each request

    QTest::newRow("fast forward to 64 and stays") << "FFFFFFFF" << QList<int>{2, 4, 8, 16, 32, 64, 64, 64};
    // A change of direction keeps the size of the speed and flips only the sign: after 2, 4, 8 the
    // R gives -8, not -16 or -1.
    QTest::newRow("turn round at the current speed") << "FFFR" << QList<int>{2, 4, 8, -8};
    // Playback starts at speed 1, so the first R merely turns round to -1 and doubling begins with
    // the second.
    QTest::newRow("reverse doubles") << "RRR" << QList<int>{-1, -2, -4};
    // Pause and step report 0 and play reports 1; each of them drops the doubling reached so far.
    // After 2, 4 and a pause the next F gives 2 again, not 8.
    QTest::newRow("pause play step reset") << "FFPFpFsF" << QList<int>{2, 4, 0, 2, 1, 2, 0, 2};
}

void TestZarimViewPlayback::speedDoubling()
{
    QFETCH(QString, requests);
    QFETCH(QList<int>, speeds);
    ZarimViewMailbox box;
    Recorder rec;
    QList<int> got;
    int disabled = 0;
    for (const QChar c : requests) {
        leaveControl(box, c.toLatin1());
        // Each letter is sent before the next is left, so every request gets its own speed report
        // and the two lists can be compared item by item.
        box.sendPlayback(rec, 4, [&](int s) { got << s; }, [&] { ++disabled; });
    }
    QCOMPARE(got, speeds);
    // The second callback runs for fast forward, fast reverse and play, but not for pause or step.
    // In the row FFPFpFsF that makes five F and one p, so 6 calls for 8 letters.
    QCOMPARE(disabled, int(requests.count(QLatin1Char('F')) + requests.count(QLatin1Char('R'))
                           + requests.count(QLatin1Char('p'))));
    // Sound off goes out as control 5 with the no-channel word.
    box.setAudioChannel(false, 3);
    box.sendPlayback(rec, 4, {}, {});
    QCOMPARE(rec.calls.last(), QStringLiteral("audio 5 0x80000000"));
    QCOMPARE(box.audioChannel(), int(ZarimViewMailbox::kAudioOff));
}

void TestZarimViewPlayback::pauseReports_data()
{
    // Requests sent: P pause, p play, F fast forward, s step; n a new
    // connection. Reports read: x paused, o playing. One result per x.
    QTest::addColumn<QString>("events");
    // One digit per x: 1 means the paused report is to be followed, 0 means it is outdated because
    // a later play has already been sent.
    QTest::addColumn<QString>("followed");

    // Traced: P and p are sent, and the first x answers P, which p has overtaken, so 0. The o
    // confirms the play, so the next x is a new pause and gives 1.
    QTest::newRow("answer to a pause read after the next play") << "Ppxox" << "01";
    QTest::newRow("answer to a pause read before the play") << "Pxpox" << "11";
    // An unanswered play alone does not make a paused report outdated. There must be something
    // before it that the report could belong to: a pause, a step or an earlier paused report, as
    // in the other rows.
    QTest::newRow("unit pauses by itself while playing") << "px" << "1";
    QTest::newRow("speed change while playing") << "pFFx" << "1";
    // Steps are answered with paused reports too. Both x after the play belong to the two steps,
    // giving 00, and only the one after the o is followed.
    QTest::newRow("answers to steps read after a play") << "sspxxox" << "001";
    QTest::newRow("unit reported paused, then a play") << "xpxox" << "101";
    QTest::newRow("pause after the play, before its answer") << "PpPxox" << "01";
    // Two plays are outstanding, so the first o settles only the first of them and the x after it,
    // the answer to the second P, is still outdated. A plain flag cleared by the first o would
    // wrongly give 1 here.
    QTest::newRow("pause and play again before the first play's answer") << "PpPpxoxox" << "001";
    // Without the n this would be the first row's start and give 0. Answers to requests of the old
    // connection can no longer arrive, so the first report on the new one counts.
    QTest::newRow("a new connection forgets the play") << "Ppnx" << "1";
}

void TestZarimViewPlayback::pauseReports()
{
    QFETCH(QString, events);
    QFETCH(QString, followed);
    ZarimViewMailbox box;
    Recorder rec;
    QString got;
    for (const QChar c : events) {
        leaveControl(box, c.toLatin1());
        switch (c.toLatin1()) {
        case 'n': box.resetPlaybackForNewConnection(); break;
        case 'x': got += box.pauseReportOutdated(true) ? QLatin1Char('0') : QLatin1Char('1'); break;
        // A playing report is never outdated itself, but it has to be passed in as well: the box
        // keeps count from these calls, and the verdict on a later x depends on it.
        case 'o': QVERIFY(!box.pauseReportOutdated(false)); break;
        }
        // Plays and speed changes are sent here with both callbacks empty, so sendPlayback has to
        // cope with callers that want neither.
        box.sendPlayback(rec, 4, {}, {});
    }
    QCOMPARE(got, followed);
}

void TestZarimViewPlayback::jumpWindow()
{
    ZarimView master(nullptr);
    master.configure(playbackSettings(0, true));
    ZarimView view(nullptr);
    view.configure(playbackSettings(1, false));
    QVERIFY(ZarimViewRegistry::enter(&view, 1, &master));
    Recorder rec;

    // The frame is turned into its byte form first, because handOnFrame takes the packet as
    // received. The result tells whether a tile accepted the frame.
    auto handOn = [&master](uint32_t channel, uint32_t time) {
        const QByteArray bytes = videoFrame(channel, time).toBytes();
        return master.handOnFrame(bytes.constData(), size_t(bytes.size()));
    };
    QVERIFY(handOn(1, kTen));
    QVERIFY(!handOn(5, kTen));  // no tile shows channel 5
    QVERIFY(!handOn(99, kTen)); // no such channel
    QCOMPARE(view.queuedVideoFrames(), 1);

    // A jump of 20 s flushes nothing.
    QVERIFY(!master.requestChangeTime(kTen + 20, 0, false));
    QVERIFY(!handOn(1, kTen + 20)); // the time change still waits to be sent
    master.mailbox().sendPlayback(rec, 4, {}, {});
    QVERIFY(handOn(1, kTen + 1));
    QCOMPARE(view.queuedVideoFrames(), 2);

    // Two hours ahead: the view is flushed, late frames of the old position dropped.
    QVERIFY(master.requestChangeTime(kTen + 7200, 0, false));
    master.mailbox().sendPlayback(rec, 4, {}, {});
    QCOMPARE(rec.calls.last(), QStringLiteral("time %1 0 0").arg(kTen + 7200));
    view.pacingPass();
    QCOMPARE(view.queuedVideoFrames(), 0);
    // The window is centred on the last frame handed on, kTen + 1, not on the kTen + 20 that was
    // requested but from which no frame was accepted.
    QCOMPARE(master.jumpFromTime(), kTen + 1);
    QVERIFY(!handOn(1, kTen + 1 - 29));
    // Late frames are refused on both sides of the old position, here 29 s before it and 28 s
    // after it.
    QVERIFY(!handOn(1, kTen + 1 + 28));
    QVERIFY(handOn(1, kTen + 7200)); // the new position ends the window
    QCOMPARE(master.jumpFromTime(), 0u);
    // This time lies only 9 s from the old position and would have been refused a moment ago; it
    // passes because the window is closed. The queue then holds this frame and the one at kTen +
    // 7200.
    QVERIFY(handOn(1, kTen + 10));
    QCOMPARE(view.queuedVideoFrames(), 2);
}

void TestZarimViewPlayback::stalePlaybackTile_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("stale");
    QTest::newRow("1x, 6 s behind") << 1 << true;
    QTest::newRow("2x, 6 s behind") << 2 << false;
}

void TestZarimViewPlayback::stalePlaybackTile()
{
    QFETCH(int, speed);
    QFETCH(bool, stale);
    auto clock = std::make_shared<FakeClock>();
    ZarimView master(nullptr);
    master.configure(playbackSettings(0, true));
    ZarimView a(nullptr), b(nullptr);
    a.configure(playbackSettings(1, false));
    b.configure(playbackSettings(2, false));
    a.setClock(clock);
    b.setClock(clock);
    ZarimViewRegistry::enter(&a, 1, &master);
    ZarimViewRegistry::enter(&b, 2, &master);
    // Both tiles read speed and last shown time from the master's position, so one assignment sets
    // the speed for the group.
    master.position()->speed = speed;

    // The frames here are not key frames and are not decoded, so an updateVideo signal can only
    // come from clearing the tile.
    QSignalSpy cleared(&a, &ZarimView::updateVideo);
    QSignalSpy shown(&a, &ZarimView::signalPlayTimeUpdate);
    a.receiveFrame(videoFrame(1, kTen));
    QCOMPARE(a.pacingPass(), ZarimViewTimings().busyPauseMs);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(a.lastShownTime(), kTen);
    // The other tile moves the shared shown time to kTen + 6. The fake clock does not advance, so
    // tile a falls behind its group, not behind real time.
    b.receiveFrame(videoFrame(2, kTen + 6));
    b.pacingPass();
    QCOMPARE(master.position()->lastShownTime.load(), kTen + 6);
    // With no frame to show, the pass asks for the idle pause instead of the busy one, whether or
    // not it cleared the tile.
    QCOMPARE(a.pacingPass(), ZarimViewTimings().pacingIdlePauseMs);
    QCOMPARE(cleared.count(), stale ? 1 : 0);
    if (stale) {
        QCOMPARE(cleared.first().first().toBool(), false);
        QCOMPARE(a.lastShownTime(), 0u);
        QVERIFY(a.pictureCleared());
    } else {
        QCOMPARE(a.lastShownTime(), kTen);
    }
}

void TestZarimViewPlayback::soundPrebufferHoldsPictures()
{
    auto clock = std::make_shared<FakeClock>();
    ZarimView view(nullptr);
    view.configure(playbackSettings(1, false));
    view.setClock(clock);
    view.enableAudio(true);
    // 8000 samples of 2 bytes for 2 s make 32000 bytes. A 48-byte block counts as 256 decoded
    // bytes, so 125 blocks reach the mark exactly and the 126th, at 32256, exceeds it and starts
    // the sound.
    view.setAudioPrebuffer(8000 * 2 * 2); // 2 s at 8000 Hz
    QSignalSpy audio(&view, &ZarimView::updateAudio);
    QSignalSpy shown(&view, &ZarimView::signalPlayTimeUpdate);
    const uint32_t g726 = ZARIM_FRAME_AUDIO | ZARIM_AUDIO_G723_24K;
    // 125 blocks of 48 bytes count as exactly 32000 decoded bytes: not more.
    for (int i = 0; i < 125; ++i)
        QVERIFY(view.receiveFrame(makeFrame(1, g726, kTen, 48)));
    QVERIFY(view.receiveFrame(videoFrame(1, kTen + 1)));
    view.pacingPass();
    QCOMPARE(audio.count(), 0);
    QCOMPARE(shown.count(), 0); // the picture is newer than any sound played
    QVERIFY(view.receiveFrame(makeFrame(1, g726, kTen + 1, 48)));
    view.pacingPass();
    QCOMPARE(audio.count(), 1);
    QCOMPARE(audio.first().first().toByteArray().size(), 256);
    QCOMPARE(shown.count(), 0); // sound clock kTen, picture kTen + 1
    // One block has been played and 125 remain, so 126 passes leave one to spare. Playing goes on
    // although the buffer is back at or below the pre-buffer mark: the mark only governs the
    // start.
    for (int i = 0; i < 126; ++i)
        view.pacingPass();
    QCOMPARE(audio.count(), 126);
    QCOMPARE(shown.count(), 1); // the last block reached kTen + 1
}

void TestZarimViewPlayback::silentSoundDoesNotHoldVideoForever()
{
    auto clock = std::make_shared<FakeClock>();
    ZarimView view(nullptr);
    view.configure(playbackSettings(1, false));
    view.setClock(clock);
    view.enableAudio(true); // sound on, but the channel sends none
    QSignalSpy shown(&view, &ZarimView::signalPlayTimeUpdate);
    constexpr int kFrame = 256 * 1024;
    int queued = 0;
    uint32_t t = kTen;
    // The loop ends only because the queue is bounded. Key frames are used so that a refusal can
    // come only from the size limit, and the check below shows that the limit counts frame data
    // and is filled exactly.
    while (view.receiveFrame(videoFrame(1, t++, kFrame, true)))
        ++queued;
    QCOMPARE(qint64(queued) * kFrame, ZarimView::kVideoQueueBytes);
    QVERIFY(view.queuedVideoBytes() <= ZarimView::kVideoQueueBytes);
    // After the overflow a frame that needs its predecessors is refused.
    QVERIFY(!view.receiveFrame(videoFrame(1, t, 100, false)));
    // The full queue releases pictures although no sound came.
    for (int i = 0; i < 8; ++i)
        view.pacingPass();
    // With sound enabled a picture waits for the sound clock, which never starts here. The full
    // queue has to override that wait, or the tile would stay frozen.
    QVERIFY(shown.count() > 0);
    // The passes have freed room, and a key frame needs no predecessor, so it ends the refusal
    // that followed the overflow.
    QVERIFY(view.receiveFrame(videoFrame(1, t, 100, true)));
}

void TestZarimViewPlayback::hostilePackets_data()
{
    QTest::addColumn<uint32_t>("command");
    QTest::addColumn<QByteArray>("payload");

    const QByteArray good = videoFrame(0, kTen, 64, true).toBytes();
    QByteArray bigSize = good;
    // Calling data() on the copy detaches it, so each damaged packet is changed alone and good
    // stays intact for the other rows. This size is 15 below the largest signed 32-bit value, so
    // adding the header length in that type would overflow.
    wire::writeU32BE(reinterpret_cast<uint8_t *>(bigSize.data()) + 24, 0x7FFFFFF0u);
    QByteArray wrongKind = good;
    wire::writeU32BE(reinterpret_cast<uint8_t *>(wrongKind.data()) + 12, 0x40);
    QByteArray huge = good;
    wire::writeU32BE(reinterpret_cast<uint8_t *>(huge.data()) + 16, 100000);
    QByteArray jpeg(44 + 10, '\0');
    // In 32 bits 0xFFFFFFFF + 44 wraps to 43, which is less than the 54 bytes present. A length
    // check has to avoid that sum.
    wire::writeU32BE(reinterpret_cast<uint8_t *>(jpeg.data()) + 20, 0xFFFFFFFFu);
    QByteArray jpegLong(44 + 10, '\0');
    // Ten bytes follow the 44-byte header, so a size of 11 is the smallest that runs past the end.
    wire::writeU32BE(reinterpret_cast<uint8_t *>(jpegLong.data()) + 20, 11);

    QTest::newRow("frame shorter than its header") << ZARIM_RES_STREAM_FRAME << good.left(40);
    QTest::newRow("size past the payload") << ZARIM_RES_STREAM_FRAME2 << bigSize;
    QTest::newRow("size one byte past") << ZARIM_RES_STREAM_FRAME << good.left(good.size() - 1);
    QTest::newRow("neither video nor sound") << ZARIM_RES_STREAM_FRAME << wrongKind;
    QTest::newRow("width out of range") << ZARIM_RES_STREAM_FRAME << huge;
    QTest::newRow("garbage H.264 key frame") << ZARIM_RES_STREAM_FRAME << good;
    // One byte less than the 1160 that the last part of hostilePackets sends successfully, which
    // pins the length check from both sides.
    QTest::newRow("playback status short") << ZARIM_RES_PLAYBACK_STATUS << QByteArray(1159, '\x01');
    QTest::newRow("smart-search picture size huge") << ZARIM_RES_SMART_SEARCH_JPEG << jpeg;
    QTest::newRow("smart-search picture size past payload") << ZARIM_RES_SMART_SEARCH_JPEG << jpegLong;
    QTest::newRow("smart-search statistics short") << ZARIM_RES_SMART_SEARCH_DATA << QByteArray(1211, '\0');
    QTest::newRow("talk reply empty") << ZARIM_RES_MIC_CONTROL << QByteArray();
}

void TestZarimViewPlayback::hostilePackets()
{
    QFETCH(uint32_t, command);
    QFETCH(QByteArray, payload);
    // Each packet is tried on a plain view and on a playback master, since a master hands frames
    // on to tiles and so may treat the same packet differently.
    for (bool master : {false, true}) {
        ZarimView view(nullptr);
        ZarimView::Settings s;
        s.playbackMaster = master;
        view.configure(s);
        view.setMic(true);
        QSignalSpy video(&view, &ZarimView::updateVideo);
        QSignalSpy status(&view, &ZarimView::setupPbControl);
        QSignalSpy jpeg(&view, &ZarimView::sigSmartSearchJpeg);
        QSignalSpy data(&view, &ZarimView::sigSmartSearchData);
        QSignalSpy mic(&view, &ZarimView::responseMic);
        // A copy of exactly the payload's length, so ASan sees any read past it.
        std::vector<char> exact(payload.begin(), payload.end());
        // For the empty talk reply data() may be a null pointer with length 0, so the length has
        // to be checked before any byte is read.
        view.dispatchPacket(command, exact.data(), exact.size());
        QCOMPARE(video.count() + status.count() + jpeg.count() + data.count() + mic.count(), 0);
    }
    // The well-formed neighbours do get through.
    ZarimView view(nullptr);
    QSignalSpy status(&view, &ZarimView::setupPbControl);
    QByteArray ok(1160, '\0');
    // The state is a big-endian word at the start, so 3 in its last byte reads as 3. The sound
    // flags are single bytes from offset 1128, which puts channel 2 at 1130.
    ok[3] = 3;
    ok[1128 + 2] = 1;
    view.dispatchPacket(ZARIM_RES_PLAYBACK_STATUS, ok.constData(), size_t(ok.size()));
    QCOMPARE(status.count(), 1);
    const auto st = status.first().first().value<ZarimPlaybackStatus>();
    QCOMPARE(st.state, 3u);
    QCOMPARE(int(st.channelHasAudio[2]), 1);
}

// The guiless main creates only a core application, so the cases run without a display. The moc
// file has to be included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestZarimViewPlayback)
#include "tst_zarimviewplayback.moc"
