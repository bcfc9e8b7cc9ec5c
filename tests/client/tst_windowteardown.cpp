// The main window ends cleanly: whatever it had going when it is destroyed
// (talking through the microphone, the bell, the map editor) is released
// while it is whole, and calls that are already due for it when its
// destructor starts never reach it: not its own delayed calls, not a queued
// signal, and nothing at all once its own part is gone.
//
// The sound devices close through a PulseAudio server of the test's own,
// whose client library runs the event loop while a device closes: that is
// what delivered the due calls in the middle of the teardown.
#include "alarmoptions.h"
#include "livecontrolrig.h"

#include "client/forms/mainwindowform.h"
#include "client/events/kyalarmbell.h"
#include "common/options/kysoftwareoptions.h"
#include "common/unit/zarimevents.h"
#include "tests/support/duecalls.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/pulseaudioserver.h"

#include <QAudioSource>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QByteArray kUnit = "{a0000000-0000-4000-8000-000000000001}";
constexpr int kCameras = 4;
constexpr int kRate = 8000;
constexpr int kWaitMs = 20000;

// What the main window has going when it is destroyed.
enum Running { Talking, TalkEnded, BellRinging, MapEditorOpen };

} // namespace

class TstWindowTeardown : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void nothingReachesTheWindowWhileItGoes_data();
    void nothingReachesTheWindowWhileItGoes();

private:
    QTemporaryDir m_dir;
    PulseAudioServer m_pulse;
    EmulatorProcess m_emulator;
};

void TstWindowTeardown::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString fifo = m_dir.filePath(QStringLiteral("mic.fifo"));
    QVERIFY2(m_pulse.start(m_dir.filePath(QStringLiteral("pulse")), PulseAudioServer::pipeSourceConfig(fifo, kRate)),
             "the test's own PulseAudio server must start");
    QVERIFY(m_pulse.startFeeding(fifo, toneSamples(1000, kRate, 1.0)));
    QVERIFY2(m_emulator.start({"--unit-cameras", QString::number(kCameras), "--fps", "2", "--audio-codec", "pcm"}),
             qPrintable(m_emulator.errorString()));
}

void TstWindowTeardown::cleanupTestCase()
{
    m_emulator.stop();
    m_pulse.stop();
}

void TstWindowTeardown::nothingReachesTheWindowWhileItGoes_data()
{
    QTest::addColumn<int>("running");
    QTest::addColumn<bool>("allClosedFirst");
    QTest::newRow("talking") << int(Talking) << false;
    // As the program ends after the operator talked: All Close, then the window goes.
    QTest::newRow("talk ended by All Close") << int(TalkEnded) << true;
    QTest::newRow("bell ringing") << int(BellRinging) << false;
    QTest::newRow("map editor open") << int(MapEditorOpen) << false;
}

void TstWindowTeardown::nothingReachesTheWindowWhileItGoes()
{
    QFETCH(int, running);
    QFETCH(bool, allClosedFirst);

    RigUnit unit{kUnit, "Lobby NVR", KY_UNIT_TYPE_NVR, m_emulator.port(), {}, 2};
    for (int c = 0; c < kCameras; ++c)
        unit.cameraNames << QStringLiteral("CAM%1").arg(c + 1);
    LiveControlRig rig;
    QVERIFY(rig.start({unit}));
    MainWindow *window = rig.window;
    QVERIFY2(rig.waitForUnits(), qPrintable(m_emulator.log()));

    QProcess *editor = window->editorProcess;
    switch (running) {
    case Talking:
    case TalkEnded:
        QVERIFY(rig.showCamera(kUnit, 0, 0));
        window->ui->actionMicrophone->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(window->micStream, kWaitMs);
        break;
    case BellRinging: {
        // An alarm input, with the options that ring the bell for it.
        window->bellPath = QStringLiteral(TESSIV_BELL_WAV);
        ringOnAlarmInputs(window->softwareOptions->form());
        window->softwareOptions->applyOptionVariables();
        window->unitEventReceived(QString::fromLatin1(kUnit), 0, 1700000000, 0, ZARIM_EVENT_ALARM_ON, QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(window->bellSound && window->bellSound->isPlaying(), kWaitMs);
        break;
    }
    case MapEditorOpen:
        editor->start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(editor->waitForStarted());
        break;
    }
    if (allClosedFirst) {
        window->mainAllClose();
        QVERIFY(!window->micStream);
    }

    // The window's slots must not hear of the editor's end either.
    bool editorEndedWhileDeleting = false;
    QObject::connect(editor, &QProcess::finished, [&] { editorEndedWhileDeleting = true; });
    DueCalls<MainWindow> calls(window, window->delayedCalls());
    rig.window = nullptr;
    g_mainWindow = nullptr;
    calls.deleteObject();

    QVERIFY2(calls.ranHalfDestroyed.isEmpty(), qPrintable(calls.ranHalfDestroyed.join(QLatin1String(", "))));
    QVERIFY2(!calls.ran.contains(QLatin1String("a queued call")), qPrintable(calls.ran.join(QLatin1String(", "))));
    QVERIFY2(!calls.ran.contains(QLatin1String("its own delayed call")),
             qPrintable(calls.ran.join(QLatin1String(", "))));
    if (running == MapEditorOpen)
        QVERIFY(editorEndedWhileDeleting);
}

QTEST_MAIN(TstWindowTeardown)
#include "tst_windowteardown.moc"
