// The runner of one scheduled download: connection, copy request, status
// and data on the connection thread, the watchdog and the new request after
// a stall, the end of the run with its stored result.
#include "client/download/kyschedulebackup.h"

#include "common/backup/kybackupnames.h"
#include "common/backup/kycopystatustext.h"
#include "common/backup/kyscheduleresults.h"
#include "platform/log/tracelog.h"
#include "common/sites/kysitemanager.h"
#include "common/unit/kysinglecontrol.h"

#include <QDir>
#include <QStatusBar>
#include <QTimer>

namespace {

// Notes that should go away by themselves use this. A status sent with 0 seconds stays until the
// next message, since QStatusBar takes a timeout of 0 as no limit.
constexpr int kNoteSeconds = 8;
constexpr int kMsPerSecond = 1000;

} // namespace

KYScheduleBackup::KYScheduleBackup(const QString &dateTimeFormat, const QString &dateFormatText,
                                   const QString &timeFormatText, const backupInfo &entry, QStatusBar *bar,
                                   const KYScheduleBackupTiming &timing)
    : QDialog(nullptr)
    , dateFormat(dateFormatText)
    , timeFormat(timeFormatText)
    , info(entry)
    , statusBar(bar)
    , m_timing(timing)
{
    Q_UNUSED(dateTimeFormat);
    qRegisterMetaType<zarimResponseCopy>();
    // The span is the unit's wall-clock time, sent as it reads.
    info.from = backupWallClock(info.from);
    info.to = backupWallClock(info.to);
    results = std::make_unique<KYScheduleResults>(KYScheduleResults::path(scheduleDataFolder()));
    connect(this, &KYScheduleBackup::sigDeleteLaterSchDownload, this, &KYScheduleBackup::slotDeleteLaterSchDownload);

    KYSiteManager *registry = scheduleSiteRegistry();
    const siteInfo *found = registry ? registry->findSite(info.uuid) : nullptr;
    if (!found) {
        KY_WARN << "Unknown uuid:" << info.uuid;
        emit sigDeleteLaterSchDownload(resultUnknownSite());
        return;
    }
    site = siteCopyWithoutNames(*found);

    progressTimer = new QTimer(this);
    connect(progressTimer, &QTimer::timeout, this, &KYScheduleBackup::reReq);
    KY_LOG << "Schedule backup Start. Site Name:" << siteText(site.name) << "Process time:" << info.startDl;

    // Queued on purpose: some reports are emitted with m_lock held, and slotShowStatus takes
    // m_lock itself.
    connect(this, &KYScheduleBackup::sigShowStatus, this, &KYScheduleBackup::slotShowStatus, Qt::QueuedConnection);
    // Emitted from the connection thread, this signal and the end signal are queued to the
    // runner's own thread and run there in the order they were emitted. The handlers rely on that
    // when they emit a stop and then the end or the next start.
    connect(this, &KYScheduleBackup::sigReqSchBackup, this, qOverload<bool>(&KYScheduleBackup::reqSchBackup));
    connect(this, &KYScheduleBackup::sigProgressTimerRun, this, &KYScheduleBackup::slotProgressTimerRun);
    // Left to the event loop, so the creator can connect to sigFinishedSchDownload before the
    // network is touched.
    QMetaObject::invokeMethod(this, &KYScheduleBackup::startScheduleBackup, Qt::QueuedConnection);
}

// Drops the current connection and, when on is true, builds a new one, so two never run side by
// side. A failed start leaves the new control in place; the end of the run releases it with
// setNetwork(false).
bool KYScheduleBackup::setNetwork(bool on)
{
    KYSingleControl::release(control, this);
    if (!on)
        return true;
    control = new KYSingleControl(site, true, KYSingleControl::SINGLE_CONTROL_BACKUP);
    connect(control, &KYSingleControl::sigReadError, this, &KYScheduleBackup::slotNetReadError);
    // Direct connections run the two handlers on the thread that emits, the connection thread.
    // That is why they lock m_lock and reach the timer and the status bar only through signals.
    connect(control, &KYSingleControl::sigResBackupStart, this, &KYScheduleBackup::slotResBackupStatus,
            Qt::DirectConnection);
    connect(control, &KYSingleControl::sigResBackupCopyData, this, &KYScheduleBackup::slotResBackupToFile,
            Qt::DirectConnection);
    if (!control->startOperating(QThread::NormalPriority)) {
        KY_WARN << "Error! Start Network";
        return false;
    }
    return true;
}

void KYScheduleBackup::slotShowStatus(QString text, int seconds)
{
    // Reports still queued when the run ended would cover its final word.
    {
        QMutexLocker locker(&m_lock);
        if (m_ended)
            return;
    }
    if (statusBar)
        statusBar->showMessage(text, seconds * kMsPerSecond);
}

void KYScheduleBackup::startScheduleBackup()
{
    {
        QMutexLocker locker(&m_lock);
        if (m_ended || m_endRequested)
            return;
    }
    if (!setNetwork(true)) {
        KY_WARN << "Fail to connect network.";
        emit sigDeleteLaterSchDownload(tr("Failed to connect"));
        return;
    }
    emit sigShowStatus(tr("Start schedule download \"%1\"").arg(siteText(site.name)), 0);
    reqSchBackup(true);
}

void KYScheduleBackup::sendCopyRequest(bool isStart, uint32_t channelMask, const QString &name)
{
    if (control)
        control->requestBackupStart(isStart, info.fileFormat, backupUnitSeconds(info.from), backupUnitSeconds(info.to),
                                    info.diskId0, info.diskId1, channelMask, name, info.split,
                                    uint32_t(info.splitSize), uint8_t(info.dstFlags & 0xFF));
}

void KYScheduleBackup::reqSchBackup()
{
    reqSchBackup(true);
}

// Chooses what to send under m_lock and sends it after the lock is released. A start builds the
// name, the channel mask and the file target anew; a stop takes the entry's file name and a mask
// of 0. MP4 goes one channel at a time, each start using up channels from info.channels, so the
// entry's list shrinks as the run goes on.
void KYScheduleBackup::reqSchBackup(bool isStart)
{
    QString endText;
    QString sentName;
    uint32_t mask = 0;
    {
        QMutexLocker locker(&m_lock);
        // A stop still goes out when the run is about to end (it is why it ends).
        if (m_ended || (isStart && m_endRequested))
            return;
        if (!isStart) {
            // A stop goes out whatever is left to copy; it never ends the run.
            m_copyLive = false;
            sentName = info.fileName;
        } else {
            if (info.everyday)
                backupEverydaySpan(&info, QDate::currentDate());
            QString name = info.fileName;
            if (info.everyday) {
                // A daily entry's stored name is not used: the name is built from the span just
                // set. A local target is a path under the home folder, while a name for the unit
                // only has characters removed.
                const QString base = KYBackupNames::spanName(siteText(site.name), info.from, info.to, dateFormat,
                                                             timeFormat, KYBackupNames::extensionWord(info.fileFormat));
                name = info.toLocal
                           ? KYBackupNames::localTargetPath(QDir::homePath(), KYBackupNames::sanitizedLocalName(base))
                           : KYBackupNames::removeCharacters(base, QLatin1String(KYBackupNames::kRunnerNameCharacters));
            }
            // Only channels the unit has are asked for.
            const int limit = site.camera > 0 ? std::min(site.camera, int(BACKUP_MAX_CHANNELS)) : BACKUP_MAX_CHANNELS;
            if (info.fileFormat == BACKUP_FORMAT_MP4) {
                // One channel a request; the unit makes one file per channel.
                while (!info.channels.isEmpty() && mask == 0) {
                    // takeFirst removes the channel before it is tried, so a failed one is not
                    // asked for again. With 4 cameras and the numbers 9 and 1 in the list, 9 is
                    // dropped as out of range, the loop goes on, and 1 gives mask 2 with the list
                    // now empty.
                    const int channel = backupChannelNumber(info.channels.takeFirst());
                    if (channel >= 0 && channel < limit) {
                        mask = 1u << channel;
                        name = KYBackupNames::withChannel(name, channel);
                    }
                }
            } else {
                for (const QString &text : std::as_const(info.channels)) {
                    const int channel = backupChannelNumber(text);
                    // One bit per channel: numbers 0, 2 and 3 give 1 + 4 + 8 = 13. Numbers below 0
                    // or past the unit's cameras add nothing; if none is left, the mask stays 0
                    // and the run ends.
                    if (channel >= 0 && channel < limit)
                        mask |= 1u << channel;
                }
            }
            if (mask == 0) {
                // Nothing (left) to copy: the run ends with what it found.
                endText = m_firstFailure.isEmpty() ? tr("Invalid Request") : m_firstFailure;
            } else {
                targetFile = name;
                sentName = info.toLocal ? name : KYBackupNames::unitMediaName(name);
                m_writer.setTarget(info.toLocal ? name : QString());
                // m_live lets status and data through to the handlers; m_copyLive says the unit is
                // still copying, so a stop is owed if the run is given up. Both are set before the
                // request goes out, or its first answer could be dropped.
                m_live = true;
                m_copyLive = true;
                m_stopAnswerDue = false;
                touchLocked();
            }
        }
    }
    // Emitted with the lock released: on the runner's own thread the end slot runs at once inside
    // the emit and locks m_lock itself.
    if (!endText.isEmpty()) {
        emit sigDeleteLaterSchDownload(endText);
        return;
    }
    sendCopyRequest(isStart, mask, sentName);
    // Armed with the request: a unit that never answers is noticed too.
    if (isStart)
        slotProgressTimerRun(true);
}

// ---------------------------------------------------------------- watchdog

void KYScheduleBackup::slotProgressTimerRun(bool run)
{
    if (!progressTimer)
        return;
    if (progressTimer->isActive())
        progressTimer->stop();
    if (run)
        progressTimer->start(m_timing.watchdogMs);
}

// Runs when the watchdog fires and compares the quiet time with the limit. If the unit is really
// silent, it sends a stop, drops the connection and starts over after a pause. MP4 goes on with
// the next channel, since the stalled one has already left the list; other formats still have all
// their channels and ask for all of them again.
void KYScheduleBackup::reReq()
{
    bool lastMp4 = false;
    {
        QMutexLocker locker(&m_lock);
        if (!m_live || m_ended || m_endRequested) {
            progressTimer->stop();
            return;
        }
        // Blocks are signs of life too; they reach no timer of their own.
        const qint64 quiet = m_activity.elapsed();
        // With a limit of 30000 ms and a block 12000 ms ago, the timer is set for the remaining
        // 18000 ms.
        if (quiet < m_timing.watchdogMs) {
            progressTimer->start(int(m_timing.watchdogMs - quiet));
            return;
        }
        KY_LOG << "Time out. Re-request schedule backup";
        progressTimer->stop();
        m_live = false;
        closeFileLocked();
        if (info.fileFormat == BACKUP_FORMAT_MP4) {
            // The stalled channel is not tried again.
            if (m_firstFailure.isEmpty())
                m_firstFailure = tr("Time out");
            lastMp4 = info.channels.isEmpty();
        }
    }
    // The lock is released by now because reqSchBackup takes it itself. The stop has to go out
    // before setNetwork(false) takes the connection away.
    reqSchBackup(false);
    setNetwork(false);
    if (lastMp4) {
        emit sigDeleteLaterSchDownload(tr("Time out"));
        return;
    }
    QTimer::singleShot(m_timing.reRequestMs, this, &KYScheduleBackup::startScheduleBackup);
}

// ---------------------------------------------------------------- connection thread

void KYScheduleBackup::slotResBackupStatus(const zarimResponseCopy &status)
{
    QMutexLocker locker(&m_lock);
    // Answers that come when no request is live are dropped, such as those after a stop or a
    // stall.
    if (!m_live)
        return;
    touchLocked();
    KY_LOG << "Status: 0x" + QString::number(status.state, 16) << "Error code: 0x" + QString::number(status.errorCode, 16);
    if (const uint8_t code = status.error()) {
        const QString text = KYCopyStatusText::runnerError(code);
        if (!text.isEmpty())
            emit sigShowStatus(tr("Failed to download \"%1\": %2").arg(targetFile, text), kNoteSeconds);
        closeFileLocked();
        channelEndedLocked(text, true);
        emit sigProgressTimerRun(false);
        return;
    }
    // The unit's answer to a stop we sent before the next channel's start.
    if (m_stopAnswerDue && status.state == ZARIM_COPY_STATE_STOP) {
        m_stopAnswerDue = false;
        return;
    }
    if (status.state == ZARIM_COPY_STATE_INIT || status.state == ZARIM_COPY_STATE_START)
        m_stopAnswerDue = false;
    switch (status.state) {
    case ZARIM_COPY_STATE_INIT:
        KY_LOG << "\tState: Init";
        break;
    case ZARIM_COPY_STATE_START:
        KY_LOG << "\tState: Start";
        emit sigShowStatus(tr("Start schedule download \"%1\"").arg(targetFile), kNoteSeconds);
        closeFileLocked();
        initFileLocked();
        break;
    case ZARIM_COPY_STATE_PROGRESS:
        KY_LOG << "\tRemaining time:" << status.remainingTime << "Percent:" << status.progress;
        if (status.progress != 0 && status.remainingTime != 0)
            emit sigShowStatus(tr("Schedule download \"%1\": %2%, %3")
                                   .arg(targetFile)
                                   .arg(status.progress)
                                   .arg(KYCopyStatusText::runnerRemaining(status.remainingTime)),
                               0);
        break;
    case ZARIM_COPY_STATE_FAIL:
        closeFileLocked();
        channelEndedLocked(tr("Fail to download"), true);
        break;
    case ZARIM_COPY_STATE_STOP:
        closeFileLocked();
        channelEndedLocked(tr("Stop Downloading"), true);
        break;
    case ZARIM_COPY_STATE_COMPLETE:
        closeFileLocked();
        channelEndedLocked(resultOk(), false);
        break;
    case ZARIM_COPY_STATE_TIMEOUT:
        closeFileLocked();
        channelEndedLocked(tr("Time out"), true);
        break;
    case ZARIM_COPY_STATE_FIXATING:
        emit sigShowStatus(tr("Schedule download \"%1\": Fixating...").arg(targetFile), 0);
        break;
    case ZARIM_COPY_STATE_NEXT_DISK:
        // No one is there to change the disk: the unit is told to stop first.
        closeFileLocked();
        // With m_copyLive cleared, the end slot does not send a second stop. The stop emitted next
        // is queued ahead of the end and still passes reqSchBackup, which holds back only starts
        // once an end is requested.
        m_copyLive = false;
        emit sigReqSchBackup(false);
        endRunLocked(tr("Not Enough Space"));
        break;
    case ZARIM_COPY_STATE_DISK_ACTION:
        emit sigShowStatus(tr("Schedule download \"%1\": Storage formatting...").arg(targetFile), 0);
        break;
    case ZARIM_COPY_STATE_DISK_ACTION_FAIL:
        closeFileLocked();
        m_copyLive = false;
        endRunLocked(tr("Failed to format"));
        break;
    default:
        break;
    }
    // While the unit copies, each status re-arms the watchdog. Fixating a
    // disc and formatting a medium send no status until they are done, for
    // as long as the medium takes: they stop it, and the next progress report
    // arms it again.
    const bool quietMediumWork =
        status.state == ZARIM_COPY_STATE_FIXATING || status.state == ZARIM_COPY_STATE_DISK_ACTION;
    emit sigProgressTimerRun(m_live && m_copyLive && !quietMediumWork);
}

// Closes one request and decides whether the run goes on. For an MP4 entry with channels 0, 1 and
// 2 where 1 fails with "Time out", the text is kept, channel 2 is still asked for, and when 2
// completes the run ends with "Time out". Other formats have one request for all channels, so its
// end is the end of the run.
void KYScheduleBackup::channelEndedLocked(const QString &text, bool failed)
{
    m_copyLive = false;
    m_live = false;
    if (info.fileFormat == BACKUP_FORMAT_MP4) {
        if (failed && m_firstFailure.isEmpty())
            m_firstFailure = text;
        if (!info.channels.isEmpty()) {
            emit sigReqSchBackup(true);
            return;
        }
    }
    endRunLocked(text);
}

// Asks for the end once: after the first call m_endRequested turns later ones away, and m_endText
// keeps the first text. The run itself is taken down by slotDeleteLaterSchDownload on the runner's
// thread.
void KYScheduleBackup::endRunLocked(const QString &result)
{
    m_live = false;
    if (m_endRequested)
        return;
    m_endRequested = true;
    // An MP4 entry keeps its first failure, whatever its later channels did.
    m_endText = m_firstFailure.isEmpty() ? result : m_firstFailure;
    emit sigDeleteLaterSchDownload(m_endText);
}

void KYScheduleBackup::initFileLocked()
{
    if (!info.toLocal)
        return;
    QString name;
    if (m_writer.openNext(&name) == KYBackupFileWriter::OpenResult::Opened) {
        KY_LOG << "Schedule download file open:" << name;
        return;
    }
    KY_WARN << "Schedule download file cannot be opened:" << name;
    m_copyLive = false;
    emit sigReqSchBackup(false);
    endRunLocked(tr("Failed to open"));
}

void KYScheduleBackup::closeFileLocked()
{
    if (!info.toLocal)
        return;
    const QString name = m_writer.currentName();
    if (m_writer.close())
        KY_LOG << "Schedule download file close:" << name;
    else
        KY_LOG << "Not open file or Not yet by init. Split Count:" << m_writer.index();
}

// Closes the file and has the unit told to stop after a failed block. MP4 entries with channels
// left go on with the next one and keep the first failure text; otherwise the run ends. Clearing
// m_live drops the blocks that arrive before the next start, so one failure is not reported again
// for each of them.
void KYScheduleBackup::fileFailureLocked(const QString &text)
{
    closeFileLocked();
    m_copyLive = false;
    m_live = false;
    emit sigReqSchBackup(false);
    if (info.fileFormat == BACKUP_FORMAT_MP4 && !info.channels.isEmpty()) {
        if (m_firstFailure.isEmpty())
            m_firstFailure = text;
        // The unit answers the stop before it takes the next channel.
        m_stopAnswerDue = true;
        emit sigReqSchBackup(true);
        return;
    }
    endRunLocked(text);
}

void KYScheduleBackup::slotResBackupToFile(const QByteArray &data, uint size, uint offset, uint seq)
{
    QMutexLocker locker(&m_lock);
    if (!m_live || !info.toLocal)
        return;
    touchLocked();
    switch (m_writer.write(data, offset)) {
    case KYBackupFileWriter::WriteResult::Written:
        if (seq == 0)
            KY_LOG << "Write pointer: 0x" + QString::number(offset, 16) << "size:" << size << "seq num:" << seq;
        break;
    case KYBackupFileWriter::WriteResult::NotOpen:
        KY_WARN << "Error file open or write";
        fileFailureLocked(tr("Failed to open"));
        break;
    case KYBackupFileWriter::WriteResult::SeekFailed:
        KY_WARN << "Error file seek";
        fileFailureLocked(tr("Failed to seek"));
        break;
    case KYBackupFileWriter::WriteResult::WriteFailed:
        KY_WARN << "Error file write";
        fileFailureLocked(tr("Failed to write"));
        break;
    }
}

// ---------------------------------------------------------------- end of a run

void KYScheduleBackup::slotNetReadError()
{
    KY_WARN << "Fail to read for Schedule backup network";
    emit sigDeleteLaterSchDownload(tr("Network Error"));
}

// The single way out of a run, for success, failure and being given up. The first call wins;
// m_ended turns later ones away. The order matters: state and file are closed under the lock, the
// result is stored, a stop still owed is sent, and only then is the connection released.
void KYScheduleBackup::slotDeleteLaterSchDownload(QString result)
{
    bool stopDue = false;
    {
        QMutexLocker locker(&m_lock);
        if (m_ended)
            return;
        // The end that came first wins (a queued one from the connection
        // thread over a later call here).
        if (m_endRequested)
            result = m_endText;
        m_ended = true;
        m_endRequested = true;
        m_endText = result;
        m_live = false;
        stopDue = m_copyLive;
        m_copyLive = false;
        closeFileLocked();
    }
    if (progressTimer)
        progressTimer->stop();
    KY_LOG << "Finished schedule download. file:" << targetFile << "result:" << result;
    // Shown here and now: the runner is gone before a queued report would come.
    if (!targetFile.isEmpty() && statusBar)
        statusBar->showMessage(tr("Finished \"%1\" schedule download. Result: %2").arg(targetFile, result),
                               kNoteSeconds * kMsPerSecond);
    if (results)
        results->store(info.scheduleUuid, result);
    // A run given up while the unit still copies (the program's exit) tells
    // the unit to stop.
    if (stopDue)
        sendCopyRequest(false, 0, info.fileName);
    setNetwork(false);
    // The object is deleted from the event loop, not here, so info is still there for the signal
    // below.
    deleteLater();
    emit sigFinishedSchDownload(info.scheduleUuid);
}
