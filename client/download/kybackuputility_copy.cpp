// The download dialog's copy on the connection thread: the unit's copy
// status, the local output files and the one-channel-at-a-time MP4 copy.
// Everything here that the connection thread runs holds copyMutex and
// touches no widget; screen changes go through the dialog's own signals or
// a call queued to the GUI thread.
#include "client/download/kybackuputility.h"

#include "client/forms/kybackuputilityform.h"
#include "common/backup/kycopystatustext.h"
#include "platform/log/tracelog.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>

namespace {

// One log line per this many blocks.
constexpr uint kWriteLogEvery = 40;

} // namespace

// QT_TRANSLATE_NOOP leaves the bare literal here and marks it for extraction; the translation
// happens in the tr() call where the failure is reported.
const char KYBackupUtility::kFileOpenErrorTitle[] = QT_TRANSLATE_NOOP("KYBackupUtility", "File open error");
const char KYBackupUtility::kFileWriteErrorTitle[] = QT_TRANSLATE_NOOP("KYBackupUtility", "File write error");

// May be called from the connection thread with copyMutex held. The title and text are captured by
// value because the caller's strings are gone when the box opens, and with this as context Qt
// drops the call if the dialog is destroyed first.
void KYBackupUtility::warnLater(const QString &title, const QString &text)
{
    // Queued even when the caller is already on the GUI thread: exec() runs a nested event loop,
    // and run in place it would hold fileFailureLocked's copyMutex until the user answered,
    // blocking the connection thread at its next status or block.
    QMetaObject::invokeMethod(
        this,
        [this, title, text] {
            QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
            // The text can contain a file name; one with something like <b> in it is shown as it
            // is spelled.
            box.setTextFormat(Qt::PlainText);
            box.exec();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- copy status

void KYBackupUtility::slotResBackupStart(const zarimResponseCopy &status)
{
    KY_LOG << "Status: 0x" + QString::number(status.state, 16) << "Error code:" << status.errorCode;
    QMutexLocker locker(&copyMutex);
    // A status that arrives after the end must change nothing. A late STOP after COMPLETE, for
    // example, would otherwise reach endOfCopyLocked and clear the MP4 channels still waiting for
    // their turn.
    if (!m_copying) {
        KY_LOG << "Now, Status is STOP. Don't need a copy status message.";
        return;
    }
    // An error code ends the copy whatever state comes with it. A code without a text leaves the
    // status line as it was, but the copy still ends.
    if (const uint8_t code = status.error()) {
        const QString text = KYCopyStatusText::dialogError(code);
        if (!text.isEmpty())
            emit sigSetTextStatus(text);
        endOfCopyLocked();
        return;
    }
    switch (status.state) {
    case ZARIM_COPY_STATE_INIT:
        KY_LOG << "\tState: Init";
        break;
    case ZARIM_COPY_STATE_START:
        KY_LOG << "\tState: Start";
        // Closing comes first so that a second START without a COMPLETE between them does not
        // leave the earlier file open when openNext is called.
        closeFileLocked();
        initFileLocked();
        break;
    case ZARIM_COPY_STATE_PROGRESS: {
        KY_LOG << "\tRemaining time:" << status.remainingTime << "Percent:" << status.progress;
        if (status.progress == 0)
            break;
        // The first nonzero report sends 0 and then its own value: a first report of 7 emits 0,
        // then 7. Later reports send their value alone.
        if (!m_progressShown) {
            m_progressShown = true;
            emit sigSetProgressBar(true, 0);
        }
        emit sigSetProgressBar(true, int(status.progress));
        const QString remaining = KYCopyStatusText::dialogRemaining(status.remainingTime);
        if (!remaining.isEmpty())
            emit sigSetTextStatus(remaining);
        break;
    }
    // These endings drop the rest of an MP4 sequence through endOfCopyLocked, whereas COMPLETE
    // goes on to the next channel.
    case ZARIM_COPY_STATE_FAIL:
    case ZARIM_COPY_STATE_STOP:
    case ZARIM_COPY_STATE_DISK_ACTION_FAIL:
    case ZARIM_COPY_STATE_TIMEOUT:
        emit sigSetTextStatus(KYCopyStatusText::dialogState(status.state));
        endOfCopyLocked();
        break;
    case ZARIM_COPY_STATE_COMPLETE:
        emit sigSetTextStatus(KYCopyStatusText::dialogState(status.state));
        // The steps of endOfCopyLocked are repeated here instead of calling it, because it also
        // clears mp4Channels and nextMp4CopyLocked would then find nothing to continue. The file
        // is closed before the next channel is asked for.
        m_copying = false;
        emit sigSetUiDisabled(false);
        emit sigSetProgressBar(false, 0);
        closeFileLocked();
        nextMp4CopyLocked();
        break;
    case ZARIM_COPY_STATE_FIXATING:
    case ZARIM_COPY_STATE_NEXT_DISK:
    case ZARIM_COPY_STATE_DISK_ACTION:
        emit sigSetTextStatus(KYCopyStatusText::dialogState(status.state));
        break;
    default:
        break;
    }
}

void KYBackupUtility::endOfCopyLocked()
{
    m_copying = false;
    emit sigSetUiDisabled(false);
    emit sigSetProgressBar(false, 0);
    closeFileLocked();
    setMp4CopyLocked(false);
}

// ---------------------------------------------------------------- local files

void KYBackupUtility::initBackupToFile()
{
    QMutexLocker locker(&copyMutex);
    initFileLocked();
}

void KYBackupUtility::initFileLocked()
{
    // After a file error nothing more is opened: the stop is on its way.
    if (!m_toLocal || m_fileFailed)
        return;
    KY_LOG << "Open file name:" << m_writer.target();
    QString name;
    if (m_writer.openNext(&name) == KYBackupFileWriter::OpenResult::Failed)
        fileFailureLocked(tr(kFileOpenErrorTitle), tr("Cannot open %1.").arg(name));
}

void KYBackupUtility::closeBackupToFile()
{
    QMutexLocker locker(&copyMutex);
    closeFileLocked();
}

void KYBackupUtility::closeFileLocked()
{
    if (!m_toLocal)
        return;
    // A false return is logged and not treated as a failure, since START closes before its first
    // open as well.
    if (!m_writer.close())
        KY_LOG << "Not open file or Not yet by init. Split Count:" << m_writer.index();
}

void KYBackupUtility::fileFailureLocked(const QString &title, const QString &text)
{
    // One warning and one stop: blocks still on their way are dropped.
    m_fileFailed = true;
    m_writer.close();
    warnLater(title, text);
    emit sigSetCopy();
}

// Each block goes to its own offset; the size argument serves the log lines, and the writer gets
// its bytes from data.
void KYBackupUtility::slotResBackupToFile(const QByteArray &data, uint size, uint offset, uint seq)
{
    QMutexLocker locker(&copyMutex);
    switch (m_writer.write(data, offset)) {
    case KYBackupFileWriter::WriteResult::Written:
        if (seq % kWriteLogEvery == 0)
            KY_LOG << "Write pointer: 0x" + QString::number(offset, 16) << "size:" << size << "seq num:" << seq;
        break;
    // Logged without fileFailureLocked: blocks still arriving after a file failure end up here,
    // and each of them would raise another warning and another stop.
    case KYBackupFileWriter::WriteResult::NotOpen:
        KY_LOG << "Error file open or write";
        break;
    case KYBackupFileWriter::WriteResult::SeekFailed:
        // Written at the current position it would land in the wrong place.
        KY_WARN << "Error file seek" << offset;
        fileFailureLocked(tr(kFileWriteErrorTitle), tr("Cannot write %1.").arg(m_writer.target()));
        break;
    case KYBackupFileWriter::WriteResult::WriteFailed:
        KY_WARN << "Error file write" << offset << size;
        fileFailureLocked(tr(kFileWriteErrorTitle), tr("Cannot write %1.").arg(m_writer.target()));
        break;
    }
}

// ---------------------------------------------------------------- MP4 sequence

uint KYBackupUtility::setMp4Copy(bool on)
{
    QMutexLocker locker(&copyMutex);
    return setMp4CopyLocked(on);
}

// Returns a mask with the one channel to copy next, or 0 when there is none to pick. With channels
// 0, 2 and 5 checked, successive calls return 1, 4 and 32, and a fourth returns 0 because mp4Next
// has reached 3, the list size. Passing false forgets the sequence.
uint KYBackupUtility::setMp4CopyLocked(bool on)
{
    if (!on) {
        mp4Channels.clear();
        mp4Next = -1;
        // endOfCopyLocked gets here on the connection thread, where the label must not be touched.
        // The automatic connection queues the call from there and runs it at once on the GUI
        // thread.
        QMetaObject::invokeMethod(this, [this] { ui->labelEstimate->clear(); }, Qt::AutoConnection);
        return 0;
    }
    // Reached on the GUI thread only (the start of a copy).
    if (ui->comboBoxFileFormat->currentIndex() != BACKUP_FORMAT_MP4)
        return 0;
    if (mp4Channels.isEmpty()) {
        uint mask = 0;
        // A single channel needs no sequence; the list stays empty, so nextMp4CopyLocked does
        // nothing when that copy completes.
        if (getCheckedChannels(&mask) < 2)
            return 0;
        const int limit = channelLimit();
        for (int n = 0; n < limit; ++n) {
            if (mask & (1u << n))
                mp4Channels.append(n);
        }
        mp4Next = 0;
    }
    if (mp4Next < 0 || mp4Next >= mp4Channels.size())
        return 0;
    // mp4Next moves on when a channel is handed out, not when its copy completes, so during a copy
    // it already points at the following channel. Channels count from 0 inside and from 1 in the
    // log and label.
    const int channel = mp4Channels.at(mp4Next++);
    KY_LOG << "MP4 download ch:" << channel + 1;
    ui->labelEstimate->setText(tr("Channel %1 download").arg(channel + 1));
    return 1u << channel;
}

void KYBackupUtility::nextMp4Copy()
{
    QMutexLocker locker(&copyMutex);
    nextMp4CopyLocked();
}

// Only asks for another copy; the channel itself is picked by the next setMp4CopyLocked(true) on
// the GUI thread. After the last channel mp4Next equals the list size, and the sequence is cleared
// instead.
void KYBackupUtility::nextMp4CopyLocked()
{
    if (mp4Channels.isEmpty())
        return;
    if (mp4Next >= 0 && mp4Next < mp4Channels.size())
        emit sigSetCopy();
    else
        setMp4CopyLocked(false);
}
