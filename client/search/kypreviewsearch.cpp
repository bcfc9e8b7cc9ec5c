/*
 * Runs the dialog in which an operator picks a channel, an interval level and a start, and steps
 * through recorded time by thumbnails. Search, Up and Down share one path: resetRun empties the
 * grid and outdates earlier reports, Up and Down then move the editors, and startRun prepares the
 * request from the editors and logs in. The editors' change slots hold entered times inside the
 * recorded span and derive the end at the finer levels. m_selectedTime outlives the emptied grid,
 * so a step up or down can be placed around the chosen picture and that picture chosen again when
 * it comes back.
 */
#include "client/search/kypreviewsearch.h"

#include "client/search/kypreviewer.h"
#include "client/search/kysearchpicture.h"
#include "client/search/kysearchspan.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/search/kyrawconnect.h"
#include "common/search/kysearchtimes.h"
#include "common/web/kywebclient.h"

#include "ui_kypreviewsearch.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

namespace {

constexpr qint64 kSecondsPerDay = 86400;

// The span of interval ends at each level, in seconds (the day level's end
// is the operator's).
constexpr qint64 kLevelSpan[] = {0, 2 * kSecondsPerDay, 7200, 1200, 120};
// Zoom offsets before the chosen thumbnail: into level+1 (Down) and level-1 (Up).
constexpr int kDownOffset[] = {-86400, -3600, -600, -60};
// Indexed by the level being left. An offset is half the kLevelSpan of the level entered, which
// puts the chosen picture in the middle: Up from ten minutes starts 86400 s earlier on an hour
// level spanning 172800 s. The zero at LevelHour is not applied, as setStartDateTime takes the day
// level's start from dayStart.
constexpr int kUpOffset[] = {0, 0, -86400, -3600, -600};

} // namespace

KYPreviewSearch::KYPreviewSearch(siteInfo *siteRecord, QString dateTimeFormatText, QString dateFormatText,
                                 QString timeFormatText, QWidget *parent)
    : QDialog(parent), ui(new Ui_KYPreviewSearch), site(siteCopyWithoutNames(*siteRecord))
{
    ui->setupUi(this);
    // Closing also deletes the object, so it has to be created with new and nobody may rely on the
    // pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    clearSelection();
    ui->checkBoxDST->hide();
    ui->checkBoxDST->setChecked(false);

    dateTimeFormat = dateTimeFormatText;
    dateFormat = dateFormatText;
    timeFormat = timeFormatText;
    ui->dateEdit->setDisplayFormat(dateFormat);
    ui->intervalEndDate->setDisplayFormat(dateFormat);
    ui->timeEdit->setDisplayFormat(timeFormat);
    ui->intervalEndTime->setDisplayFormat(timeFormat);

    createActions();
    previewer = ui->view;

    uint32_t start = 0, end = 0;
    // A span that narrowRecordedSpan refuses leaves the values copied from the site record in
    // place.
    if (narrowRecordedSpan(site.recStart, site.recEnd, &start, &end)) {
        site.recStart = start;
        site.recEnd = end;
    }
    setWindowTitle(tr("Preview Search - %1").arg(siteText(site.name)));

    loginState = 2;
    waitTimerId = 0;
    rawConnect = nullptr;
    lastImageTime = QDateTime();
    cgiCommands.clear();

    queryTimer = new QTimer(this);
    connect(queryTimer, &QTimer::timeout, this, &KYPreviewSearch::slotQueryInfo);
    queryTimer->start(kQueryIntervalMs);

    // Channels and times are filled in before the change signals are connected; otherwise the
    // first channel added would already run slotSetInit, and the clamping slots would work on
    // half-filled editors.
    fillChannels();
    initDateTime();

    cgiClient = new KYWebClient(this);
    connect(ui->pushBtnSearch, &QPushButton::clicked, this, &KYPreviewSearch::slotHttpSearch);
    connect(ui->pushBtnUp, &QPushButton::clicked, this, &KYPreviewSearch::slotUpPreview);
    connect(ui->pushBtnDown, &QPushButton::clicked, this, &KYPreviewSearch::slotDownPreview);
    connect(ui->pushBtnPlayback, &QPushButton::clicked, this, qOverload<>(&KYPreviewSearch::slotSetPlayback));
    connect(ui->pushBtnSave, &QPushButton::clicked, this, &KYPreviewSearch::slotSaveJpeg);
    connect(ui->pushBtnPrint, &QPushButton::clicked, this, &KYPreviewSearch::slotPrintJpeg);
    connect(ui->pushBtnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->comboBoxCh, &QComboBox::currentIndexChanged, this, &KYPreviewSearch::slotSetInit);
    connectEditors(true);
    connect(cgiClient, &KYWebClient::requestFinished, this, &KYPreviewSearch::slotHttpFinished);
    connect(previewer, &KYPreviewer::sigSelectedItem, this, &KYPreviewSearch::slotSelectedItem);
    connect(previewer, &KYPreviewer::sigSetPlayback, this, qOverload<const QDateTime &>(&KYPreviewSearch::slotSetPlayback));
    connect(this, &KYPreviewSearch::sigSetWaitTimer, this, qOverload<int>(&KYPreviewSearch::slotSetWaitTimer));
}

// The connection is taken down while the form still exists, because its reports end in slots that
// use the widgets. The override cursor belongs to the whole application and would outlive the
// dialog, so a wait still running gives it back here.
KYPreviewSearch::~KYPreviewSearch()
{
    queryTimer->stop();
    setRawConnect(false);
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
    delete ui;
}

void KYPreviewSearch::setCertificatePins(KYCertificatePins *pins)
{
    cgiClient->setCertificatePins(pins, siteText(site.uuid));
}

// Gives -1 when the box has no current entry, so code that indexes a level table has to check the
// range first.
int KYPreviewSearch::level() const
{
    return ui->comboBoxInterval->currentIndex();
}

void KYPreviewSearch::createActions()
{
    actUp = new QAction(QIcon(QStringLiteral(":/img/etc/up-icon.png")), tr("&Up"), this);
    actDown = new QAction(QIcon(QStringLiteral(":/img/etc/down-icon.png")), tr("&Down"), this);
    actPlayback = new QAction(QIcon(QStringLiteral(":/img/menu_toolbar/playback remote.png")), tr("&Playback"), this);
    actSave = new QAction(QIcon(QStringLiteral(":/img/menu_toolbar/menu_save screen.png")), tr("&Save"), this);
    actPrint = new QAction(QIcon(QStringLiteral(":/img/menu_toolbar/print screen image.png")), tr("&Print"), this);
    connect(actUp, &QAction::triggered, this, &KYPreviewSearch::slotUpPreview);
    connect(actDown, &QAction::triggered, this, &KYPreviewSearch::slotDownPreview);
    connect(actPlayback, &QAction::triggered, this, qOverload<>(&KYPreviewSearch::slotSetPlayback));
    connect(actSave, &QAction::triggered, this, &KYPreviewSearch::slotSaveJpeg);
    connect(actPrint, &QAction::triggered, this, &KYPreviewSearch::slotPrintJpeg);
    menu = new QMenu(this);
    menu->addAction(actUp);
    menu->addAction(actDown);
    menu->addAction(actPlayback);
    menu->addSeparator();
    menu->addAction(actSave);
    menu->addAction(actPrint);
}

// Calls must alternate between on and off: a second on would connect the slots twice and run them
// twice per change. The null slot in disconnect cuts whatever this dialog has connected to that
// signal, so no overload needs naming.
void KYPreviewSearch::connectEditors(bool on)
{
    if (on) {
        connect(ui->dateEdit, &QDateEdit::dateChanged, this, qOverload<>(&KYPreviewSearch::slotDateTimeChanged));
        connect(ui->timeEdit, &QTimeEdit::timeChanged, this, qOverload<>(&KYPreviewSearch::slotDateTimeChanged));
        connect(ui->comboBoxInterval, &QComboBox::currentIndexChanged, this,
                qOverload<>(&KYPreviewSearch::slotDateTimeChanged));
        connect(ui->intervalEndDate, &QDateEdit::dateChanged, this, &KYPreviewSearch::slotIntervalDateTimeChanged);
        connect(ui->intervalEndTime, &QTimeEdit::timeChanged, this, &KYPreviewSearch::slotIntervalDateTimeChanged);
    } else {
        disconnect(ui->dateEdit, &QDateEdit::dateChanged, this, nullptr);
        disconnect(ui->timeEdit, &QTimeEdit::timeChanged, this, nullptr);
        disconnect(ui->comboBoxInterval, &QComboBox::currentIndexChanged, this, nullptr);
        disconnect(ui->intervalEndDate, &QDateEdit::dateChanged, this, nullptr);
        disconnect(ui->intervalEndTime, &QTimeEdit::timeChanged, this, nullptr);
    }
}

void KYPreviewSearch::fillChannels()
{
    const int cameras = std::clamp(site.camera, 0, ui->comboBoxCh->maxCount());
    for (int i = 1; i <= cameras; ++i)
        ui->comboBoxCh->addItem(QString::number(i));
}

QDateTime KYPreviewSearch::editorStart() const
{
    return unitDateTime(ui->dateEdit->date(), ui->timeEdit->time());
}

QDateTime KYPreviewSearch::editorEnd() const
{
    return unitDateTime(ui->intervalEndDate->date(), ui->intervalEndTime->time());
}

QDateTime KYPreviewSearch::recordedStart() const
{
    return recordedBound(site.recStart);
}

QDateTime KYPreviewSearch::recordedEnd() const
{
    return recordedBound(site.recEnd);
}

bool KYPreviewSearch::isDstEnd(const QDateTime &t) const
{
    return isDstEndHour(site, t);
}

// Proposes the last recorded day. With a recording from the 1st 08:30 to the 5th 17:00 the editors
// show the 5th 00:00 to the 5th 17:00. An end in 1970 counts as no recorded end, and today's date
// is used instead.
void KYPreviewSearch::initDateTime()
{
    const QDateTime start = recordedStart();
    const QDateTime end = recordedEnd();
    ui->recStart->setText(start.toString(dateTimeFormat));
    ui->recEnd->setText(end.toString(dateTimeFormat));
    ui->intervalEndDate->setDate(end.date().year() == 1970 ? QDate::currentDate() : end.date());
    ui->intervalEndTime->setTime(end.time());
    dayEnd = editorEnd();
    // The last recorded day, from its start (or from the recorded start).
    ui->dateEdit->setDate(end.date());
    ui->timeEdit->setTime(QTime(0, 0));
    // If the recording began on that same day, say at 08:30, midnight would lie before it, so the
    // start moves to 08:30.
    if (ui->dateEdit->date() == start.date() && ui->timeEdit->time() < start.time())
        ui->timeEdit->setTime(start.time());
    if (end.date().year() == 1970)
        ui->dateEdit->setDate(QDate::currentDate());
    dayStart = editorStart();
}

// Takes effect at once for later clamping, which reads the span from site; the editors themselves
// are not touched. A span that cannot be narrowed is ignored and the old one kept.
void KYPreviewSearch::setRecTime(uint recStart, uint recEnd)
{
    uint32_t start = 0, end = 0;
    if (!narrowRecordedSpan(recStart, recEnd, &start, &end))
        return;
    site.recStart = start;
    site.recEnd = end;
    // The labels follow in the next pass of the event loop; with this as context the call lapses
    // if the dialog is gone by then.
    QTimer::singleShot(0, this, &KYPreviewSearch::slotUpdateRecTime);
}

void KYPreviewSearch::slotUpdateRecTime()
{
    ui->recStart->setText(unitDateTime(site.recStart).toString(dateTimeFormat));
    ui->recEnd->setText(unitDateTime(site.recEnd).toString(dateTimeFormat));
}

void KYPreviewSearch::slotQueryInfo()
{
    emit sigQueryInfo();
}

void KYPreviewSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!KYSearchSpan::usable(this, site))
        close();
}

// Pulls the start into the recorded span, then sets buttons, DST box and end to suit the level.
// While the editors are connected, a setter that changes a value runs this slot again, nested; an
// unchanged value emits nothing, which ends the nesting once the start lies in the span. Without
// isStartChecking the lower bound and dayStart are left alone, as setStartDateTime needs.
void KYPreviewSearch::slotDateTimeChanged(bool isStartChecking)
{
    ui->timeEdit->setFocus(Qt::OtherFocusReason);
    QDateTime sel = editorStart();
    if (isStartChecking) {
        if (!site.recStart)
            KY_WARN << "Not exists recording start time";
        const QDateTime rs = recordedStart();
        if (sel.date() < rs.date())
            sel.setDate(rs.date());
        // The time counts only on the boundary day: with a recording from the 1st 08:30, the 1st
        // 06:00 becomes 08:30 while the 2nd 06:00 stays.
        if (sel.date() == rs.date() && sel.time() < rs.time())
            sel.setTime(rs.time());
        ui->dateEdit->setDate(sel.date());
        ui->timeEdit->setTime(sel.time());
    }
    if (!site.recEnd)
        KY_WARN << "Not exists recording end time";
    const QDateTime re = recordedEnd();
    if (re.date() < sel.date())
        sel.setDate(re.date());
    if (sel.date() == re.date() && re.time() < sel.time())
        sel.setTime(re.time());
    ui->dateEdit->setDate(sel.date());
    ui->timeEdit->setTime(sel.time());

    const int lvl = level();
    // Remembers the day level's start so that Up from the hour level can return to it.
    if (isStartChecking && lvl == LevelDay)
        dayStart = editorStart();
    const bool chosen = m_selectedTime.isValid();
    ui->pushBtnUp->setEnabled(chosen);
    ui->pushBtnDown->setEnabled(chosen);

    // Outside the hour that isDstEnd reports, the box is hidden and also unchecked, because
    // setCgiCommand reads its state even when it is not visible.
    if (isDstEnd(editorStart())) {
        KY_LOG << "Start Time DST On";
        ui->checkBoxDST->show();
        ui->checkBoxDST->setChecked(true);
    } else {
        ui->checkBoxDST->hide();
        ui->checkBoxDST->setChecked(false);
    }

    if (lvl == LevelDay) {
        ui->intervalEndDate->setDate(dayEnd.date());
        ui->intervalEndTime->setTime(dayEnd.time());
        ui->intervalEndDate->setEnabled(true);
        ui->intervalEndTime->setEnabled(true);
        if (chosen)
            ui->pushBtnUp->setEnabled(false);
        return;
    }
    if (lvl < LevelDay || lvl > LevelSecond)
        return;
    QDateTime e = sel.addSecs(kLevelSpan[lvl]);
    // The end is start plus span, cut at the recorded end: at the hour level a start on the 4th
    // 10:00 gives the 6th 10:00, or the 5th 17:00 if the recording stops there.
    if (re < e)
        e = re;
    ui->intervalEndDate->setDate(e.date());
    ui->intervalEndTime->setTime(e.time());
    ui->intervalEndDate->setEnabled(false);
    ui->intervalEndTime->setEnabled(false);
    if (lvl == LevelSecond && chosen)
        ui->pushBtnDown->setEnabled(false);
}

// Moves the end up to the start first and down to the recorded end last, so the recorded end wins
// if the two disagree.
void KYPreviewSearch::slotIntervalDateTimeChanged()
{
    if (ui->intervalEndDate->date() < ui->dateEdit->date())
        ui->intervalEndDate->setDate(ui->dateEdit->date());
    if (ui->intervalEndDate->date() == ui->dateEdit->date() && ui->intervalEndTime->time() < ui->timeEdit->time())
        ui->intervalEndTime->setTime(ui->timeEdit->time());
    // The recorded end as a value: any date format works.
    const QDateTime r = recordedEnd();
    if (r.date() < ui->intervalEndDate->date())
        ui->intervalEndDate->setDate(r.date());
    if (r.date() == ui->intervalEndDate->date() && r.time() < ui->intervalEndTime->time())
        ui->intervalEndTime->setTime(r.time());
    // At the finer levels the end is computed, not entered, so it must not replace the operator's
    // day end.
    if (level() == LevelDay)
        dayEnd = editorEnd();
}

// Switches the five buttons together, without regard to the level; slotSelectedItem takes Up or
// Down back afterwards.
void KYPreviewSearch::enableSelectionButtons(bool on)
{
    for (QPushButton *button :
         {ui->pushBtnUp, ui->pushBtnDown, ui->pushBtnPlayback, ui->pushBtnSave, ui->pushBtnPrint})
        button->setEnabled(on);
}

// The constructor calls this before previewer is set, so it must not touch the grid.
void KYPreviewSearch::clearSelection()
{
    enableSelectionButtons(false);
    ui->labelSeletedDateTime->setText(QString());
    m_selectedTime = QDateTime();
    m_selectedDst = false;
}

// Time and DST mark are copied out of the grid because the next resetRun clears it, while Up and
// Down still need them.
void KYPreviewSearch::slotSelectedItem(const QString &caption)
{
    ui->labelSeletedDateTime->setText(caption);
    m_selectedTime = previewer->selectedTime();
    m_selectedDst = previewer->selectedDst();
    enableSelectionButtons(true);
    if (level() == LevelDay)
        ui->pushBtnUp->setEnabled(false);
    if (level() == LevelSecond)
        ui->pushBtnDown->setEnabled(false);
}

// Raising the serial makes the reports of a connection from the earlier run count as outdated,
// even though that connection may go on until setRawConnect replaces it. The selection is
// deliberately left alone here; callers that want it gone use clearSelection.
void KYPreviewSearch::resetRun()
{
    ++m_runSerial;
    previewer->clear();
    lastImageTime = QDateTime();
}

// The request is fixed from the editors now, before the login, and gets its session token later in
// slotReqThumbnail. If nothing could be prepared, the login still goes out and slotReqThumbnail
// tells the operator.
void KYPreviewSearch::startRun()
{
    prepareCgiCommand();
    sendLogin();
}

// With the selection cleared, slotGetJpeg finds nothing to match and no picture is chosen by
// itself.
void KYPreviewSearch::slotHttpSearch()
{
    resetRun();
    clearSelection();
    startRun();
}

// Prepared requests carry the old channel's number, so they go along with its pictures. No new
// search starts here.
void KYPreviewSearch::slotSetInit()
{
    resetRun();
    cgiCommands.clear();
    clearSelection();
    // Pictures of the other channel are not wanted any more.
    if (rawConnect) {
        setRawConnect(false);
        slotSetWaitTimer(0);
    }
}

void KYPreviewSearch::slotDownPreview()
{
    resetRun();
    const int lvl = level();
    if (lvl < LevelDay || lvl >= LevelSecond)
        return;
    // With 14:00 chosen at the hour level, the ten-minute level starts at 13:00 and ends at 15:00.
    setStartDateTime(kDownOffset[lvl], false);
    startRun();
}

void KYPreviewSearch::slotUpPreview()
{
    resetRun();
    const int lvl = level();
    if (lvl <= LevelDay || lvl > LevelSecond)
        return;
    // With the 5th 14:20 chosen at ten minutes, the hour level starts on the 4th 14:20.
    setStartDateTime(kUpOffset[lvl], true);
    startRun();
}

// Moves start and level together. The editors stay disconnected meanwhile, so half-finished
// combinations are not clamped; a return added in between would leave them disconnected.
void KYPreviewSearch::setStartDateTime(int offsetSecs, bool up)
{
    connectEditors(false);
    const QDateTime rs = recordedStart();
    QDateTime c;
    // Without a chosen picture the start in the editors takes its place and is remembered as the
    // chosen time.
    if (!m_selectedTime.isValid()) {
        c = editorStart();
        ui->labelSeletedDateTime->setText(c.toString(dateTimeFormat));
        m_selectedTime = c;
        m_selectedDst = false;
    } else {
        c = m_selectedTime;
    }
    const int lvl = level();
    // Up to the day level goes back to the remembered first day but keeps the picture's time of
    // day: dayStart on the 1st and a picture of the 4th 14:00 give the 1st 14:00, and daily steps
    // from there meet the picture again.
    const QDateTime n = up && lvl == LevelHour
                            ? unitDateTime(std::min(c.date(), dayStart.date()), c.time())
                            : c.addSecs(offsetSecs);
    ui->dateEdit->setDate(n.date());
    ui->timeEdit->setTime(n.time());
    // Just the date is corrected. Moving the time to the recorded start as well could shift the
    // steps off the chosen picture.
    if (ui->dateEdit->date() < rs.date()) {
        KY_LOG << "Invalid Start time:" << ui->dateEdit->date();
        ui->dateEdit->setDate(rs.date());
    }
    ui->comboBoxInterval->setCurrentIndex(up ? lvl - 1 : lvl + 1);
    slotDateTimeChanged(false);
    // Must follow slotDateTimeChanged, which set the box from the start editor; here the chosen
    // picture's time and DST mark decide.
    if (isDstEnd(c) && m_selectedDst) {
        ui->checkBoxDST->show();
        ui->checkBoxDST->setChecked(true);
    } else {
        ui->checkBoxDST->hide();
        ui->checkBoxDST->setChecked(false);
    }
    connectEditors(true);
}

// An invalid time, as the button and the menu pass it, means the chosen thumbnail; with none
// chosen no signal is sent. The channel goes out as a zero-based index, whereas saving and
// printing use the number from 1.
void KYPreviewSearch::slotSetPlayback(const QDateTime &time)
{
    const QDateTime t = time.isValid() ? time : previewer->selectedTime();
    if (!t.isValid())
        return;
    const QDateTime wall = unitDateTime(t.date(), t.time());
    emit sigSetPlayback(ui->comboBoxCh->currentIndex(), wall, previewer->selectedDst(),
                        dstPlaybackOffset(site, wall));
}

void KYPreviewSearch::slotSaveJpeg()
{
    KYSearchPicture::save(this, *previewer, siteText(site.name), ui->comboBoxCh->currentIndex() + 1);
}

void KYPreviewSearch::slotPrintJpeg()
{
    KYSearchPicture::print(this, *previewer, siteText(site.name), ui->comboBoxCh->currentIndex() + 1);
}
