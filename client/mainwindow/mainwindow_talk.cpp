// Talking to a unit through the PC's microphone: the Microphone and NVR
// Microphone actions, the capture of the default input in the unit's own
// format, the hand-over of each block to the talking tile, the unit's
// answer, and every way talking ends.
#include "client/forms/mainwindowform.h"
#include "client/shell/kymessagebox.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"

#include <QAudioSource>
#include <QMediaDevices>

namespace {

// One block handed to the tile; its view keeps one block of this size.
constexpr int kMicBlockBytes = 4096;
constexpr uint kDefaultMicRate = 16000;
constexpr uint kDefaultMicBits = 16;
// Flips an unsigned 8-bit sample into the signed one units take.
constexpr char kSignBit = char(0x80);

} // namespace

void MainWindow::setMic(bool on)
{
    switchTalk(ui->actionMicrophone, actionNvrMicrophone, on, false);
}

void MainWindow::setNvrMic(bool on)
{
    switchTalk(actionNvrMicrophone, ui->actionMicrophone, on, true);
}

void MainWindow::switchTalk(QAction *action, QAction *other, bool on, bool wholeUnit)
{
    // What an earlier talk captured is not handed on any more.
    stopCapture();
    if (on) {
        if (!startTalk(action, wholeUnit)) {
            action->setChecked(false);
            return;
        }
        other->setEnabled(false);
        return;
    }
    disableMicAll();
    enableTalkActions(currentTabIndex() == KY_PAGE_PLAYBACK);
}

bool MainWindow::startTalk(QAction *action, bool wholeUnit)
{
    ZarimCanvas *tile = g_selectedCanvas;
    if (!tile || !tile->hasSite() || !tile->hasView()) {
        KY_LOG << action->text() << ": no camera with a running view is selected";
        return false;
    }
    // The NVR action talks to the NVR of the selected tile's camera.
    if (wholeUnit && tile->site()->type != KY_UNIT_TYPE_NVR) {
        KY_LOG << action->text() << ": the selected camera's unit is not an NVR";
        return false;
    }
    micCanvas = tile;
    // The operator learns why in the window, as with the other refusals of
    // sound; the action is unchecked again by the caller.
    const QString refusal = initializeMic(uint(tile->audioSampleRate()), uint(tile->audioSampleBits()));
    if (!refusal.isEmpty()) {
        KYMessageBox::warning(this, refusal);
        return false;
    }
    micStream = micInput->start();
    if (!micStream) {
        KY_WARN << "the microphone cannot be started, error" << micInput->error();
        KYMessageBox::warning(this, tr("The microphone cannot be started.\nTalking is not possible."));
        return false;
    }
    connect(micStream, &QIODevice::readyRead, this, &MainWindow::micReadMore);
    // The tile first turns every other tile's talk off (disableMicAll).
    tile->setMic(true, wholeUnit);
    return true;
}

QString MainWindow::initializeMic(uint sampleRate, uint sampleBits)
{
    if (sampleRate == 0 || sampleBits == 0) {
        sampleRate = kDefaultMicRate;
        sampleBits = kDefaultMicBits;
    }
    // The unit decides the format; the bytes go to it as captured.
    QAudioFormat::SampleFormat sampleFormat = QAudioFormat::Unknown;
    switch (sampleBits) {
    case 8:
        sampleFormat = QAudioFormat::UInt8;
        break;
    case 16:
        sampleFormat = QAudioFormat::Int16;
        break;
    case 32:
        sampleFormat = QAudioFormat::Int32;
        break;
    default:
        KY_WARN << "Mic sampleSize:" << sampleBits << "cannot be captured: talking is not possible";
        return tr("The unit's audio format (%1 bits) cannot be captured.\nTalking is not possible.").arg(sampleBits);
    }
    micDevice = QMediaDevices::defaultAudioInput();
    if (micDevice.isNull()) {
        KY_WARN << "no audio input device: talking is not possible";
        return tr("No microphone is available on this PC.\nTalking is not possible.");
    }
    micFlipSign = sampleFormat == QAudioFormat::UInt8;
    micFormat = QAudioFormat();
    micFormat.setSampleRate(int(sampleRate));
    micFormat.setChannelCount(1);
    micFormat.setSampleFormat(sampleFormat);
    KY_LOG << "Mic sampleRate:" << sampleRate << "sampleSize:" << sampleBits;
    if (!micDevice.isFormatSupported(micFormat))
        KY_LOG << "Default format not supported - trying to use nearest";
    delete micInput;
    micInput = new QAudioSource(micDevice, micFormat, this);
    return QString();
}

void MainWindow::micReadMore()
{
    if (!micInput || !micStream)
        return;
    micBuffer.resize(kMicBlockBytes);
    const qint64 length = micStream->read(micBuffer.data(), kMicBlockBytes);
    if (length <= 0)
        return;
    micBuffer.resize(int(length));
    if (micFlipSign) {
        for (char &sample : micBuffer)
            sample ^= kSignBit;
    }
    if (micCanvas)
        micCanvas->sendMicData(micBuffer.constData(), int(length));
}

void MainWindow::disableMicAll()
{
    for (VideoWindow *window : g_videoWindows) {
        if (!window)
            continue;
        for (ZarimCanvas *tile : window->ring())
            tile->setMic(false, false);
    }
}

void MainWindow::playMic(bool granted, bool toUnit)
{
    // The answer goes to the action that asked.
    QAction *asking = toUnit ? actionNvrMicrophone : ui->actionMicrophone;
    if (asking->isChecked() != granted)
        asking->setChecked(granted);
    if (!granted)
        endTalk();
}

void MainWindow::stopCapture()
{
    if (micStream) {
        disconnect(micStream, nullptr, this, nullptr);
        micStream = nullptr;
    }
    if (micInput && micInput->state() != QAudio::StoppedState)
        micInput->stop();
}

void MainWindow::releaseTalk()
{
    stopCapture();
    micCanvas = nullptr;
    delete micInput;
    micInput = nullptr;
}

void MainWindow::endTalk()
{
    stopCapture();
    enableTalkActions(currentTabIndex() == KY_PAGE_PLAYBACK);
}

void MainWindow::enableTalkActions(bool playbackPageShown)
{
    if (playbackPageShown)
        return;
    ui->actionMicrophone->setEnabled(!actionNvrMicrophone->isChecked());
    actionNvrMicrophone->setEnabled(!ui->actionMicrophone->isChecked());
}
