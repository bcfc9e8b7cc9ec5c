// Keeping what the tiles show: "Save Screen" and "Print Screen" take the
// selected tile's last picture with its caption, time and an optional memo;
// "Capture Screen" grabs a whole video window into the preview dialog.
#include "client/capture/kycaptureoutput.h"
#include "client/capture/memodlg.h"
#include "client/capture/zarimcapture.h"
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/shell/kyfiledialog.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"
#include "common/capture/kycapturepicture.h"
#include "platform/log/tracelog.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"

#include <QDir>
#include <QMessageBox>
#include <QPrinter>

namespace {

// The printed page of "Print Screen": caption and time, the picture from
// y 80, the memo 30 pixels below it.
constexpr int kPrintPictureTop = 80;
constexpr int kPrintMemoGap = 30;
// The preview dialog around a grabbed window: 5 pixels at either side, the
// memo row below.
constexpr int kCaptureExtraWidth = 10;
constexpr int kCaptureExtraHeight = 40;

// Shared by saveScreen() and printScreen(). exec() blocks, so the caller returns only after the
// user has closed the box.
void warnNoVideo(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QLatin1String(KY_PRODUCT_NAME), text, QMessageBox::Ok);
    box.exec();
}

// Reads through tile->site() without a test, so callers check the tile and hasSite() first. The
// channel is the one current at the time of the call.
QString captionOf(const ZarimCanvas *tile)
{
    return KYCapturePicture::caption(siteText(tile->site()->name), tile->site()->curChannel, tile->cameraNameText());
}

} // namespace

// An empty result stands both for a cancelled dialog and for an empty memo. The "Memo : " prefix
// is added only to real text, so callers can tell by isEmpty() whether there is a memo to draw.
QString MainWindow::askMemo()
{
    MemoDlg dialog(nullptr);
    // Cancelling the memo does not cancel the save or the print.
    if (dialog.exec() != QDialog::Accepted || dialog.memo.isEmpty())
        return QString();
    return tr("Memo : ") + dialog.memo;
}

// Works on g_selectedCanvas, whichever window the request came from. The picture is fetched before
// the memo and file dialogs open, so a tile without video is refused before the user is asked for
// anything.
void MainWindow::saveScreen()
{
    ZarimCanvas *tile = g_selectedCanvas;
    QImage picture;
    // The order of the tests matters: hasSite() needs a tile, and getLastImage() is asked only
    // once both are known to be there.
    if (!tile || !tile->hasSite() || !tile->getLastImage(&picture)) {
        warnNoVideo(tr("Video not available"));
        return;
    }
    const QString memo = askMemo();
    // The band goes on first and the stamp below is then drawn on the result. Without a memo the
    // picture goes on to the stamp as it was fetched.
    if (!memo.isEmpty())
        picture = KYCapturePicture::withMemoBand(picture, memo);
    const QString caption = captionOf(tile);
    KYCapturePicture::stamp(&picture, caption, tile->timeText(), KYCapturePicture::osdColor(osdFontColor));
    // After a first save the dialog starts from the full path of the last file, before that from
    // the home folder.
    const QString start = g_lastCaptureFile.isEmpty() ? QDir::homePath() : g_lastCaptureFile;
    const QString path = KYFileDialog::getSaveFileName(this, tr("Save Capture File"), start,
                                                       QStringLiteral("JPEG (*.jpg);;PNG (*.png);;BMP (*.bmp)"));
    // Cancelling here drops the stamped picture and leaves the remembered path as it was.
    if (path.isEmpty())
        return;
    // Remembered before the write and whatever its result, so a retry after a failed save starts
    // from the same path.
    g_lastCaptureFile = path;
    const KYCapturePicture::SaveResult result = KYCapturePicture::save(picture, path);
    KY_LOG << "capture" << caption << "to" << path << "saved" << (result == KYCapturePicture::SaveResult::Saved);
    KYCaptureOutput::reportSave(result, path);
}

// Differs from saveScreen() in two ways. A missing tile or site ends it silently, and only a
// missing picture brings the warning. The picture is also left unmarked: head lines and memo go to
// print() separately and are laid out on the page.
void MainWindow::printScreen()
{
    ZarimCanvas *tile = g_selectedCanvas;
    if (!tile || !tile->hasSite())
        return;
    QImage picture;
    if (!tile->getLastImage(&picture)) {
        warnNoVideo(tr("Video not available\n"));
        return;
    }
    const QString memo = askMemo();
    // Caption and time of the moment the picture was taken.
    KYCaptureOutput::Page page;
    page.headLines = {captionOf(tile), tile->timeText()};
    page.pictureTop = kPrintPictureTop;
    page.memoGap = kPrintMemoGap;
    // Asked after the memo; a null printer ends the job without a message. The unique_ptr owns the
    // printer until this function returns, so it outlives the print() call that borrows it.
    const std::unique_ptr<QPrinter> printer = KYCaptureOutput::choosePrinter();
    if (!printer)
        return;
    KYCaptureOutput::print(printer.get(), picture, memo, page);
}

// Picks one window in a fixed order: the playback window while playback runs, else the main alarm
// window if it is visible, else the main video window. Running playback therefore wins over a
// visible alarm window.
void MainWindow::captureMainScreen()
{
    VideoWindow *window = g_videoWindows[VIDEO_WINDOW_MAIN];
    if (playbackRunning)
        window = g_videoWindows[VIDEO_WINDOW_PLAYBACK];
    else if (alarmWindows[VIDEO_WINDOW_MAIN] && alarmWindows[VIDEO_WINDOW_MAIN]->isVisible())
        window = alarmWindows[VIDEO_WINDOW_MAIN];
    showCapture(window);
}

// The second screen has no playback case: its alarm window is taken when visible, otherwise its
// video window.
void MainWindow::captureSubScreen()
{
    VideoWindow *window = g_videoWindows[VIDEO_WINDOW_SUB];
    if (alarmWindows[VIDEO_WINDOW_SUB] && alarmWindows[VIDEO_WINDOW_SUB]->isVisible())
        window = alarmWindows[VIDEO_WINDOW_SUB];
    showCapture(window);
}

// Common end of both capture slots. A missing window or a failed grab ends it without a message.
void MainWindow::showCapture(VideoWindow *window)
{
    if (!window)
        return;
    int width = 0, height = 0;
    QImage *picture = window->grabScreen(&width, &height);
    if (!picture)
        return;
    ZarimCapture dialog(nullptr);
    // The dialog is fixed to the size of the grab plus the margins: a 640 by 480 picture gives a
    // dialog of 650 by 520.
    dialog.setFixedSize(width + kCaptureExtraWidth, height + kCaptureExtraHeight);
    dialog.resize(width + kCaptureExtraWidth, height + kCaptureExtraHeight);
    dialog.init(picture, width, height);
    dialog.exec();
}

// Save and print from the second screen share the main window's slots, because those go by the
// selected tile. Capture needs a slot for each screen, because it goes by window.
void MainWindow::connectCaptureSignals()
{
    connect(ui->actionTbSaveScreen, &QAction::triggered, this, &MainWindow::saveScreen);
    connect(ui->actionTbPrintScreen, &QAction::triggered, this, &MainWindow::printScreen);
    connect(ui->actionTbCaptureScreen, &QAction::triggered, this, &MainWindow::captureMainScreen);
    // Both windows must exist before this runs: connect() with a null sender makes no connection.
    for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_SUB], alarmWindows[VIDEO_WINDOW_SUB]}) {
        connect(window, &VideoWindow::saveScreen, this, &MainWindow::saveScreen);
        connect(window, &VideoWindow::printScreen, this, &MainWindow::printScreen);
        connect(window, &VideoWindow::captureScreen, this, &MainWindow::captureSubScreen);
    }
}
