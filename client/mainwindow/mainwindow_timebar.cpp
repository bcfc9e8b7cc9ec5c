// The playback panel's time bar: the time line and the month calendar in
// the panel, zooming the hour window, stepping it, first and last
// recording, going to a typed or clicked time, the labels around the time
// line, the speed label and the channel pages.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/playback/kywgcalendarbox.h"
#include "client/playback/kywgcalendarpanel.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/tiles/zarimcanvas.h"

#include <QDateTime>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Drives the playback time bar, whose hour window and channel page are held in timeBar, while
// playTime is the time being played. Seeks by step, typed time, log row or first and last
// recording end in seekPlayback, which asks the master tile to jump and then updates the time
// line. Zooming and paging change timeBar first and then redraw labels and calendarBox from it.
// createPlaybackWidgets has to run before the rest, because the layout code uses calendarBox
// without a test.
constexpr int kChannelLabelWidth = 40;
constexpr int kChannelLabelLeft = 220;
constexpr int kChannelLabelTop = 30;
constexpr int kTickTop = 13;
constexpr int kRightMargin = 20;
// A playback time in this year (on the unit's clock) is not known yet.
constexpr int kUnknownYear = 1970;

// Playback times are already on the unit's clock, so they are read as UTC to keep the PC's time
// zone out: 3600 gives 01:00 on any PC.
QDateTime unitClock(qint64 time)
{
    return QDateTime::fromSecsSinceEpoch(time, QTimeZone::utc());
}

// Uses the label's present width, so a label with new text must be resized first. A label 50 wide
// centred at 200 moves to 175.
void centreAt(QLabel *label, int x, int y)
{
    label->move(x - label->width() / 2, y);
}

} // namespace

void MainWindow::createPlaybackWidgets()
{
    calendarBox = new KYWGCalendarBox(ui->frameTimeBar);
    calendarPanel = new KYWGCalendarPanel(ui->frameCalendar);
    ui->verticalLayout_18->addWidget(calendarPanel);
    clearPlaybackCalendar();
    calendarBox->clearBox();
    resizePlaybackPanel(ui->dockPlaybackContents->size());
    placeChannelLabels(0, KYPlaybackTimeBar::kPageRows);
}

void MainWindow::resizePlaybackPanel(const QSize &size)
{
    const int w = size.width() - KYPlaybackTimeBar::kPanelLeftPart;
    const int h = size.height() - KYPlaybackTimeBar::kPanelTopPart;
    ui->frameTimeBar->resize(w, h);
    calendarBox->resize(w, h);
    // At least one row, because the row height below is divided by it.
    const int rows = playbackOneChannel ? 1 : std::max(timeBar.rows(), 1);
    const int gap = KYPlaybackTimeBar::kRowGap;
    // The rows share what is left after the gaps between them. With h 200, a gap of 4 and 4 rows
    // this is (204 - 16) / 4 = 47, and 4 * 47 plus 3 gaps of 4 fill the 200 again.
    calendarBox->setSize((h + gap - gap * rows) / rows, gap, w);
    calendarBox->setMode(timeBar.windowStart, timeBar.windowEnd(), timeBar.chStart, timeBar.chEnd, true);
    setTimebarLabels();
    setTimebarRange(true);
    if (playbackOneChannel)
        channelLabels[0]->resize(kChannelLabelWidth, std::max(h, 1));
    else
        placeChannelLabels(timeBar.chStart, timeBar.rows());
}

void MainWindow::placeChannelLabels(int first, int rows)
{
    // There are only kPageRows labels, and zero rows hides them all.
    rows = std::clamp(rows, 0, int(KYPlaybackTimeBar::kPageRows));
    const int h = ui->dockPlaybackContents->height() - KYPlaybackTimeBar::kPanelTopPart;
    // Rounded up so that the labels leave no gap at the bottom: 100 over 3 rows gives 34 each. The
    // lower limit of 1 covers a panel smaller than its top part.
    const int labelHeight = rows > 0 ? std::max(1, int(std::ceil(h / double(rows)))) : 0;
    for (int i = 0; i < KYPlaybackTimeBar::kPageRows; ++i) {
        QLabel *label = channelLabels[i];
        if (i >= rows) {
            label->hide();
            continue;
        }
        label->resize(kChannelLabelWidth, labelHeight);
        label->move(kChannelLabelLeft, kChannelLabelTop + i * labelHeight);
        label->setText(QStringLiteral("CH %1").arg(first + i + 1));
        label->show();
    }
}

// ---- labels -----------------------------------------------------------------------------------

void MainWindow::setTimebarLabels()
{
    // A list with fewer than five texts clears the remaining labels, as value() returns an empty
    // string past the end.
    const QStringList ticks = timeBar.tickLabels();
    QLabel *const labels[] = {ui->labelT1, ui->labelT2, ui->labelT3, ui->labelT4, ui->labelT5};
    for (int i = 0; i < 5; ++i)
        labels[i]->setText(ticks.value(i));
}

void MainWindow::setTimebarRange(bool fromPlayTime)
{
    QLabel *const ticks[] = {ui->labelT1, ui->labelT2, ui->labelT3, ui->labelT4, ui->labelT5};
    if (!fromPlayTime) {
        for (QLabel *label : ticks)
            label->hide();
        ui->labelPlaybackStart->hide();
        ui->labelPlaybackEnd->hide();
        ui->labelPlaybackCurrent->hide();
        return;
    }
    const QDateTime played = unitClock(playTime);
    // While the time bar is being dragged, slotMoveTimebar fills the edit and the played time must
    // not overwrite it.
    if (timeEditFollows)
        ui->timeEditPlayback->setTime(played.time());
    // Stays empty for an unknown time, which blanks the label and leaves the step buttons and hour
    // marks as they are.
    QString range;
    if (played.date().year() != kUnknownYear) {
        range = played.date().toString(g_dateFormat) + timeBar.rangeSuffix();
        const qint64 windowTime = timeBar.windowTime(playTime);
        // Stepping back needs a recording before the window, stepping on needs one at or after its
        // end. For a window starting at 36000 with 2 hours, next is enabled from a recEnd of
        // 43200.
        emit playbackScaleEnable(recStart < windowTime,
                                 recEnd >= windowTime + qint64(timeBar.scaleHours) * KYPlaybackTimeBar::kSecondsPerHour);
        // The hour marks under the range are shown while a time is played.
        for (QLabel *label : ticks)
            label->show();
    }
    ui->labelPlaybackCurrent->setText(range);
    // Must come before centreAt, which needs the width of the new text.
    ui->labelPlaybackCurrent->adjustSize();
    const int d = ui->dockPlaybackContents->width();
    const int half = (d - barLeft) / 2;
    ui->labelPlaybackStart->move(barLeft, 0);
    ui->labelPlaybackEnd->move(d - ui->labelPlaybackEnd->width() - kRightMargin, 0);
    centreAt(ui->labelPlaybackCurrent, barLeft + half, 0);
    ui->labelT1->move(barLeft, kTickTop);
    ui->labelT5->move(d - ui->labelT5->width() - kRightMargin, kTickTop);
    const int centre = barLeft + half;
    centreAt(ui->labelT3, centre, kTickTop);
    // A quarter of the bar, measured from the T1 position set above. With d 1000 and barLeft 260
    // the centre is 630 and q is 185, so T2 is centred at 445 and T4 at 815.
    const int q = (centre - ui->labelT1->x()) / 2;
    centreAt(ui->labelT2, ui->labelT1->x() + q, kTickTop);
    centreAt(ui->labelT4, centre + q, kTickTop);
    ui->labelPlaybackCurrent->show();
}

// ---- the hour window ------------------------------------------------------------------------------

void MainWindow::showZoomedWindow()
{
    ui->btnPlayZoomInScale->setEnabled(timeBar.canZoomIn());
    ui->btnPlayZoomOutScale->setEnabled(timeBar.canZoomOut());
    setTimebarLabels();
    setTimebarRange(true);
    calendarBox->setMode(timeBar.windowStart, timeBar.windowEnd(), timeBar.chStart, timeBar.chEnd, true);
}

void MainWindow::playbackZoomInScale()
{
    // Without playback the hour window is not touched, and a zoom that is refused needs no redraw.
    if (!playbackRunning || !timeBar.zoomIn(KYPlaybackTimeBar::hourOf(playTime)))
        return;
    showZoomedWindow();
}

void MainWindow::playbackZoomOutScale()
{
    if (!playbackRunning || !timeBar.zoomOut(KYPlaybackTimeBar::hourOf(playTime)))
        return;
    showZoomedWindow();
}

// The time line is updated even without a master tile or when the jump is refused; jumped then
// tells playbackTimeUpdate so.
bool MainWindow::seekPlayback(qint64 t, int offset)
{
    ZarimCanvas *master = playbackMasterTile();
    const bool jumped = master && master->requestChangeTime(int(t), offset);
    return playbackTimeUpdate(long(t), jumped);
}

void MainWindow::playbackPrevScale()
{
    if (!playbackRunning)
        return;
    const int step = timeBar.scaleHours * KYPlaybackTimeBar::kSecondsPerHour;
    // The step counts from the window's time, not from the played second: with 2 hours and a
    // window at 36000 the target is 28800 and the offset -7200.
    if (!seekPlayback(timeBar.windowTime(playTime) - step, -step))
        setTimebarLabels();
}

void MainWindow::playbackNextScale()
{
    if (!playbackRunning)
        return;
    const int step = timeBar.scaleHours * KYPlaybackTimeBar::kSecondsPerHour;
    if (!seekPlayback(timeBar.windowTime(playTime) + step, step))
        setTimebarLabels();
}

void MainWindow::playbackScaleSetEnable(bool prev, bool next)
{
    ui->btnPlayPrevScale->setEnabled(prev);
    ui->btnPlayNextScale->setEnabled(next);
}

// ---- seeks ---------------------------------------------------------------------------------------

void MainWindow::playbackFirst()
{
    if (!playbackGuard())
        return;
    seekPlayback(KYPlaybackTimeBar::firstTarget(recStart, direction), 0);
}

void MainWindow::playbackLast()
{
    if (!playbackGuard())
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch() - g_utcOffset;
    seekPlayback(KYPlaybackTimeBar::lastTarget(recEnd, now), 0);
}

void MainWindow::playbackTimeChange(int h, int m, int s)
{
    // The date stays that of the played day. 13:05:30 becomes 46800 + 300 + 30 = 47130 seconds
    // after its start.
    const qint64 t = KYPlaybackTimeBar::dayStart(playTime) + qint64(h) * KYPlaybackTimeBar::kSecondsPerHour + m * 60 + s;
    seekPlayback(t, 0);
}

void MainWindow::playbackGotoTime()
{
    if (!playbackGuard())
        return;
    // Read before play resumes, because setTimebarRange writes the played time into this edit.
    const QTime t = ui->timeEditPlayback->time();
    playbackForward();
    playbackTimeChange(t.hour(), t.minute(), t.second());
}

void MainWindow::eventLogSearch(int row, int /*column*/)
{
    if (!playbackGuard())
        return;
    const QTableWidgetItem *item = ui->tableLogView->item(row, 0);
    if (!item)
        return;
    // Only the time of day is taken, in UTC as in unitClock; playbackTimeChange adds the played
    // day.
    const QTime t = item->data(Qt::UserRole).toDateTime().toUTC().time();
    playbackTimeChange(t.hour(), t.minute(), t.second());
}

void MainWindow::slotMoveTimebar(bool moving, const QTime &time)
{
    // Once the drag ends, the passed time is ignored and the edit follows the played time again.
    timeEditFollows = !moving;
    if (moving)
        ui->timeEditPlayback->setTime(time);
}

void MainWindow::slotSetEnabledPlaybackTimeEdit(bool on)
{
    ui->btnPlayGoToTime->setEnabled(on);
}

void MainWindow::playSpeedChange(int speed)
{
    if (!playbackRunning)
        return;
    if (speed == 0) {
        direction = 0;
        // slotClosedSearch compares the label with exactly this text to decide whether to resume
        // play, so both must change together.
        ui->labelPlaySpeed->setText(QStringLiteral("||"));
        return;
    }
    // Keeps only the sign; a speed of -4 gives direction -1 and the label "-4x".
    direction = speed > 0 ? 1 : -1;
    ui->labelPlaySpeed->setText(QStringLiteral("%1x").arg(speed));
}

void MainWindow::playbackChannel()
{
    timeBar.togglePage();
    ui->btnPlayChannel->setIcon(QIcon(timeBar.onSecondPage() ? QStringLiteral(":/img/playback site/ch ppage.png")
                                                             : QStringLiteral(":/img/playback site/ch npage.png")));
    // The size is unchanged, but this lays out rows and channel labels for the new page.
    resizePlaybackPanel(ui->dockPlaybackContents->size());
}
