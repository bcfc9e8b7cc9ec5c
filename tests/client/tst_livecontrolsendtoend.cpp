// The live tile controls end to end, under the test's own X server and
// PulseAudio server: the main window built and logged in as the program
// does it, an emulated unit, mouse clicks on the site tree, the tool bars'
// buttons and the docks. The operator hears the camera's tone, talks with
// the microphone's tone, holds a PTZ button, switches a relay, saves a PNG,
// prints a PDF, sees the captured window in the preview, and after All
// Close nothing listens, talks or captures.
#include "emulatedprogram.h"
#include "livecontrolrig.h"
#include "tilepictures.h"
#include "x11input.h"

#include "client/capture/zarimcapture.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "common/media/audioplay.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kysitemanager.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/pdfpages.h"
#include "tests/support/pulseaudioserver.h"

#include <QAudioSource>
#include <QDockWidget>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

constexpr int kWaitMs = 60000;
constexpr int kRate = 8000;
constexpr double kListenTone = 440;
constexpr double kTalkTone = 1000;
const QString kUnit = QString::fromLatin1(emulatedUuid(0));

// The talk or listening streams the sound server has open for this process.
int soundStreams(const char *kind)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QLatin1String(kind)});
    if (!pactl.waitForFinished(10000))
        return -1;
    return pactl.readAllStandardOutput().count('\n');
}

} // namespace

class TstLiveControlsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void listeningCarriesTheCamerasTone();
    void talkingCarriesTheMicrophonesTone();
    void ptzHoldAndRelayClick();
    void saveCaptureAndPrint();
    void allCloseEndsSoundAndCapture();

private:
    void click(QAction *action);
    void clickWidget(QWidget *widget);
    siteInfo *site() const { return m_window->siteManager->findSite(kUnit); }
    VideoWindow *live() const { return g_videoWindows[VIDEO_WINDOW_MAIN]; }
    Ui_MainWindow *ui() const { return m_window->ui; }

    X11Input m_input;
    QTemporaryDir m_dir;
    QString m_log, m_dump;
    PulseAudioServer m_pulse;
    EmulatedProgram m_program;
    EmulatorProcess &m_emulator = m_program.emulator;
    MainWindow *m_window = nullptr;
    int m_mark = 0;
};

void TstLiveControlsEndToEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_input.ready(), "needs the X server's XTEST extension");
    const QString fifo = m_dir.filePath(QStringLiteral("mic.fifo"));
    QVERIFY2(m_pulse.start(m_dir.filePath(QStringLiteral("pulse")), PulseAudioServer::pipeSourceConfig(fifo, kRate)),
             "the test's own PulseAudio server must start");
    QVERIFY(m_pulse.startFeeding(fifo, toneSamples(kTalkTone, kRate, 1.0)));
    m_log = m_dir.filePath(QStringLiteral("control.jsonl"));
    m_dump = m_dir.filePath(QStringLiteral("talk.pcm"));
    m_program.emulatorArguments = {"--control-log", m_log, "--talk-dump", m_dump, "--audio-codec", "pcm",
                                   "--audio-frames", "3000", "--audio-interval-ms", "12"};
    const QString error = m_program.start(QStringLiteral("6"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_window = m_program.window.get();
    QTRY_VERIFY2_WITH_TIMEOUT(site() && site()->channelItems[3], qPrintable(m_emulator.log()), kWaitMs);

    // The operator clicks camera 1 in the site tree (the selection then
    // moves on to the next free tile), clicks its tile, then 1x1.
    QTreeWidget *tree = ui()->treeRSite;
    QTreeWidgetItem *camera = site()->channelItems[0];
    tree->scrollToItem(camera);
    QVERIFY(m_input.click(tree->viewport()->mapToGlobal(tree->visualItemRect(camera).center())));
    ZarimCanvas *tile = live()->canvasAt(0);
    QTRY_COMPARE(tile->cameraItem, camera);
    QVERIFY(m_input.click(tile->mapToGlobal(tile->rect().center())));
    QTRY_COMPARE(g_selectedCanvas, tile);
    click(ui()->action1x1);
    QTRY_COMPARE(live()->division, 1);
    QCOMPARE(g_selectedCanvas, tile);
    QImage picture;
    QTRY_VERIFY_WITH_TIMEOUT(tile->isConnected() && tile->getLastImage(&picture), kWaitMs);
    QCOMPARE(tile->channel(), 0);
}

void TstLiveControlsEndToEnd::cleanupTestCase()
{
    const QString log = m_emulator.log();
    m_window = nullptr;
    m_program.stop();
    m_pulse.stop();
    const QStringList rejected = controlRejects(log);
    QVERIFY2(rejected.isEmpty(), qPrintable(rejected.join(QLatin1Char('\n'))));
}

void TstLiveControlsEndToEnd::click(QAction *action)
{
    for (QToolBar *bar : {ui()->tbPlayback, ui()->tbScreen}) {
        QWidget *button = bar->widgetForAction(action);
        if (!button)
            continue;
        // A tool bar wider than the screen keeps its last buttons in its
        // extension menu; the action is then chosen as that menu would.
        if (button->isVisible())
            clickWidget(button);
        else
            action->trigger();
        return;
    }
    QFAIL(qPrintable(action->objectName() + QStringLiteral(" is on no tool bar")));
}

void TstLiveControlsEndToEnd::clickWidget(QWidget *widget)
{
    QVERIFY2(widget->isVisible() && widget->isEnabled(), qPrintable(widget->objectName()));
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    QWidget *under = QApplication::widgetAt(at);
    QVERIFY2(under == widget || widget->isAncestorOf(under),
             qPrintable(widget->objectName() + QStringLiteral(" is covered by ") +
                        (under ? QString::fromLatin1(under->metaObject()->className()) + QLatin1Char(' ') +
                                     under->objectName()
                               : QStringLiteral("nothing at %1,%2 on a screen of %3x%4")
                                     .arg(at.x()).arg(at.y())
                                     .arg(QGuiApplication::primaryScreen()->size().width())
                                     .arg(QGuiApplication::primaryScreen()->size().height()))));
    QVERIFY(m_input.click(at));
    QApplication::processEvents();
}

void TstLiveControlsEndToEnd::listeningCarriesTheCamerasTone()
{
    const QString recording = m_dir.filePath(QStringLiteral("heard.raw"));
    QVERIFY(m_pulse.startRecording(recording, kRate));
    QTest::qWait(300);
    click(ui()->actionAudio);
    QTRY_VERIFY(ui()->actionAudio->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->audioPlay, kWaitMs);
    // Recorded until a second of it carries the camera's tone.
    const auto toneHeard = [this] { return toneStandsOut(m_pulse.recorded(), kListenTone, kTalkTone, kRate); };
    static_cast<void>(QTest::qWaitFor(toneHeard, kWaitMs));
    const QByteArray heard = m_pulse.stopRecording();
    QVERIFY(heard.size() > kRate * 2);
    QVERIFY2(goertzelPower(heard, kListenTone, kRate) > 100 * goertzelPower(heard, kTalkTone, kRate),
             "the camera's tone must be heard");
    QVERIFY(live()->canvasAt(0)->liveAudio);
}

void TstLiveControlsEndToEnd::talkingCarriesTheMicrophonesTone()
{
    const qint64 dumped = QFileInfo(m_dump).size();
    click(ui()->actionMicrophone);
    QTRY_VERIFY(ui()->actionMicrophone->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_dump).size() - dumped >= kRate, kWaitMs);
    QFile dump(m_dump);
    QVERIFY(dump.open(QIODevice::ReadOnly) && dump.seek(dumped));
    const QByteArray talk = dump.readAll();
    QVERIFY2(goertzelPower(talk, kTalkTone, kRate) > 100 * goertzelPower(talk, kListenTone, kRate),
             "the microphone's tone must reach the unit");
    // Listening goes on meanwhile.
    QVERIFY(ui()->actionAudio->isChecked());
}

// The grab button, a held Up button and an On click of relay 1.
void TstLiveControlsEndToEnd::ptzHoldAndRelayClick()
{
    m_mark = controlLogLines(m_log);
    // The control docks share one place: each is brought to the front before
    // its buttons are clicked.
    const auto bringUp = [](QDockWidget *dock, QWidget *button) {
        dock->show();
        dock->raise();
        return QTest::qWaitFor([button] {
            return QGuiApplication::primaryScreen()->geometry().contains(
                button->mapToGlobal(button->rect().center()));
        });
    };
    QVERIFY(bringUp(ui()->dockPTZ, ui()->btnPtzGrapControl));
    QVERIFY(ui()->dockPTZContents->isEnabled());
    clickWidget(ui()->btnPtzGrapControl);
    QTRY_VERIFY(live()->canvasAt(0)->isPtzMode());
    QPushButton *up = ui()->btnPtzMoveUp;
    QVERIFY(m_input.press(up->mapToGlobal(up->rect().center())));
    QTRY_VERIFY_WITH_TIMEOUT(!requestsOf(controlLog(m_log, m_mark), "ptz").isEmpty(), kWaitMs);
    QVERIFY(m_input.release());
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(controlLog(m_log, m_mark), "ptz").size(), 2, kWaitMs);
    const QList<QJsonObject> ptz = requestsOf(controlLog(m_log, m_mark), "ptz");
    QCOMPARE(ptz[0].value("name").toString(), QStringLiteral("move"));
    QCOMPARE(ptz[0].value("tilt").toInt(), 1);
    QCOMPARE(ptz[0].value("tiltSpeed").toInt(), 1); // Auto starts at 1
    QCOMPARE(ptz[1].value("name").toString(), QStringLiteral("stop"));

    QVERIFY(bringUp(ui()->dockAlarmOutControl, ui()->btnAlarmOutOn1));
    clickWidget(ui()->btnAlarmOutOn1);
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(controlLog(m_log, m_mark), "relay").size(), 1, kWaitMs);
    const QJsonObject relay = requestsOf(controlLog(m_log, m_mark), "relay").first();
    QCOMPARE(relay.value("relay").toInt(), 0);
    QCOMPARE(relay.value("on").toInt(), 1);
    QVERIFY(bringUp(ui()->dockPTZ, ui()->btnPtzGrapControl));
    clickWidget(ui()->btnPtzGrapControl);
    QTRY_VERIFY(!live()->canvasAt(0)->isPtzMode());
}

void TstLiveControlsEndToEnd::saveCaptureAndPrint()
{
    const QString png = m_dir.filePath(QStringLiteral("shot.png"));
    const double dpi = screenPrinterDpi();
    CaptureOperator answers;
    answers.file = png;
    answers.pdf = m_dir.filePath(QStringLiteral("shot.pdf"));
    answers.page = QSize(600, 800);
    answers.dpi = dpi;
    click(ui()->actionTbSaveScreen);
    QTRY_COMPARE_WITH_TIMEOUT(answers.answered, QStringList({"MemoDlg", "QFileDialog"}), kWaitMs);
    QImageReader reader(png);
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(704, 480));

    click(ui()->actionTbPrintScreen);
    QTRY_COMPARE_WITH_TIMEOUT(answers.answered.mid(2), QStringList({"MemoDlg", "QPrintDialog"}), kWaitMs);
    QString error;
    const QList<QImage> pages = renderPdfPages(answers.pdf, dpi, &error);
    QVERIFY2(pages.size() == 1, qPrintable(error));
    const QRect picture = inkBounds(pages.first(), QRect(0, 75, 600, 410), 250);
    QVERIFY2(qAbs(picture.left() - 10) <= 1 && qAbs(picture.top() - 80) <= 1 && qAbs(picture.width() - 580) <= 2,
             qPrintable(QDebug::toString(picture)));

    // Capture Screen: the preview shows the grabbed window from (5, 5), as
    // the screen shows it.
    double alike = 0;
    QSize shown;
    answers.preview = [&](ZarimCapture *preview) {
        if (!QTest::qWaitForWindowExposed(preview))
            return;
        QTest::qWait(300);
        const QImage grabbed = preview->picture()->convertToFormat(QImage::Format_RGB32);
        shown = grabbed.size();
        const QImage screen = grabScreen().copy(QRect(preview->mapToGlobal(QPoint(5, 5)), grabbed.size()));
        alike = 1 - changedShare(screen, grabbed, grabbed.rect());
    };
    click(ui()->actionTbCaptureScreen);
    QTRY_COMPARE_WITH_TIMEOUT(answers.answered.size(), 5, kWaitMs);
    QCOMPARE(answers.answered.last(), QStringLiteral("ZarimCapture"));
    QVERIFY(shown.width() > 300 && shown.height() > 300);
    QVERIFY2(alike > 0.9, qPrintable(QString::number(alike)));
    // No capture was refused (the unit's own notices may come meanwhile).
    for (const QString &text : answers.texts())
        QVERIFY2(!text.contains(QLatin1String("not")), qPrintable(text));
}

// After All Close no listening connection, player, talk or capture is left:
// the unit gets the talk off, the sound server has no stream of ours open.
void TstLiveControlsEndToEnd::allCloseEndsSoundAndCapture()
{
    QVERIFY(m_window->micStream);
    QCOMPARE(soundStreams("source-outputs"), 1);
    m_mark = controlLogLines(m_log);
    click(ui()->actionAllClose);
    QTRY_VERIFY(!ui()->actionMicrophone->isChecked());
    QVERIFY(!ui()->actionAudio->isChecked());
    QVERIFY(!m_window->audioIn);
    QVERIFY(!m_window->audioPlay);
    QVERIFY(!m_window->micStream);
    QCOMPARE(m_window->micInput->state(), QAudio::StoppedState);
    QTRY_COMPARE_WITH_TIMEOUT(soundStreams("source-outputs"), 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(soundStreams("sink-inputs"), 0, kWaitMs);
    for (ZarimCanvas *tile : live()->ring())
        QVERIFY(!tile->hasView() && !tile->liveAudio);
    const qint64 dumped = QFileInfo(m_dump).size();
    QTest::qWait(500);
    QCOMPARE(QFileInfo(m_dump).size(), dumped);
}

QTEST_MAIN(TstLiveControlsEndToEnd)
#include "tst_livecontrolsendtoend.moc"
