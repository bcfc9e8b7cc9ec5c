// Listening and talking against emulated units, with a PulseAudio server of
// the test's own: its null sink is the speaker (recorded from its monitor)
// and a pipe source fed a 1000 Hz tone is the microphone. What the unit
// receives is the emulator's record of every talk request and frame, and the
// talk audio it dumps; what is heard is measured at the sink.
//
// Run again without any sound server (TESSIV_SOUND_NO_DEVICE), and with a
// server that has no source (TESSIV_SOUND_NO_SOURCE): the microphone is then
// missing, the operator is told so and the unit is asked nothing.
#include "livecontrolrig.h"

#include "client/forms/mainwindowform.h"
#include "client/shell/settingsapplicationname.h"
#include "common/media/audioplay.h"
#include "common/tiles/screendivision.h"
#include "common/unit/kysinglecontrol.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/modalanswer.h"
#include "tests/support/pulseaudioserver.h"

#include <QAudioSource>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QByteArray kNvr = "{a0000000-0000-4000-8000-000000000001}";
const QByteArray kRefusing = "{a0000000-0000-4000-8000-000000000002}";
const QByteArray kSilent = "{a0000000-0000-4000-8000-000000000003}";
const QByteArray kShort = "{a0000000-0000-4000-8000-000000000004}";
const QByteArray kEightBit = "{a0000000-0000-4000-8000-000000000005}";
constexpr int kCameras = 4;
constexpr int kWaitMs = 20000;
constexpr int kRate = 8000;
// The emulator's listening tone and the test's microphone tone.
constexpr double kListenTone = 440;
constexpr double kTalkTone = 1000;
constexpr quint32 kWholeUnit = 0xFFFFFFFFu;
// Half a second of 16-bit talk at 8000 Hz.
constexpr int kTalkBytes = 8000;

// Positions of the units' first cameras on the main live window.
enum { kPosNvr = 0, kPosNvrNoAudio = 1, kPosRefusing = 2, kPosSilent = 3, kPosShort = 4, kPosEightBit = 5 };

bool noSourceRun()
{
    return qEnvironmentVariableIsSet("TESSIV_SOUND_NO_SOURCE");
}

// No microphone: no sound server at all, or one without a source.
bool noDeviceRun()
{
    return qEnvironmentVariableIsSet("TESSIV_SOUND_NO_DEVICE") || noSourceRun();
}

// The message box with this text that the main window shows without a
// nested loop, if any.
QMessageBox *shownBox(const QString &text)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->text() == text)
            return box;
    }
    return nullptr;
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

QByteArray fileFrom(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return QByteArray();
    return file.readAll();
}

// Signed 8-bit samples as 16-bit ones, for the tone measure.
QByteArray widen(const QByteArray &bytes)
{
    QByteArray wide(bytes.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i) {
        const auto value = int16_t(int8_t(bytes[i]) * 256);
        wide[2 * i] = char(value & 0xFF);
        wide[2 * i + 1] = char((value >> 8) & 0xFF);
    }
    return wide;
}

double meanOfSigned(const QByteArray &bytes)
{
    double sum = 0;
    for (char b : bytes)
        sum += int8_t(b);
    return bytes.isEmpty() ? 0 : sum / bytes.size();
}

RigUnit unitOf(const QByteArray &uuid, const char *name, int type, quint16 port)
{
    RigUnit unit{uuid, name, type, port, {}, 2};
    for (int c = 0; c < kCameras; ++c)
        unit.cameraNames << QStringLiteral("CAM%1").arg(c + 1);
    return unit;
}

} // namespace

class TstSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void noInputDeviceAsksNothing();

    void talkCarriesTheTone();
    void nvrTalksToTheWholeUnit();
    void nvrActionNeedsAnNvr();
    void refusalEndsTalk();
    void hostileAnswers_data();
    void hostileAnswers();
    void stoppedViewEndsTalk();
    void eightBitUnitGetsSignedSamples();
    void allCloseEndsTalk();
    void playbackPageEndsTalk();
    void playbackPageDisablesTalk();

    void audioActionFollowsDivisionAndLevel();
    void listeningCarriesTheTone();
    void listeningRefusals();
    void releaseOfTheHeardCameraEndsListening();
    void lostListeningConnection();
    void playbackListeningRefusals();

private:
    // The cameras of the units on their tiles of the main live window (again
    // after a visit to the Playback page, which closes them).
    void showCameras();
    MainWindow *window() const { return m_rig.window; }
    Ui_MainWindow *ui() const { return m_rig.window->ui; }
    ZarimCanvas *tileAt(int position) const { return m_rig.live()->canvasAt(position); }
    // The talk and talk-frame records since the mark: of the emulator of the
    // tile that talks, or of both.
    QList<QJsonObject> talkRecords(const QString &request) const;
    QList<QJsonObject> anyTalkRecords(const QString &request) const;
    // Starts talking through the action on the tile and waits for the
    // unit's talk request.
    void talkOn(QAction *action, int position);
    void expectCaptureStopped();
    // The unit's record of the talk off that followed the talk request.
    QJsonObject waitForTalkOff() const;
    // The tile at `position` fills the window (listening needs one tile).
    ZarimCanvas *oneTile(int position);

    QTemporaryDir m_dir;
    QString m_fifo, m_log, m_log8, m_dump, m_dump8;
    PulseAudioServer m_pulse;
    EmulatorProcess m_emulator;
    EmulatorProcess m_emulator8;
    LiveControlRig m_rig;
    int m_mark = 0, m_mark8 = 0;
    QString m_talkLog;
    QJsonObject m_talkRequest;
    int m_afterTalkRequest = 0;
};

void TstSound::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fifo = m_dir.filePath(QStringLiteral("mic.fifo"));
    m_log = m_dir.filePath(QStringLiteral("control.jsonl"));
    m_log8 = m_dir.filePath(QStringLiteral("control8.jsonl"));
    m_dump = m_dir.filePath(QStringLiteral("talk.pcm"));
    m_dump8 = m_dir.filePath(QStringLiteral("talk8.pcm"));
    if (noSourceRun()) {
        QVERIFY2(m_pulse.start(m_dir.path()), "the test's own PulseAudio server must start");
    } else if (noDeviceRun()) {
        PulseAudioServer::useNoServer(m_dir.path());
    } else {
        QVERIFY2(m_pulse.start(m_dir.path(), PulseAudioServer::pipeSourceConfig(m_fifo, kRate)),
                 "the test's own PulseAudio server must start");
        QVERIFY(m_pulse.startFeeding(m_fifo, toneSamples(kTalkTone, kRate, 1.0)));
    }
    // Four units answer talk in their own way; the listening tone is PCM,
    // sent somewhat faster than it plays, so the output never runs dry while
    // the test listens.
    QVERIFY2(m_emulator.start({"--units", "4", "--unit-cameras", QString::number(kCameras), "--fps", "2",
                               "--mic-answer", "grant,refuse,none,short", "--control-log", m_log, "--talk-dump",
                               m_dump, "--audio-codec", "pcm", "--audio-frames", "1500", "--audio-interval-ms",
                               "12"}),
             qPrintable(m_emulator.errorString()));
    // An 8-bit unit whose listening connection drops after 20 frames.
    const QString table = m_dir.filePath(QStringLiteral("eightbit.json"));
    QFile tableFile(table);
    QVERIFY(tableFile.open(QIODevice::WriteOnly));
    tableFile.write(R"({"sample_bits": 8, "sample_rate": 8000, "cameras": [
        {"id": 0, "ptz": 0, "audio": 1, "streams": [
            {"id": 0, "kind": 1, "enabled": 1, "rank_byte": 3, "rank_word": 30, "word8": 1, "flags": 4096},
            {"id": 1, "kind": 1, "enabled": 1, "rank_byte": 2, "rank_word": 15, "word8": 2, "flags": 16384}]},
        {"id": 1, "ptz": 0, "audio": 0, "streams": [
            {"id": 0, "kind": 1, "enabled": 1, "rank_byte": 3, "rank_word": 30, "word8": 1, "flags": 4096}]},
        {"id": 2, "ptz": 0, "audio": 0, "streams": [
            {"id": 0, "kind": 1, "enabled": 1, "rank_byte": 3, "rank_word": 30, "word8": 1, "flags": 4096}]},
        {"id": 3, "ptz": 0, "audio": 0, "streams": [
            {"id": 0, "kind": 1, "enabled": 1, "rank_byte": 3, "rank_word": 30, "word8": 1, "flags": 4096}]}]})");
    tableFile.close();
    QVERIFY2(m_emulator8.start({"--camera-table", table, "--unit-cameras", QString::number(kCameras), "--fps", "2",
                                "--control-log", m_log8, "--talk-dump", m_dump8, "--audio-codec", "pcm",
                                "--audio-frames", "1500", "--audio-interval-ms", "12", "--audio-drop-after", "20"}),
             qPrintable(m_emulator8.errorString()));
    const QJsonArray units = m_emulator.ready().value("units").toArray();
    QCOMPARE(units.size(), 4);
    const auto port = [&units](int i) { return quint16(units.at(i).toObject().value("port").toInt()); };
    QVERIFY(m_rig.start({unitOf(kNvr, "Lobby NVR", KY_UNIT_TYPE_NVR, port(0)),
                         unitOf(kRefusing, "Refusing DVR", KY_UNIT_TYPE_DVR, port(1)),
                         unitOf(kSilent, "Silent DVR", KY_UNIT_TYPE_DVR, port(2)),
                         unitOf(kShort, "Short DVR", KY_UNIT_TYPE_DVR, port(3)),
                         unitOf(kEightBit, "Eight-bit DVR", KY_UNIT_TYPE_DVR, m_emulator8.port())}));
    QVERIFY2(m_rig.waitForUnits(), qPrintable(m_emulator.log() + m_emulator8.log()));
    showCameras();
}

void TstSound::showCameras()
{
    // Six tiles: the division the live window starts with.
    m_rig.live()->setDivision(16, false, false);
    const struct { QByteArray uuid; int channel; int position; } cameras[] = {
        {kNvr, 0, kPosNvr},       {kNvr, 1, kPosNvrNoAudio}, {kRefusing, 0, kPosRefusing},
        {kSilent, 0, kPosSilent}, {kShort, 0, kPosShort},    {kEightBit, 0, kPosEightBit},
    };
    for (const auto &camera : cameras)
        QVERIFY2(m_rig.showCamera(camera.uuid, camera.channel, camera.position), camera.uuid.constData());
}

void TstSound::cleanupTestCase()
{
    m_rig.stop();
    const QString log = m_emulator.log() + m_emulator8.log();
    m_emulator.stop();
    m_emulator8.stop();
    m_pulse.stop();
    // Talk frames before a grant or after the off, and wrong listening
    // opens, would be rejected.
    const QStringList rejected = controlRejects(log);
    QVERIFY2(rejected.isEmpty(), qPrintable(rejected.join(QLatin1Char('\n'))));
}

void TstSound::init()
{
    if (noDeviceRun() != (QString::fromLatin1(QTest::currentTestFunction()) == "noInputDeviceAsksNothing"))
        QSKIP("the other run covers it");
    ui()->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
    m_mark = controlLogLines(m_log);
    m_mark8 = controlLogLines(m_log8);
    m_talkLog = m_log;
}

QList<QJsonObject> TstSound::talkRecords(const QString &request) const
{
    return m_talkLog == m_log8 ? requestsOf(controlLog(m_log8, m_mark8), request)
                               : requestsOf(controlLog(m_log, m_mark), request);
}

QList<QJsonObject> TstSound::anyTalkRecords(const QString &request) const
{
    return requestsOf(controlLog(m_log, m_mark), request) + requestsOf(controlLog(m_log8, m_mark8), request);
}

void TstSound::talkOn(QAction *action, int position)
{
    m_talkLog = position == kPosEightBit ? m_log8 : m_log;
    m_rig.live()->canvasSelected(position);
    QVERIFY(action->isEnabled());
    // The earlier test's off may still be on its way.
    const int before = talkRecords(QStringLiteral("mic")).size();
    action->trigger();
    QVERIFY(action->isChecked());
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        const QList<QJsonObject> mic = talkRecords(QStringLiteral("mic"));
        for (int i = before; i < mic.size(); ++i) {
            if (mic[i].value("on").toInt() == 1) {
                m_talkRequest = mic[i];
                m_afterTalkRequest = i + 1;
                return;
            }
        }
        QTest::qWait(20);
    }
    QFAIL("the unit got no talk request");
}

QJsonObject TstSound::waitForTalkOff() const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        const QList<QJsonObject> mic = talkRecords(QStringLiteral("mic"));
        for (int i = m_afterTalkRequest; i < mic.size(); ++i) {
            if (mic[i].value("on").toInt() == 0)
                return mic[i];
        }
        QTest::qWait(20);
    }
    return QJsonObject();
}

void TstSound::expectCaptureStopped()
{
    QVERIFY(!window()->micStream);
    QVERIFY(window()->micInput);
    QCOMPARE(window()->micInput->state(), QAudio::StoppedState);
}

ZarimCanvas *TstSound::oneTile(int position)
{
    m_rig.live()->current = position;
    m_rig.live()->setDivision(DIV_1X1, false, false);
    m_rig.live()->canvasSelected(position);
    ZarimCanvas *tile = tileAt(position);
    QImage picture;
    QElapsedTimer timer;
    timer.start();
    // Connected: the view's information, which selects the tile again and
    // so ends listening, has been handled.
    while (timer.elapsed() < kWaitMs && !(tile->isConnected() && tile->getLastImage(&picture)))
        QTest::qWait(20);
    return tile->isConnected() && tile->getLastImage(&picture) ? tile : nullptr;
}

// ---- talking ---------------------------------------------------------------------------------------

// Without a microphone the Microphone button, pressed as the operator does,
// is unchecked again, a box titled with the product name says why, and the
// unit is asked nothing.
void TstSound::noInputDeviceAsksNothing()
{
    m_rig.live()->canvasSelected(kPosNvr);
    auto *button = qobject_cast<QToolButton *>(ui()->tbPlayback->widgetForAction(ui()->actionMicrophone));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!ui()->actionMicrophone->isChecked());
    QVERIFY(!button->isChecked());
    QVERIFY(!window()->micStream);
    const QString noMicrophone = QStringLiteral("No microphone is available on this PC.\nTalking is not possible.");
    QTRY_VERIFY_WITH_TIMEOUT(shownBox(noMicrophone), kWaitMs);
    QMessageBox *box = shownBox(noMicrophone);
    QCOMPARE(box->windowTitle(), QLatin1String(KY_PRODUCT_NAME));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    box->close();
    QTest::qWait(500);
    QVERIFY(anyTalkRecords(QStringLiteral("mic")).isEmpty());
    QVERIFY(window()->actionNvrMicrophone->isEnabled());
}

// The unit grants the channel's talk; the microphone's tone reaches it as
// 16-bit frames for channel 0; unchecking sends the off and stops capture.
void TstSound::talkCarriesTheTone()
{
    const qint64 dumped = fileSize(m_dump);
    talkOn(ui()->actionMicrophone, kPosNvr);
    QCOMPARE(m_talkRequest.value("channel").toInt(), 0);
    QVERIFY(!window()->actionNvrMicrophone->isEnabled());
    QCOMPARE(window()->micFormat.sampleRate(), kRate);
    QCOMPARE(window()->micFormat.sampleFormat(), QAudioFormat::Int16);
    QTRY_VERIFY_WITH_TIMEOUT(fileSize(m_dump) - dumped >= kTalkBytes, kWaitMs);
    const QByteArray talk = fileFrom(m_dump, dumped);
    QVERIFY2(goertzelPower(talk, kTalkTone, kRate) > 100 * goertzelPower(talk, kListenTone, kRate),
             "the microphone's tone must reach the unit");
    QCOMPARE(talkRecords("talk").first().value("channel").toInt(), 0);

    ui()->actionMicrophone->trigger();
    QVERIFY(!ui()->actionMicrophone->isChecked());
    const QJsonObject off = waitForTalkOff();
    QVERIFY(!off.isEmpty());
    QCOMPARE(off.value("channel").toInt(), 0);
    expectCaptureStopped();
    QVERIFY(window()->actionNvrMicrophone->isEnabled());
}

// NVR Microphone asks for the whole unit (-1) and its grant checks that
// action, not Microphone, which stays disabled while the NVR talks.
void TstSound::nvrTalksToTheWholeUnit()
{
    talkOn(window()->actionNvrMicrophone, kPosNvr);
    QCOMPARE(quint32(m_talkRequest.value("channel").toInteger()), kWholeUnit);
    QTRY_VERIFY_WITH_TIMEOUT(!talkRecords("talk").isEmpty(), kWaitMs);
    QCOMPARE(quint32(talkRecords("talk").first().value("channel").toInteger()), kWholeUnit);
    QVERIFY(window()->actionNvrMicrophone->isChecked());
    QVERIFY(!ui()->actionMicrophone->isChecked());
    QVERIFY(!ui()->actionMicrophone->isEnabled());

    window()->actionNvrMicrophone->trigger();
    const QJsonObject off = waitForTalkOff();
    QVERIFY(!off.isEmpty());
    QCOMPARE(quint32(off.value("channel").toInteger()), kWholeUnit);
    QVERIFY(ui()->actionMicrophone->isEnabled());
    expectCaptureStopped();
}

void TstSound::nvrActionNeedsAnNvr()
{
    m_rig.live()->canvasSelected(kPosRefusing);
    window()->actionNvrMicrophone->trigger();
    QVERIFY(!window()->actionNvrMicrophone->isChecked());
    QVERIFY(ui()->actionMicrophone->isEnabled());
    // An empty tile: the Microphone action is unchecked again, NVR untouched.
    m_rig.live()->canvasSelected(9);
    ui()->actionMicrophone->trigger();
    QVERIFY(!ui()->actionMicrophone->isChecked());
    QVERIFY(window()->actionNvrMicrophone->isEnabled());
    QTest::qWait(300);
    QVERIFY(anyTalkRecords("mic").isEmpty());
}

// A refusal unchecks the action that asked, stops capture and makes the
// other action usable again; no audio goes out.
void TstSound::refusalEndsTalk()
{
    const qint64 dumped = fileSize(m_dump);
    talkOn(ui()->actionMicrophone, kPosRefusing);
    QTRY_VERIFY_WITH_TIMEOUT(!ui()->actionMicrophone->isChecked(), kWaitMs);
    expectCaptureStopped();
    QVERIFY(window()->actionNvrMicrophone->isEnabled());
    QTest::qWait(300);
    QVERIFY(talkRecords("talk").isEmpty());
    QCOMPARE(fileSize(m_dump), dumped);
}

void TstSound::hostileAnswers_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("no answer") << int(kPosSilent);
    QTest::newRow("answer of two bytes") << int(kPosShort);
}

// No answer, or one too short to read: the view keeps asking nothing more,
// sends no audio, and the operator's off ends it cleanly.
void TstSound::hostileAnswers()
{
    QFETCH(int, position);
    talkOn(ui()->actionMicrophone, position);
    QTest::qWait(1000);
    QVERIFY(ui()->actionMicrophone->isChecked());
    QVERIFY(talkRecords("talk").isEmpty());
    QCOMPARE(talkRecords("mic").size(), m_afterTalkRequest);
    ui()->actionMicrophone->trigger();
    expectCaptureStopped();
    QVERIFY(window()->actionNvrMicrophone->isEnabled());
    QVERIFY(tileAt(position)->hasView());
}

// The talking tile's view stops (its camera is taken off): talk ends, the
// action is unchecked and capture stops.
void TstSound::stoppedViewEndsTalk()
{
    talkOn(ui()->actionMicrophone, kPosNvr);
    QTRY_VERIFY_WITH_TIMEOUT(!talkRecords("talk").isEmpty(), kWaitMs);
    window()->releaseCanvas(tileAt(kPosNvr), nullptr);
    QVERIFY(!ui()->actionMicrophone->isChecked());
    expectCaptureStopped();
    QVERIFY(window()->actionNvrMicrophone->isEnabled());
    QVERIFY(m_rig.showCamera(kNvr, 0, kPosNvr));
}

// An 8-bit unit takes signed bytes: the capture's unsigned bytes arrive
// with the sign bit flipped, centred on 0 and carrying the tone.
void TstSound::eightBitUnitGetsSignedSamples()
{
    const qint64 dumped = fileSize(m_dump8);
    talkOn(ui()->actionMicrophone, kPosEightBit);
    QCOMPARE(window()->micFormat.sampleFormat(), QAudioFormat::UInt8);
    QTRY_VERIFY_WITH_TIMEOUT(fileSize(m_dump8) - dumped >= kTalkBytes / 2, kWaitMs);
    const QByteArray talk = fileFrom(m_dump8, dumped);
    QVERIFY2(qAbs(meanOfSigned(talk)) < 8, qPrintable(QString::number(meanOfSigned(talk))));
    const QByteArray wide = widen(talk);
    QVERIFY(goertzelPower(wide, kTalkTone, kRate) > 100 * goertzelPower(wide, kListenTone, kRate));
    ui()->actionMicrophone->trigger();
    expectCaptureStopped();
}

void TstSound::allCloseEndsTalk()
{
    talkOn(ui()->actionMicrophone, kPosNvr);
    QTRY_VERIFY_WITH_TIMEOUT(!talkRecords("talk").isEmpty(), kWaitMs);
    window()->mainAllClose();
    QVERIFY(!ui()->actionMicrophone->isChecked());
    QVERIFY(!window()->actionNvrMicrophone->isChecked());
    expectCaptureStopped();
    QVERIFY(ui()->actionMicrophone->isEnabled() && window()->actionNvrMicrophone->isEnabled());
    for (const auto &camera : {std::pair{kNvr, kPosNvr}, {kRefusing, kPosRefusing}, {kSilent, kPosSilent},
                               {kShort, kPosShort}, {kEightBit, kPosEightBit}})
        QVERIFY(m_rig.showCamera(camera.first, 0, camera.second));
    QVERIFY(m_rig.showCamera(kNvr, 1, kPosNvrNoAudio));
}

// Entering the Playback page closes the main window's live views: talking
// ends with the talking tile's connection and the capture stops; both
// actions stay disabled there.
void TstSound::playbackPageEndsTalk()
{
    talkOn(ui()->actionMicrophone, kPosNvr);
    QTRY_VERIFY_WITH_TIMEOUT(!talkRecords("talk").isEmpty(), kWaitMs);
    ui()->tabWidget->setCurrentIndex(KY_PAGE_PLAYBACK);
    QVERIFY(!ui()->actionMicrophone->isChecked());
    expectCaptureStopped();
    QVERIFY(!ui()->actionMicrophone->isEnabled());
    QVERIFY(!window()->actionNvrMicrophone->isEnabled());
    ui()->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
    QVERIFY(ui()->actionMicrophone->isEnabled());
    QVERIFY(window()->actionNvrMicrophone->isEnabled());
    showCameras();
}

void TstSound::playbackPageDisablesTalk()
{
    ui()->tabWidget->setCurrentIndex(KY_PAGE_PLAYBACK);
    QVERIFY(!ui()->actionMicrophone->isEnabled());
    QVERIFY(!window()->actionNvrMicrophone->isEnabled());
    ui()->tabWidget->setCurrentIndex(KY_PAGE_LIVE);
    QVERIFY(ui()->actionMicrophone->isEnabled());
    QVERIFY(window()->actionNvrMicrophone->isEnabled());
    showCameras();
}

// ---- listening --------------------------------------------------------------------------------------

void TstSound::audioActionFollowsDivisionAndLevel()
{
    m_rig.live()->setDivision(4, false, false);
    QVERIFY(!ui()->actionAudio->isEnabled());
    QVERIFY(oneTile(kPosNvr));
    QVERIFY(ui()->actionAudio->isEnabled());
    window()->setGlobalRes(GLOBAL_RES_LOW);
    QVERIFY(!ui()->actionAudio->isEnabled());
    window()->setGlobalRes(GLOBAL_RES_AUTO);
    QVERIFY(ui()->actionAudio->isEnabled());
}

// The camera's sound is heard through the output; the tile carries the
// audio mark; any selection, of the same tile too, ends listening.
void TstSound::listeningCarriesTheTone()
{
    ZarimCanvas *tile = oneTile(kPosNvr);
    QVERIFY(tile);
    const QString recording = m_dir.filePath(QStringLiteral("heard.raw"));
    QVERIFY(m_pulse.startRecording(recording, kRate));
    QTest::qWait(300);
    ui()->actionAudio->trigger();
    QVERIFY(ui()->actionAudio->isChecked());
    QVERIFY(window()->audioIn);
    QVERIFY(tile->liveAudio);
    QTRY_VERIFY_WITH_TIMEOUT(window()->audioPlay, kWaitMs);
    QCOMPARE(window()->audioPlay->format().sampleRate(), kRate);
    // Recorded until a second of it carries the camera's tone.
    const auto toneHeard = [this] { return toneStandsOut(m_pulse.recorded(), kListenTone, kTalkTone, kRate); };
    static_cast<void>(QTest::qWaitFor(toneHeard, kWaitMs));
    const QByteArray heard = m_pulse.stopRecording();
    QVERIFY2(heard.size() > kRate * 2, qPrintable(QStringLiteral("%1 bytes recorded").arg(heard.size())));
    QVERIFY2(goertzelPower(heard, kListenTone, kRate) > 100 * goertzelPower(heard, kTalkTone, kRate),
             qPrintable(QStringLiteral("the camera's tone must be heard: %1 at 440 Hz, %2 at 1000 Hz, %3 bytes")
                            .arg(goertzelPower(heard, kListenTone, kRate))
                            .arg(goertzelPower(heard, kTalkTone, kRate))
                            .arg(heard.size())));
    QVERIFY(m_emulator.log().contains(QLatin1String("audio: listening on channel 0")));

    m_rig.live()->canvasSelected(kPosNvr);
    QVERIFY(!ui()->actionAudio->isChecked());
    QVERIFY(!window()->audioIn);
    QVERIFY(!window()->audioPlay);
    QVERIFY(!tile->liveAudio);
    QVERIFY(ui()->actionAudio->isEnabled());
}

void TstSound::listeningRefusals()
{
    // A channel without sound: told so, nothing starts.
    QVERIFY(oneTile(kPosNvrNoAudio));
    // Boxes the unit events raise meanwhile are answered too; only the
    // listening's own count.
    ModalAnswer answers;
    const QString noAudio = QStringLiteral("This channel does not set up audio.");
    ui()->actionAudio->trigger();
    QCOMPARE(answers.texts().count(noAudio), 1);
    QVERIFY(!ui()->actionAudio->isChecked());
    QVERIFY(!window()->audioIn);
    // An empty tile: unchecked, no message.
    m_rig.live()->current = 10;
    m_rig.live()->setDivision(DIV_1X1, false, false);
    m_rig.live()->canvasSelected(10);
    ui()->actionAudio->trigger();
    QVERIFY(!ui()->actionAudio->isChecked());
    QVERIFY(!window()->audioIn);
    QCOMPARE(answers.texts().count(noAudio), 1);
}

// Listening ends when the heard camera's view stops, not when another does.
void TstSound::releaseOfTheHeardCameraEndsListening()
{
    QVERIFY(oneTile(kPosNvr));
    ui()->actionAudio->trigger();
    QVERIFY(window()->audioIn);
    // Another camera's tile, started and then taken off again.
    ZarimCanvas *other = tileAt(kPosRefusing);
    other->startLiveView(1);
    window()->releaseCanvas(other, nullptr);
    QVERIFY(ui()->actionAudio->isChecked());
    QVERIFY(window()->audioIn);
    window()->releaseCanvas(tileAt(kPosNvr), nullptr);
    QVERIFY(!ui()->actionAudio->isChecked());
    QVERIFY(!window()->audioIn);
    QVERIFY(ui()->actionAudio->isEnabled());
    m_rig.live()->setDivision(16, false, false);
    QVERIFY(m_rig.showCamera(kNvr, 0, kPosNvr));
    QVERIFY(m_rig.showCamera(kRefusing, 0, kPosRefusing));
}

// The unit drops the listening connection: listening stops with one warning
// and the action unchecked.
void TstSound::lostListeningConnection()
{
    QVERIFY(oneTile(kPosEightBit));
    ModalAnswer answers;
    const QString lost = QStringLiteral("Cannot play the audio data for network problems.");
    ui()->actionAudio->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts().count(lost), 1, kWaitMs);
    QVERIFY(!ui()->actionAudio->isChecked());
    QVERIFY(!window()->audioIn);
    QVERIFY(!window()->audioPlay);
    QVERIFY(!tileAt(kPosEightBit)->liveAudio);
    QTest::qWait(1000);
    QVERIFY2(answers.texts().count(lost) == 1, qPrintable(answers.texts().join('\n')));
    QVERIFY(m_emulator8.log().contains(QLatin1String("listening connection dropped")));
}

// Playback sound needs a running playback whose master tile has a view.
void TstSound::playbackListeningRefusals()
{
    VideoWindow *playback = g_videoWindows[VIDEO_WINDOW_PLAYBACK];
    ZarimCanvas *tile = playback->canvasAt(0);
    tile->setSite(m_rig.site(kNvr), 0);
    playback->canvasSelected(0);
    QCOMPARE(g_currentVideoWindow, playback);
    window()->setAudio(true);
    QVERIFY(!ui()->actionAudio->isChecked());
    window()->playbackRunning = true;
    window()->setAudio(true);
    QVERIFY(!ui()->actionAudio->isChecked());
    QVERIFY(!window()->audioPlay);
    window()->playbackRunning = false;
    tile->clearSite();
    m_rig.live()->canvasSelected(kPosNvr);
}

QTEST_MAIN(TstSound)
#include "tst_sound.moc"
