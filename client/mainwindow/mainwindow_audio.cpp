// Listening to a camera: the Audio action, the live listening connection,
// playback sound through the playback master tile, the one audio player, and
// everything that ends listening.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/media/audioplay.h"
#include "common/tiles/screendivision.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"
#include "common/unit/kysinglecontrol.h"

#include <QMessageBox>

void MainWindow::setAudio(bool on)
{
    ZarimCanvas *tile = g_selectedCanvas;
    if (on) {
        ui->actionAudio->setChecked(true);
    } else {
        releaseAudioIn();
        if (audioCanvas) {
            audioCanvas->liveAudio = false;
            if (audioCanvas->isSelfPainting())
                audioCanvas->update();
        }
        audioCanvas = nullptr;
        if (g_playbackMasterCanvas)
            g_playbackMasterCanvas->setPlaybackAudio(false, 0);
        ui->actionAudio->setChecked(false);
        releaseAudioPlay();
    }
    const int role = g_currentVideoWindow ? g_currentVideoWindow->role : -1;
    switch (role) {
    case VIDEO_WINDOW_MAIN:
    case VIDEO_WINDOW_SUB:
        if (on && !startLiveListening(tile))
            ui->actionAudio->setChecked(false);
        return;
    case VIDEO_WINDOW_PLAYBACK:
        if (on && !startPlaybackListening(tile))
            ui->actionAudio->setChecked(false);
        return;
    default:
        KY_LOG << "setAudio: Not found windowID:" << role;
    }
}

bool MainWindow::startLiveListening(ZarimCanvas *tile)
{
    if (!tile || !tile->hasSite())
        return false;
    if (!tile->hasAudio()) {
        QMessageBox::information(this, QLatin1String(KY_PRODUCT_NAME), tr("This channel does not set up audio."),
                                 QMessageBox::Ok);
        return false;
    }
    releaseAudioIn();
    if (audioCanvas && audioCanvas != tile)
        audioCanvas->liveAudio = false;
    audioIn = new KYSingleControl(*tile->site(), true, KYSingleControl::SINGLE_CONTROL_AUDIO_IN);
    // What a worker queued is dropped once it is no longer the current one.
    const quint64 serial = ++audioInSerial;
    const auto current = [this, serial] { return audioIn && serial == audioInSerial; };
    connect(
        audioIn, &KYSingleControl::startAudio, this,
        [this, current](uint rate, uint bits) {
            if (current())
                startAudio(rate, bits);
        },
        Qt::QueuedConnection);
    connect(
        audioIn, &KYSingleControl::playAudio, this,
        [this, current](const QByteArray &pcm) {
            if (current())
                playAudio(pcm);
        },
        Qt::QueuedConnection);
    connect(
        audioIn, &KYSingleControl::sigConnectionLost, this,
        [this, current](int reason) {
            if (current())
                listeningLost(reason);
        },
        Qt::QueuedConnection);
    if (!audioIn->startAudioIn()) {
        releaseAudioIn();
        KY_LOG << "@ Error audioIn->startAudioIn";
        return false;
    }
    tile->liveAudio = true;
    if (tile->isSelfPainting())
        tile->update();
    audioCanvas = tile;
    return true;
}

bool MainWindow::startPlaybackListening(ZarimCanvas *tile)
{
    // The playback window's tiles hand their sound over only while the
    // master plays the channel's sound; it plays nothing without a view.
    ZarimCanvas *master = g_playbackMasterCanvas;
    if (!playbackRunning || !master || !tile || !tile->hasSite()) {
        KY_LOG << "no remote playback to listen to";
        return false;
    }
    if (!master->setPlaybackAudio(true, tile->site()->curChannel)) {
        KY_LOG << "the playback master has no running view";
        return false;
    }
    master->setPlaybackAudioDelay(playbackAudioDelay);
    startAudio(uint(master->audioSampleRate()), uint(master->audioSampleBits()));
    return true;
}

void MainWindow::releaseAudioIn()
{
    if (!audioIn)
        return;
    audioIn->stopAudioIn();
    delete audioIn;
    audioIn = nullptr;
}

void MainWindow::releaseAudioPlay()
{
    if (!audioPlay)
        return;
    disconnect(audioPlay, nullptr, this, nullptr);
    delete audioPlay;
    audioPlay = nullptr;
}

void MainWindow::startAudio(uint sampleRate, uint sampleBits)
{
    releaseAudioPlay();
    audioPlay = new AudioPlay(int(sampleRate), int(sampleBits), this);
    const quint64 serial = ++audioPlaySerial;
    // Queued: the player reports from inside its output's notification, and
    // the answer deletes the player.
    connect(
        audioPlay, &AudioPlay::sigAudioStatus, this,
        [this, serial](bool ok, bool formatProblem) {
            if (audioPlay && serial == audioPlaySerial)
                slotAudioStatus(ok, formatProblem);
        },
        Qt::QueuedConnection);
}

void MainWindow::playAudio(const QByteArray &pcm)
{
    if (audioPlay)
        audioPlay->play(pcm);
}

void MainWindow::slotAudioStatus(bool ok, bool formatProblem)
{
    if (ok)
        return;
    setAudio(false);
    warnAudioProblem(formatProblem);
}

void MainWindow::listeningLost(int reason)
{
    KY_WARN << "listening connection ended, reason" << reason;
    setAudio(false);
    warnAudioProblem(false);
}

void MainWindow::warnAudioProblem(bool formatProblem)
{
    QMessageBox box(QMessageBox::Warning, QLatin1String(KY_PRODUCT_NAME),
                    tr("Cannot play the audio data for network problems%1")
                        .arg(formatProblem ? QStringLiteral(" or audio format.") : QStringLiteral(".")),
                    QMessageBox::Ok);
    box.exec();
}

void MainWindow::slotStopView(const QString &uuid, int channel)
{
    // The talking tile's view is gone: its talk cannot go on.
    auto *tile = qobject_cast<ZarimCanvas *>(sender());
    if (tile && tile == micCanvas && (ui->actionMicrophone->isChecked() || actionNvrMicrophone->isChecked())) {
        ui->actionMicrophone->setChecked(false);
        actionNvrMicrophone->setChecked(false);
        endTalk();
    }
    if (!ui->actionAudio->isChecked() || !audioIn || !audioIn->matchesChannel(uuid, channel))
        return;
    setAudio(false);
    refreshAudioAvailability();
}

void MainWindow::updateAudioAction()
{
    if (ui->actionAudio->isEnabled()) {
        if (ui->actionAudio->isChecked())
            setAudio(false);
        ui->actionAudio->setEnabled(false);
    }
    refreshAudioAvailability();
}
