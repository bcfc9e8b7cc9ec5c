// Stream views against the unit emulator: a live H.264 and a live MJPEG
// channel decoded frame for frame, the first picture compared with the same
// fixture picture decoded by the ffmpeg CLI; cameras of two units that each
// show their own picture, in the stream asked for and after a stream change,
// as the emulator says it streams them; fifty live starts and stops; a
// playback master feeding two playback views with sound and status replies.

#include "common/media/zarimvideodecoder.h"
#include "common/media/zarimview.h"
#include "common/media/zarimviewregistry.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimprotocol.h"
#include "platform/unitsocket.h"
#include "tests/support/camerapicture.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/emulatorlogin.h"

#include <QDir>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QtEndian>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <iterator>
#include <memory>

namespace {

constexpr int kWaitMs = 30000;
constexpr int kWidth = 704;
constexpr int kHeight = 480;
// The emulator's secondary streams: half the size each way.
constexpr int kSecondaryWidth = kWidth / 2;
constexpr int kSecondaryHeight = kHeight / 2;
// The smallest tile the cameras' pictures must still name their camera in.
const QSize kSmallTile(80, 60);

// The first picture of a fixture as the ffmpeg CLI decodes it, planar 4:2:0.
QByteArray ffmpegFirstPicture(const QString &path, const QString &format)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                       QStringLiteral("error"), QStringLiteral("-f"), format, QStringLiteral("-i"),
                                       path, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                                       QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                       QStringLiteral("yuv420p"), QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// The slots and signals a tile offers its view, recording where they ran.
class FakeTile : public QObject
{
    Q_OBJECT
public:
    std::atomic<int> pictures{0};
    std::atomic<int> picturesOnViewThread{0};
    std::atomic<int> messages{0};
    std::atomic<int> connections{0};
    QThread *viewThread = nullptr;

public slots:
    void updateVideo(bool ready)
    {
        if (!ready)
            return;
        ++pictures;
        if (QThread::currentThread() == viewThread)
            ++picturesOnViewThread;
    }
    void updateMessage() { ++messages; }
    void updateConnectionStatus(bool) { ++connections; }

signals:
    void playTimeUpdate(long time);
};

} // namespace

class TestZarimViewEmulator : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_cache;
    EmulatorProcess m_emulator;
    siteInfo m_site{};

    bool startEmulator(const QStringList &extra = {})
    {
        QStringList args{QStringLiteral("--cameras"), QStringLiteral("4"), QStringLiteral("--fps"),
                         QStringLiteral("25")};
        // The emulator makes its pictures with ffmpeg when first asked: generous under load.
        if (!m_emulator.start(args + extra, 90000)) {
            qWarning().noquote() << m_emulator.errorString();
            return false;
        }
        zarim::LoginReply reply;
        if (!emulatorLogin(m_emulator.port(), &reply))
            return false;
        std::memset(static_cast<void *>(&m_site), 0, sizeof m_site);
        siteSetSessionId(m_site, reply.sessionId);
        m_site.camera = 4;
        m_site.curChannel = -1;
        return true;
    }

    // A session of unit `unit` of the emulator, in a site of its own.
    bool loginTo(int unit, siteInfo &site) const
    {
        zarim::LoginReply reply;
        const quint16 port = unitPort(unit);
        if (!port || !emulatorLogin(port, &reply))
            return false;
        std::memset(static_cast<void *>(&site), 0, sizeof site);
        siteSetSessionId(site, reply.sessionId);
        site.camera = 4;
        site.curChannel = -1;
        return true;
    }

    quint16 unitPort(int unit) const
    {
        return quint16(m_emulator.ready().value(QStringLiteral("units")).toArray().at(unit).toObject()
                           .value(QStringLiteral("port")).toInt());
    }

    ZarimView::Settings liveSettings(int streamType) const
    {
        ZarimView::Settings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = m_emulator.port();
        s.channel = 1;
        s.streamType = streamType;
        return s;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_cache.isValid());
        // Emulator fixtures go where this test can read them back.
        qputenv("TESSIV_EMULATOR_CACHE", m_cache.path().toLocal8Bit());
    }
    void cleanup() { m_emulator.stop(); }

    void liveDecodesEveryFrame_data();
    void liveDecodesEveryFrame();
    void picturesNameTheirCamera();
    void tileConnections_data();
    void tileConnections();
    void liveStartStopRepeatedly();
    void unreachableUnit();
    void requestsReachAQuietUnitAtOnce();
    void playbackThroughMaster_data();
    void playbackThroughMaster();
};

void TestZarimViewEmulator::playbackThroughMaster_data()
{
    QTest::addColumn<QString>("coding");
    QTest::addColumn<int>("blockBytes");
    QTest::newRow("PCM") << QStringLiteral("pcm") << 8000 / 25 * 2;
    QTest::newRow("IMA ADPCM") << QStringLiteral("adpcm") << 1608;
}

void TestZarimViewEmulator::liveDecodesEveryFrame_data()
{
    QTest::addColumn<int>("streamType");
    QTest::addColumn<QString>("fixture"); // the file the emulator made, in the test's cache
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("pictureSize");
    QTest::newRow("H.264") << int(ZARIM_STREAM_SECONDARY) << QStringLiteral("*-u0-c1-*.h264")
                           << QStringLiteral("h264") << QSize(kSecondaryWidth, kSecondaryHeight);
    QTest::newRow("MJPEG") << int(ZARIM_STREAM_JPEG) << QStringLiteral("*-u0-c1-*.mjpeg") << QStringLiteral("mjpeg")
                           << QSize(kWidth, kHeight);
}

void TestZarimViewEmulator::liveDecodesEveryFrame()
{
    QFETCH(int, streamType);
    QFETCH(QString, fixture);
    QFETCH(QString, format);
    QFETCH(QSize, pictureSize);
    QVERIFY(startEmulator());

    auto *view = new ZarimView(&m_site);
    view->configure(liveSettings(streamType));
    QByteArray first;
    // Direct, as a drawing tile is: the picture is read on the view thread.
    connect(view, &ZarimView::updateVideo, view, [&first, view](bool ready) {
        if (ready && first.isEmpty())
            first = view->decoder().picture();
    }, Qt::DirectConnection);
    QSignalSpy size(view, &ZarimView::updateSize);
    QSignalSpy info(view, &ZarimView::updateInfo);
    view->start();
    QTRY_VERIFY_WITH_TIMEOUT(view->framesReceived() >= 40, kWaitMs);
    view->stop(true);
    QCOMPARE(view->decoder().pictureCounter(), view->framesReceived());
    QCOMPARE(info.count() >= 1, true);
    QVERIFY(size.count() >= 1);
    QCOMPARE(size.first().at(0).toInt(), pictureSize.width());
    QCOMPARE(size.first().at(1).toInt(), pictureSize.height());

    const QStringList made = QDir(m_cache.path()).entryList({fixture}, QDir::Files);
    QCOMPARE(made.size(), 1);
    const QByteArray reference = ffmpegFirstPicture(m_cache.filePath(made.first()), format);
    QCOMPARE(reference.size(), pictureSize.width() * pictureSize.height() * 3 / 2);
    QCOMPARE(first.size(), reference.size());
    qint64 total = 0;
    int worst = 0;
    for (int i = 0; i < reference.size(); ++i) {
        const int d = std::abs(int(uint8_t(first[i])) - int(uint8_t(reference[i])));
        total += d;
        worst = std::max(worst, d);
    }
    const double mean = double(total) / reference.size();
    qInfo("mean difference %.3f, largest %d", mean, worst);
    QVERIFY2(mean < 1.0, qPrintable(QString::number(mean)));
    QVERIFY(worst <= 16); // chroma rounding of the 4:2:2 to 4:2:0 step
    delete view;
}

namespace {

QString streamName(int type)
{
    return type == ZARIM_STREAM_PRIMARY ? QStringLiteral("primary")
           : type == ZARIM_STREAM_SECONDARY ? QStringLiteral("secondary")
                                            : QStringLiteral("jpeg");
}

} // namespace

// Cameras of two units streamed at once, one connection each: every
// picture names its own unit and channel (also shrunk to a small tile under
// its bars; the same picture with one cell changed names none), moves, and
// comes at the size and in the coding of the stream asked for; a stream
// change brings the other stream. The emulator lists what each connection
// streams, and leaves out one that ended.
void TestZarimViewEmulator::picturesNameTheirCamera()
{
    struct Camera
    {
        int unit, channel, first, then;
    };
    const Camera cameras[] = {
        {0, 1, ZARIM_STREAM_PRIMARY, ZARIM_STREAM_SECONDARY},
        {1, 1, ZARIM_STREAM_SECONDARY, ZARIM_STREAM_JPEG},
        {1, 3, ZARIM_STREAM_JPEG, ZARIM_STREAM_PRIMARY},
    };
    constexpr int kCameras = int(std::size(cameras));
    QVERIFY(startEmulator({QStringLiteral("--units"), QStringLiteral("2")}));
    siteInfo sites[2];
    QVERIFY(loginTo(0, sites[0]) && loginTo(1, sites[1]));
    std::unique_ptr<ZarimView> views[kCameras];
    for (int i = 0; i < kCameras; ++i) {
        views[i] = std::make_unique<ZarimView>(&sites[cameras[i].unit]);
        ZarimView::Settings s = liveSettings(cameras[i].first);
        s.port = unitPort(cameras[i].unit);
        s.channel = cameras[i].channel;
        views[i]->configure(s);
        views[i]->start();
    }

    // What is wrong with the last picture of view i for stream `type`.
    QImage last[kCameras];
    CameraPicture seen[kCameras];
    const auto wrong = [&](int i, int type) -> QString {
        if (!views[i]->getLastImage(&last[i]) || last[i].isNull())
            return QStringLiteral("no picture");
        const QSize size = type == ZARIM_STREAM_SECONDARY ? QSize(kSecondaryWidth, kSecondaryHeight)
                                                          : QSize(kWidth, kHeight);
        const int coding = type == ZARIM_STREAM_JPEG ? ZARIM_VIDEO_TYPE_JPEG : ZARIM_VIDEO_TYPE_H264;
        if (last[i].size() != size || views[i]->decoder().videoType() != coding)
            return QStringLiteral("%1x%2, coding %3").arg(last[i].width()).arg(last[i].height())
                .arg(views[i]->decoder().videoType());
        seen[i] = readCameraPicture(last[i]);
        if (seen[i].unit != cameras[i].unit || seen[i].channel != cameras[i].channel)
            return seen[i].text();
        return {};
    };
    const auto streamsAre = [&](const QList<int> &types) {
        QStringList texts;
        for (int i = 0; i < types.size(); ++i)
            texts << QStringLiteral("unit %1 channel %2 %3 live")
                         .arg(cameras[i].unit)
                         .arg(cameras[i].channel)
                         .arg(streamName(types[i]));
        texts.sort();
        return texts;
    };

    QString why;
    for (int i = 0; i < kCameras; ++i) {
        QTRY_VERIFY2_WITH_TIMEOUT((why = wrong(i, cameras[i].first)).isEmpty(),
                                  qPrintable(QStringLiteral("camera %1: %2").arg(i).arg(why)), kWaitMs);
        // Shrunk to a small tile, with the tile's bars over its top and bottom.
        QImage small = last[i].scaled(kSmallTile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        {
            QPainter bars(&small);
            const int bar = small.height() * 15 / 100;
            bars.fillRect(0, 0, small.width(), bar, Qt::black);
            bars.fillRect(0, small.height() - bar, small.width(), bar, Qt::black);
        }
        QCOMPARE(readCameraPicture(small).text(), seen[i].text());
        // One cell of the unit's bits turned: the parity refuses it.
        QImage changed = last[i];
        const QRect code = seen[i].code;
        const QRect cell(code.left() + 2 * code.width() / 8, code.top(), code.width() / 8, code.height() / 2);
        QPainter(&changed).fillRect(cell.adjusted(2, 2, -2, -2),
                                    qGray(changed.pixel(cell.center())) > 128 ? Qt::black : Qt::white);
        QVERIFY2(!readCameraPicture(changed).read(), qPrintable(readCameraPicture(changed).text()));
        const QImage earlier = last[i];
        QTRY_VERIFY_WITH_TIMEOUT(views[i]->getLastImage(&last[i]) && cameraPictureMoved(earlier, last[i], seen[i]),
                                 kWaitMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_emulator.streamTexts(), streamsAre({cameras[0].first, cameras[1].first,
                                                                     cameras[2].first}), kWaitMs);
    QSet<QString> connections;
    for (const EmulatorStream &stream : m_emulator.streams())
        connections.insert(stream.connection);
    QCOMPARE(connections.size(), kCameras);

    for (int i = 0; i < kCameras; ++i)
        views[i]->setStreamType(cameras[i].then);
    for (int i = 0; i < kCameras; ++i)
        QTRY_VERIFY2_WITH_TIMEOUT((why = wrong(i, cameras[i].then)).isEmpty(),
                                  qPrintable(QStringLiteral("camera %1: %2").arg(i).arg(why)), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_emulator.streamTexts(), streamsAre({cameras[0].then, cameras[1].then,
                                                                     cameras[2].then}), kWaitMs);
    views[kCameras - 1]->stop(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_emulator.streamTexts(), streamsAre({cameras[0].then, cameras[1].then}), kWaitMs);
}

void TestZarimViewEmulator::tileConnections_data()
{
    QTest::addColumn<bool>("selfPainting");
    QTest::newRow("drawing through the library: direct") << false;
    QTest::newRow("self-painting: on the tile's thread") << true;
}

void TestZarimViewEmulator::tileConnections()
{
    QFETCH(bool, selfPainting);
    QVERIFY(startEmulator());
    FakeTile tile;
    auto *view = new ZarimView(&m_site);
    tile.viewThread = view;
    ZarimView::Settings s = liveSettings(ZARIM_STREAM_SECONDARY);
    s.selfPainting = selfPainting;
    view->configure(s);
    view->start(&tile);
    QTRY_VERIFY_WITH_TIMEOUT(tile.pictures.load() >= 10, kWaitMs);
    QVERIFY(tile.messages.load() >= 1);
    QVERIFY(tile.connections.load() >= 1);
    QCOMPARE(tile.picturesOnViewThread.load() > 0, !selfPainting);
    QCOMPARE(tile.picturesOnViewThread.load() == 0, selfPainting);
    // After stop nothing more reaches the tile, and the view goes by itself.
    QSignalSpy gone(view, &QObject::destroyed);
    view->stop(false);
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, kWaitMs);
    QCoreApplication::processEvents();
    const int after = tile.pictures.load();
    QTest::qWait(200);
    QCOMPARE(tile.pictures.load(), after);
}

void TestZarimViewEmulator::liveStartStopRepeatedly()
{
    QVERIFY(startEmulator());
    for (int i = 0; i < 50; ++i) {
        auto *view = new ZarimView(&m_site);
        view->configure(liveSettings(ZARIM_STREAM_SECONDARY));
        QSignalSpy connected(view, &ZarimView::updateConnectionStatus);
        QSignalSpy gone(view, &QObject::destroyed);
        view->start();
        if (i % 5 == 0) // now and then let pictures arrive before the stop
            QTRY_VERIFY_WITH_TIMEOUT(view->framesReceived() > 0, kWaitMs);
        view->stop(false); // the tile forgets it; it deletes itself
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, kWaitMs);
    }
}

void TestZarimViewEmulator::unreachableUnit()
{
    // A port nobody listens on: "Destination not found", retried.
    UnitSocket probe;
    QVERIFY(probe.create("127.0.0.1", 1));
    auto *view = new ZarimView(&m_site);
    ZarimView::Settings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = 1;
    view->configure(s);
    ZarimViewTimings t;
    t.reconnectPauseMs = 20;
    view->setTimings(t);
    QSignalSpy message(view, &ZarimView::updateMessage);
    view->start();
    QTRY_VERIFY_WITH_TIMEOUT(message.count() >= 6, kWaitMs);
    view->stop(true);
    QVERIFY(view->framesReceived() == 0);
    delete view;
}

void TestZarimViewEmulator::requestsReachAQuietUnitAtOnce()
{
    // A unit that sends nothing after the channel info: the view sleeps on
    // its socket, yet a request left in its mailbox goes out at once, and a
    // stop ends the thread at once.
    QVERIFY(startEmulator({QStringLiteral("--fault"), QStringLiteral("silence")}));
    auto view = std::make_unique<ZarimView>(&m_site);
    view->configure(liveSettings(ZARIM_STREAM_SECONDARY));
    std::atomic<bool> streaming{false};
    connect(view.get(), &ZarimView::updateConnectionStatus, view.get(),
            [&streaming](bool on) { streaming = on; }, Qt::DirectConnection);
    view->start();
    QTRY_VERIFY_WITH_TIMEOUT(streaming.load(), kWaitMs);
    view->ptzHome();
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().contains(QStringLiteral("request CMD_PTZ_CONTROL")), 5000);
    view->alarmOutOn(1);
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().contains(QStringLiteral("request CMD_RELAY_CONTROL")), 5000);
    QCOMPARE(view->framesReceived(), 0);
    QElapsedTimer stopping;
    stopping.start();
    view->stop(true);
    QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));
}

void TestZarimViewEmulator::playbackThroughMaster()
{
    QFETCH(QString, coding);
    QFETCH(int, blockBytes);
    QVERIFY(startEmulator({QStringLiteral("--playback-audio"), coding}));
    ZarimViewRegistry::clear();
    auto *master = new ZarimView(&m_site);
    ZarimView::Settings ms = liveSettings(ZARIM_STREAM_PRIMARY);
    ms.live = false;
    ms.playbackMaster = true;
    master->configure(ms);
    std::unique_ptr<ZarimView> masterOwner(master);
    std::unique_ptr<ZarimView> owners[2] = {std::make_unique<ZarimView>(&m_site), std::make_unique<ZarimView>(&m_site)};
    ZarimView *views[2] = {owners[0].get(), owners[1].get()};
    for (int i = 0; i < 2; ++i) {
        ZarimView::Settings s;
        s.channel = i;
        s.live = false;
        views[i]->configure(s);
        QVERIFY(ZarimViewRegistry::enter(views[i], i, master));
    }
    QSignalSpy status(master, &ZarimView::setupPbControl);
    QSignalSpy speed(master, &ZarimView::changeSpeed);
    QSignalSpy sound(views[0], &ZarimView::updateAudio);
    QSignalSpy time1(views[1], &ZarimView::signalPlayTimeUpdate);
    master->start();
    views[0]->start();
    views[1]->start();
    int32_t table[64] = {};
    table[0] = table[1] = 1;
    master->requestPlaybackChannels(table, 4, false);
    master->setPlaybackAudio(true, 0);
    master->playbackForward();
    QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(views[0]->decoder().pictureCounter() >= 10, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(views[1]->decoder().pictureCounter() >= 10, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(sound.count() >= 5, kWaitMs);
    // Each view plays its own camera, and the emulator says so.
    for (int i = 0; i < 2; ++i) {
        QImage picture;
        QTRY_COMPARE_WITH_TIMEOUT(views[i]->getLastImage(&picture) ? readCameraPicture(picture).text() : QString(),
                                  QStringLiteral("unit 0 channel %1").arg(i), kWaitMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_emulator.streamTexts(), QStringList({"unit 0 channel 0 primary playback",
                                                                      "unit 0 channel 1 primary playback"}),
                              kWaitMs);
    const QByteArray block = sound.last().first().toByteArray();
    QCOMPARE(block.size(), blockBytes);
    // The emulator's 1000 Hz tone at 8000 samples/s: a sign change every 4 samples.
    int changes = 0;
    const int samples = block.size() / 2;
    for (int i = 1; i < samples; ++i) {
        const auto a = qFromLittleEndian<qint16>(block.constData() + 2 * (i - 1));
        const auto b = qFromLittleEndian<qint16>(block.constData() + 2 * i);
        changes += (a < 0) != (b < 0);
    }
    QVERIFY2(std::abs(changes - samples / 4) <= samples / 20, qPrintable(QString::number(changes)));
    bool recordedTimeShown = false;
    for (const QList<QVariant> &args : std::as_const(time1))
        recordedTimeShown = recordedTimeShown || args.first().toLongLong() == 1700000000;
    QVERIFY(recordedTimeShown);

    // Requests are flags, not a queue: each fast forward is sent before the next.
    const int before = speed.count();
    master->playbackFastForward();
    QTRY_VERIFY_WITH_TIMEOUT(speed.count() == before + 1, kWaitMs);
    master->playbackFastForward();
    QTRY_VERIFY_WITH_TIMEOUT(speed.count() == before + 2, kWaitMs);
    QCOMPARE(speed.last().first().toInt(), 4);
    // A jump of two hours: the views are flushed, the new position arrives.
    QVERIFY(master->requestChangeTime(1700000000 + 7200, 0, false));
    QTRY_VERIFY_WITH_TIMEOUT(time1.last().first().toLongLong() >= 1700000000 + 7200, kWaitMs);
    // The flushed views decode again from the next key frame.
    const int decoded = views[1]->decoder().pictureCounter();
    QTRY_VERIFY_WITH_TIMEOUT(views[1]->decoder().pictureCounter() >= decoded + 10, kWaitMs);

    // The destructors stop the threads and leave the registry.
}

QTEST_GUILESS_MAIN(TestZarimViewEmulator)
#include "tst_zarimviewemulator.moc"
