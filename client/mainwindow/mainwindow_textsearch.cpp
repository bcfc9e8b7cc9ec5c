// The text search dialog of a playback: opened for the playback site (one
// at a time, playback paused meanwhile), a chosen hit followed on the time
// line, and forward play resumed when the dialog goes away.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/playback/kytextsearch.h"

#include <QLabel>

void MainWindow::doTextSearch()
{
    if (!playbackGuard())
        return;
    if (!textSearchDialog) {
        textSearchDialog = new KYTextSearch(nullptr);
        connect(textSearchDialog, &KYTextSearch::textSearchTime, this, &MainWindow::slotTextSearchPlayback,
                Qt::QueuedConnection);
        connect(textSearchDialog, &KYTextSearch::sigClosedTextSearch, this, &MainWindow::slotClosedSearch);
    }
    if (!textSearchDialog->setCanvas(playbackMasterTile())) {
        disconnect(textSearchDialog, nullptr, this, nullptr);
        delete textSearchDialog;
        textSearchDialog = nullptr;
        slotClosedSearch();
        return;
    }
    if (textSearchDialog->isMinimized())
        textSearchDialog->showNormal();
    textSearchDialog->show();
    playbackPause();
}

void MainWindow::slotTextSearchPlayback(long time, bool jumped)
{
    // The dialog has moved the playback already; the time line follows.
    playbackForward();
    playbackTimeUpdate(time, jumped);
}

void MainWindow::slotClosedSearch()
{
    if (playbackGuard() && ui->labelPlaySpeed->text() == QLatin1String("||"))
        playbackForward();
}
