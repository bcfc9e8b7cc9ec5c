// Run-time sizing of the dock contents the form leaves to the window.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow.h"

#include <cmath>

void MainWindow::sizePlaybackTimeBar()
{
    // The playback panel has no layout: the time line and the channel labels
    // follow the size of the playback dock's contents.
    constexpr int kLeftPart = 270;
    constexpr int kTopPart = 80;
    constexpr int kChannelRows = 16;
    const int width = ui->dockPlaybackContents->width();
    const int height = ui->dockPlaybackContents->height();
    ui->frameTimeBar->resize(width - kLeftPart, height - kTopPart);

    const int rowHeight = static_cast<int>(std::ceil((height - kTopPart) / double(kChannelRows)));
    for (int i = 0; i < kChannelRows; ++i) {
        ui->labelCh[i]->resize(40, rowHeight);
        ui->labelCh[i]->move(220, 30 + i * rowHeight);
    }
    channelLabelCount = kChannelRows;
}
