// The playback calendar: the cached years of the unit's recording calendar,
// the year and month combos and the month grid, the day pattern on the time
// line, following the playback time across hours, days, months and years,
// the 60 s refresh and the daylight-saving choice of a day.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/playback/kywgcalendarbox.h"
#include "client/playback/kywgcalendarpanel.h"
#include "platform/log/tracelog.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/zarimcanvas.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMonths = 12;
constexpr int kSecondsPerDay = KYPlaybackTimeBar::kSecondsPerDay;
// A time this close to the one before the last seek still comes from the
// old position.
constexpr qint64 kHeldWindowSeconds = 29;

// The literals are only marked for translation here; playbackAppendMonth passes them through tr()
// when it fills the combo. Index 0 is January, while months are counted from 1 elsewhere.
const char *const kMonthNames[kMonths] = {
    QT_TRANSLATE_NOOP("MainWindow", "JANUARY"),   QT_TRANSLATE_NOOP("MainWindow", "FEBRUARY"),
    QT_TRANSLATE_NOOP("MainWindow", "MARCH"),     QT_TRANSLATE_NOOP("MainWindow", "APRIL"),
    QT_TRANSLATE_NOOP("MainWindow", "MAY"),       QT_TRANSLATE_NOOP("MainWindow", "JUNE"),
    QT_TRANSLATE_NOOP("MainWindow", "JULY"),      QT_TRANSLATE_NOOP("MainWindow", "AUGUST"),
    QT_TRANSLATE_NOOP("MainWindow", "SEPTEMBER"), QT_TRANSLATE_NOOP("MainWindow", "OCTOBER"),
    QT_TRANSLATE_NOOP("MainWindow", "NOVEMBER"),  QT_TRANSLATE_NOOP("MainWindow", "DECEMBER"),
};

// Unit times are read as UTC throughout, so the time zone and daylight saving of this computer
// never shift a day or an hour.
QDateTime unitClock(qint64 time)
{
    return QDateTime::fromSecsSinceEpoch(time, QTimeZone::utc());
}

// Gives midnight at the start of the day, in the same UTC reading as unitClock, so the two convert
// back and forth without an offset.
qint64 unitTime(const QDate &date)
{
    return date.startOfDay(QTimeZone::utc()).toSecsSinceEpoch();
}

} // namespace

void MainWindow::clearPlaybackCalendar()
{
    // With -1 no entry of the year combo matches, so the next refreshPlaybackCalendar falls back
    // to the first recorded year.
    shownYear = shownMonth = -1;
    std::memset(dayMarks, 0, sizeof dayMarks);
    std::fill(std::begin(monthHasData), std::end(monthHasData), false);
}

// Only months with data get an entry, so a combo index is a rank and not a month number: with data
// in March and May, index 0 is March and index 1 is May. Call it after monthHasData has been
// filled.
void MainWindow::playbackAppendMonth()
{
    const QSignalBlocker block(ui->comboMonth);
    ui->comboMonth->clear();
    for (int m = 0; m < kMonths; ++m)
        if (monthHasData[m])
            ui->comboMonth->addItem(tr(kMonthNames[m]));
    KY_LOG << "Month Count:" << ui->comboMonth->count();
    ui->comboMonth->setCurrentIndex(std::max(ui->comboMonth->count() - 1, 0));
}

// Also sets shownYear and shownMonth, which setMonthMarks reads, so they must be assigned before
// that call.
void MainWindow::showMonth(int year, int month, yearCalendar *record)
{
    shownYear = year;
    shownMonth = month;
    selectedDay = 1;
    const QDate first(year, month, 1);
    const int start = KYMonthLayout::firstCell(year, month);
    const int days = first.isValid() ? first.daysInMonth() : 0;
    for (int cell = 0; cell < KY_CALENDAR_CELLS; ++cell) {
        // With start 3 and a month of 30 days, cell 3 is day 1 and cell 32 is day 30; the cells
        // outside are blanked. A negative start or an invalid month blanks the whole grid.
        const int day = cell - start + 1;
        const bool used = start >= 0 && day >= 1 && day <= days;
        calendarPanel->setCellText(cell / KY_CALENDAR_COLUMNS, cell % KY_CALENDAR_COLUMNS,
                                   used ? QStringLiteral("%1").arg(day) : QString(), used);
    }
    setMonthMarks(record);
    calendarPanel->update();
}

// Old marks are wiped in both the array and the panel before the record is looked at, so a null
// record leaves an unmarked grid and not the marks of the previous month.
void MainWindow::setMonthMarks(yearCalendar *record)
{
    std::memset(dayMarks, 0, sizeof dayMarks);
    for (int cell = 0; cell < KY_CALENDAR_CELLS; ++cell)
        calendarPanel->setCellMark(cell / KY_CALENDAR_COLUMNS, cell % KY_CALENDAR_COLUMNS, KY_DAY_MARK_NONE);
    const QDate first(shownYear, shownMonth, 1);
    if (!record || !first.isValid())
        return;
    for (int day = 1; day <= first.daysInMonth(); ++day) {
        // A negative cell must be skipped, because the value indexes dayMarks below.
        const int cell = KYMonthLayout::cellOfDay(shownYear, shownMonth, day);
        if (cell < 0)
            continue;
        const int mark = record->dayMark(shownMonth, day);
        dayMarks[cell] = static_cast<signed char>(mark);
        calendarPanel->setCellMark(cell / KY_CALENDAR_COLUMNS, cell % KY_CALENDAR_COLUMNS, mark);
    }
}

namespace {

// Which months of the record hold data, into the window's flags.
int takeMonths(const yearCalendar *record, bool *monthHasData)
{
    // Flags are indexed from 0, the record's months from 1. The callers treat a returned month
    // below 1 as nothing to show.
    for (int m = 0; m < kMonths; ++m)
        monthHasData[m] = record->monthHasData(m + 1);
    return record->lastMonth();
}

} // namespace

// A payload that yields no record changes nothing on screen. Otherwise the flags are taken first,
// since the month combo is built from them, and the last month with data is drawn.
void MainWindow::storeYearCalendar(const QByteArray &payload)
{
    yearCalendar *record = yearCache.store(payload);
    if (!record)
        return;
    const int lastMonth = takeMonths(record, monthHasData);
    playbackAppendMonth();
    if (lastMonth >= 1)
        showMonth(record->year, lastMonth, record);
}

void MainWindow::recordYearInfoUpdated(const QByteArray &payload)
{
    // An answer that arrives after playback has stopped is dropped.
    if (playbackRunning)
        storeYearCalendar(payload);
}

void MainWindow::recordDayInfoUpdated(bool dst, const QByteArray &cells, int channelCount)
{
    if (!playbackRunning)
        return;
    // From here on playbackTimeUpdate may move the time bar and its cursor; before the first day
    // calendar it only stores the time.
    dayCalendarReceived = true;
    calendarBox->setDayCalendar(cells, channelCount);
    emit sigCheckPlayDst(dst);
}

void MainWindow::playbackYearChanged(int index)
{
    if (index < 0 || !yearComboByUser)
        return;
    // The flag is good for one change: it is cleared even if the year turns out to be the shown
    // one.
    yearComboByUser = false;
    const int year = ui->comboYear->itemText(index).toInt();
    if (year == shownYear)
        return;
    yearCalendar *record = yearCache.find(year);
    // For an uncached year only the request goes out; the combo of months and the grid stay as
    // they are until storeYearCalendar gets a record.
    if (!record) {
        if (ZarimCanvas *master = playbackMasterTile())
            master->requestYearInfo(year);
        return;
    }
    const int lastMonth = takeMonths(record, monthHasData);
    playbackAppendMonth();
    if (lastMonth >= 1)
        showMonth(year, lastMonth, record);
}

void MainWindow::playbackMonthChanged(int index)
{
    if (index < 0 || !monthComboByUser)
        return;
    monthComboByUser = false;
    yearCalendar *record = yearCache.find(shownYear);
    if (!record) {
        if (ZarimCanvas *master = playbackMasterTile())
            master->requestYearInfo(shownYear);
        return;
    }
    // The combo index is a rank in this list: with months 3, 5 and 9, index 1 gives 5. The size
    // test covers a record whose list is shorter than the combo.
    const QList<int> months = record->monthsWithData();
    if (index < months.size() && months[index] != shownMonth)
        showMonth(shownYear, months[index], record);
}

// Year and month are taken from the combos again, then playback is sent to midnight of the chosen
// day.
void MainWindow::playbackCalendarDaySelected(int day)
{
    if (ui->comboYear->currentIndex() >= 0)
        shownYear = ui->comboYear->currentText().toInt();
    if (ui->comboMonth->currentIndex() >= 0) {
        // The month of that rank among the months with data.
        int rank = ui->comboMonth->currentIndex() + 1;
        // With data in March and May and index 1, rank starts at 2, March lowers it to 1 and May
        // to 0, so shownMonth becomes 5.
        for (int m = 0; m < kMonths; ++m)
            if (monthHasData[m] && --rank == 0) {
                shownMonth = m + 1;
                break;
            }
    }
    selectedDay = day;
    const QDate date(shownYear, shownMonth, day);
    if (!date.isValid())
        return;
    const qint64 t = unitTime(date);
    if (ZarimCanvas *master = playbackMasterTile())
        master->requestChangeTime(int(t), 0);
    // Passing true makes the old position the held time, so late pictures from it cannot pull the
    // calendar back.
    playbackTimeUpdate(long(t), true);
}

// The index is the number of months with data up to and including this one, less one: with March,
// May and September flagged, May counts 2 and gets index 1. The flags must already belong to the
// year in question.
void MainWindow::selectMonthCombo(int month)
{
    int withData = 0;
    for (int m = 0; m < month && m < kMonths; ++m)
        if (monthHasData[m])
            ++withData;
    const QSignalBlocker block(ui->comboMonth);
    ui->comboMonth->setCurrentIndex(withData - 1);
}

// Takes over a new playback time and brings time bar, combos and grid after it. Returns true only
// if the hour window of the time bar had to scroll.
bool MainWindow::playbackTimeUpdate(long t, bool skip)
{
    if (!playbackRunning || t == playTime)
        return false;
    if (!skip && heldTime) {
        // Late pictures of the position before the seek.
        if (qAbs(heldTime - qint64(t)) <= kHeldWindowSeconds)
            return false;
        heldTime = 0;
    }
    bool moved = false;
    const QDateTime now = unitClock(t);
    const QDateTime before = unitClock(playTime);
    ZarimCanvas *master = playbackMasterTile();
    // Both tests are needed: 23:59:50 to 00:00:05 is only 15 s but a new day, and 5 March to 5
    // April has the same day number but lies 31 days apart.
    if (qAbs(qint64(t) - playTime) <= kSecondsPerDay && now.date().day() == before.date().day()) {
        const int hour = now.time().hour();
        if (!timeBar.hourShown(hour)) {
            timeBar.followHour(hour);
            calendarBox->setMode(timeBar.windowStart, timeBar.windowEnd(), timeBar.chStart, timeBar.chEnd, true);
            moved = true;
        }
    } else {
        KY_LOG << "played day" << now.toString(Qt::ISODate) << "from" << before.toString(Qt::ISODate);
        // Set before the signal, so that a directly connected slot already finds the new day.
        eventLogDay = now.date();
        emit sigClearEventLog(true);
        const int year = now.date().year();
        const int month = now.date().month();
        yearCalendar *record = nullptr;
        bool found = false;
        if (year != before.date().year()) {
            {
                // Blocked because playback, not the user, moves the combo here.
                const QSignalBlocker block(ui->comboYear);
                ui->comboYear->setCurrentIndex(ui->comboYear->findText(QStringLiteral("%1").arg(year)));
            }
            record = yearCache.find(year);
            if (!record) {
                if (master)
                    master->requestYearInfo(year);
            } else {
                found = true;
                takeMonths(record, monthHasData);
                playbackAppendMonth();
            }
        }
        // A jump from January of one year to January of another keeps the month number, so found
        // forces the redraw. The month is selected after takeMonths has loaded the new year's
        // flags.
        if (found || month != before.date().month()) {
            selectMonthCombo(month);
            // In an unchanged year the record has not been looked up yet; in a changed one that
            // was done above, and a second request would be a duplicate.
            if (year == before.date().year()) {
                record = yearCache.find(year);
                if (!record && master)
                    master->requestYearInfo(year);
            }
            if (record)
                showMonth(year, month, record);
        }
        if (master)
            master->requestDayInfo(year, month, now.date().day(), playbackDst);
    }
    // Must come before playTime is overwritten, as it keeps the position left behind.
    if (skip)
        heldTime = playTime;
    playTime = t;
    if (dayCalendarReceived) {
        setTimebarRange(true);
        if (moved)
            setTimebarLabels();
        calendarBox->moveTimeCursor(t);
    }
    return moved;
}

void MainWindow::fillYearCombo()
{
    const QSignalBlocker block(ui->comboYear);
    ui->comboYear->clear();
    const int firstYear = unitClock(recStart).date().year();
    const int lastYear = unitClock(recEnd).date().year();
    // Without a usable recording range the current year is the only entry, so the combo is never
    // empty.
    if (recEnd == 0 || lastYear < firstYear) {
        ui->comboYear->addItem(QStringLiteral("%1").arg(QDate::currentDate().year()));
        return;
    }
    for (int year = firstYear; year <= lastYear; ++year)
        ui->comboYear->addItem(QStringLiteral("%1").arg(year));
}

// Rebuilds the year list from the site's present recording range and keeps the shown year selected
// if it is still in it. Cached years before the first recorded one are discarded.
void MainWindow::refreshPlaybackCalendar(siteInfo *site)
{
    if (!site)
        return;
    recStart = site->recStart;
    recEnd = site->recEnd;
    const int firstYear = unitClock(recStart).date().year();
    yearCache.removeBefore(firstYear);
    fillYearCombo();
    const int shown = ui->comboYear->findText(QStringLiteral("%1").arg(shownYear));
    ZarimCanvas *master = playbackMasterTile();
    if (shown >= 0) {
        const QSignalBlocker block(ui->comboYear);
        ui->comboYear->setCurrentIndex(shown);
    } else {
        {
            const QSignalBlocker block(ui->comboYear);
            ui->comboYear->setCurrentIndex(0);
        }
        // The shown year is no longer listed, or none was shown: the first year is drawn from the
        // cache or else requested.
        if (yearCalendar *record = yearCache.find(firstYear)) {
            const int lastMonth = takeMonths(record, monthHasData);
            playbackAppendMonth();
            if (lastMonth >= 1)
                showMonth(firstYear, lastMonth, record);
        } else if (master) {
            master->requestYearInfo(firstYear);
        }
    }
    const QDate played = unitClock(playTime).date();
    // Only the first and last recorded days are asked for again, as the range grows or shrinks at
    // its ends.
    if (master && (played == unitClock(recEnd).date() || played == unitClock(recStart).date()))
        master->requestDayInfo(played.year(), played.month(), played.day(), playbackDst);
}

// ---- daylight saving ---------------------------------------------------------------------------

void MainWindow::slotCheckPlayDst(bool show)
{
    // isHidden tells the box's own state, whereas isVisible would also be false while a parent
    // window is hidden.
    if (show != !ui->checkDst->isHidden()) {
        ui->checkDst->setVisible(show);
        if (!show) {
            // The setting goes before the tick, so that checkPlayDst, if the tick triggers it,
            // finds no difference and sends no requests.
            setPlaybackDst(true);
            ui->checkDst->setChecked(true);
        }
    }
    checkLogDst();
}

void MainWindow::checkPlayDst(bool on)
{
    if (on == playbackDst)
        return;
    setPlaybackDst(on);
    const QDate played = unitClock(playTime).date();
    if (ZarimCanvas *master = playbackMasterTile()) {
        // The day is requested again under the new choice, then playback is sent to the same time
        // once more.
        master->requestDayInfo(played.year(), played.month(), played.day(), on);
        master->requestChangeTime(int(playTime), 0);
    }
}

// Returns true if the timer belongs to playback, even when the guard refuses the step.
bool MainWindow::playbackTimerEvent(int id)
{
    // A stopped timer is stored as 0, so an id of 0 would otherwise match it.
    if (id == 0)
        return false;
    if (id == stepTimer) {
        if (playbackGuard())
            requestPlaybackStep(stepDirection);
        return true;
    }
    if (id == calendarTimer) {
        if (siteInfo *site = siteManager ? siteManager->findSite(playbackSite) : nullptr) {
            refreshPlaybackCalendar(site);
        } else {
            // The site is gone, so the refresh stops itself; clearing the id keeps a reused timer
            // id from matching.
            killTimer(calendarTimer);
            calendarTimer = 0;
        }
        return true;
    }
    return false;
}
