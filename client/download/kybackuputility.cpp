// The download dialog: its construction in both modes, the connection to the
// unit, the disk list, eject, estimate, start and stop, the time and channel
// checks, a lost connection and the closing.
#include "client/download/kybackuputility.h"

#include "client/forms/kybackuputilityform.h"
#include "client/shell/kytextroom.h"
#include "common/backup/kybackupnames.h"
#include "platform/log/tracelog.h"
#include "common/unit/kysinglecontrol.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>
#include <QtAlgorithms>

#include <algorithm>

namespace {

constexpr int kScheduleWidth = 730;
constexpr int kScheduleHeight = 570;
constexpr int kGbToMb = 1000;
// Disk type bits of the unit's disk list.
constexpr uint32_t kUsbDisks = 2;
constexpr uint32_t kCdDvdDisks = 4;

} // namespace

KYBackupUtility::KYBackupUtility(const siteInfo *siteRecord, const QString &dateFormatText,
                                 const QString &timeFormatText, bool scheduleMode, backupInfo *scheduleRecord,
                                 QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_KYBackupUtility)
    , site(siteRecord ? siteCopyWithoutNames(*siteRecord) : siteInfo{})
    , m_scheduleMode(scheduleMode)
{
    qRegisterMetaType<zarimDiskList>();
    qRegisterMetaType<zarimResponseCopy>();
    ui->setupUi(this);
    if (m_scheduleMode) {
        ui->pushButtonEstimate->hide();
        ui->pushButtonStart->setText(tr("Apply"));
        ui->pushButtonClose->setText(tr("Cancel"));
        ui->ckBoxEveryday->setChecked(false);
    } else {
        ui->groupBoxStartDl->hide();
        setAttribute(Qt::WA_DeleteOnClose);
    }

    dateFormat = dateFormatText;
    timeFormat = timeFormatText;
    for (QDateEdit *edit : {ui->dateEditStart, ui->dateEditEnd, ui->dateEditStartDl})
        edit->setDisplayFormat(dateFormat);
    for (QTimeEdit *edit : {ui->timeEditStart, ui->timeEditEnd, ui->timeEditStartDl})
        edit->setDisplayFormat(timeFormat);

    setWindowTitle((m_scheduleMode ? tr("Edit Schedule Donwload - %1") : tr("Download Utility - %1"))
                       .arg(siteText(site.name)));

    setNetwork(true);

    setMp4Copy(false);
    setRecordRange(site.recStart, site.recEnd, true);
    setChannelDisabled(site.camera);

    if (m_scheduleMode) {
        applied = false;
        record = scheduleRecord;
    }
    if (m_scheduleMode && record && !record->channels.isEmpty()) {
        loadBackupInfo();
    } else {
        ui->radioButtonToLocal->setChecked(true);
        slotChangedStorage(0);
        ui->radioButtonToUnit->setChecked(false);
        ui->groupBoxToDVR->setEnabled(false);
        ui->pushButtonSaveAs->setEnabled(true);
        ui->comboBoxFileFormat->removeItem(BACKUP_FORMAT_MP4);
    }

    ui->lineEditFilename->installEventFilter(this);
    ui->progressBar->hide();
    // The form's size, unless the mode's rows need more to show their texts whole.
    KYTextRoom::sizeDialog(this,
                           m_scheduleMode ? QSize(kScheduleWidth, kScheduleHeight)
                                          : QSize(Ui_KYBackupUtility::kWidth, Ui_KYBackupUtility::kHeight),
                           true);

    connect(ui->radioButtonToUnit, &QRadioButton::clicked, this, &KYBackupUtility::slotClickedRadioToUnit);
    connect(ui->comboBoxStorage, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &KYBackupUtility::slotChangedStorage);
    connect(ui->comboBoxDevice, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &KYBackupUtility::slotChangedDevice);
    connect(ui->pushButtonEject, &QPushButton::clicked, this, &KYBackupUtility::slotClickedEject);
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->radioButtonToLocal, &QRadioButton::clicked, this, &KYBackupUtility::slotClickedRadioToLocal);
    connect(ui->comboBoxFileFormat, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &KYBackupUtility::slotChangedFileFormat);
    connect(ui->pushButtonSaveAs, &QPushButton::clicked, this, &KYBackupUtility::slotSaveAs);
    connect(ui->pushButtonEstimate, &QPushButton::clicked, this, &KYBackupUtility::slotClickedEstimate);
    connect(ui->pushButtonStart, &QPushButton::clicked, this, &KYBackupUtility::slotClickedStart);
    connect(ui->ckBoxChAll, &QCheckBox::clicked, this, &KYBackupUtility::slotSetAllChannel);
    for (QCheckBox *box : ui->ckBoxCh)
        connect(box, &QCheckBox::clicked, this, &KYBackupUtility::slotCheckedChannel);
    connect(ui->ckBoxEveryday, &QCheckBox::clicked, this, &KYBackupUtility::slotCheckedEveryday);
    connect(ui->lineEditFilename, &QLineEdit::editingFinished, this, &KYBackupUtility::slotFinishedFileName);
    connect(ui->dateEditStart, &QDateEdit::editingFinished, this, &KYBackupUtility::slotCheckDST);
    connect(ui->dateEditEnd, &QDateEdit::editingFinished, this, &KYBackupUtility::slotCheckDST);
    connect(ui->timeEditStart, &QTimeEdit::editingFinished, this, &KYBackupUtility::slotCheckDST);
    connect(ui->timeEditEnd, &QTimeEdit::editingFinished, this, &KYBackupUtility::slotCheckDST);
    // Emitted on the connection thread: queued to this dialog's thread.
    connect(this, &KYBackupUtility::sigSetUiDisabled, this, qOverload<bool>(&KYBackupUtility::slotSetUiDisabled));
    connect(this, &KYBackupUtility::sigSetProgressBar, this, &KYBackupUtility::slotSetProgressBar);
    connect(this, &KYBackupUtility::sigSetTextStatus, this, &KYBackupUtility::slotSetTextStatus);
    connect(this, &KYBackupUtility::sigSetCopy, this, &KYBackupUtility::slotClickedStart);
}

KYBackupUtility::~KYBackupUtility()
{
    // The closing steps released the connection; a dialog destroyed without
    // them (its owner went first) must not leave the thread writing into it.
    if (worker)
        setNetwork(false);
    QMutexLocker locker(&copyMutex);
    m_writer.close();
    locker.unlock();
    delete ui;
}

// ---------------------------------------------------------------- connection

void KYBackupUtility::setNetwork(bool on)
{
    KYSingleControl::release(worker, this);
    if (!on)
        return;
    worker = new KYSingleControl(site, true, KYSingleControl::SINGLE_CONTROL_BACKUP);
    // The disk records and the estimate are owned values: they reach the
    // widgets on this thread. Copy status and data stay on the connection
    // thread, in order with each other, where the files are written.
    connect(worker, &KYSingleControl::sigReadError, this, &KYBackupUtility::slotNetReadError);
    connect(worker, &KYSingleControl::sigResBackupQuery, this, &KYBackupUtility::slotResBackupQuery);
    connect(worker, &KYSingleControl::sigResBackupEstimate, this, &KYBackupUtility::slotResBackupEstimate);
    connect(worker, &KYSingleControl::sigResBackupStart, this, &KYBackupUtility::slotResBackupStart,
            Qt::DirectConnection);
    connect(worker, &KYSingleControl::sigResBackupCopyData, this, &KYBackupUtility::slotResBackupToFile,
            Qt::DirectConnection);
    if (!worker->startOperating(QThread::NormalPriority))
        KY_WARN << "Error! Start Network";
}

// ---------------------------------------------------------------- disks

void KYBackupUtility::slotResBackupQuery(const zarimDiskList &disk)
{
    const QString model = QString::fromLocal8Bit(disk.modelName);
    KY_LOG << "Disk:" << model << "type: 0x" + QString::number(disk.typeBits, 16) << "id0:" << disk.diskId0
           << "id1:" << disk.diskId1 << "start:" << disk.recordStart << "end:" << disk.recordEnd;
    // The answer to a query of another storage kind, still on its way when
    // the operator changed the kind: not a device of this list.
    const uint32_t asked = ui->comboBoxStorage->currentIndex() == 0 ? kCdDvdDisks : kUsbDisks;
    if (!(disk.typeBits & asked)) {
        KY_LOG << "Disk list of another storage kind ignored";
        return;
    }
    const int known = std::min(ui->comboBoxDevice->count(), BACKUP_MAX_DEVICES);
    if (queried) {
        // A device answered twice (an earlier query's answer crossing a
        // later one) is listed once.
        for (int i = 0; i < known; ++i) {
            if (diskIds[i].diskId0 == disk.diskId0 && diskIds[i].diskId1 == disk.diskId1 &&
                ui->comboBoxDevice->itemText(i) == model) {
                diskSizes[i] = {disk.sizeMB, disk.keptWord};
                return;
            }
        }
        const int n = ui->comboBoxDevice->count();
        ui->comboBoxDevice->insertItem(n, model);
        if (n < BACKUP_MAX_DEVICES) {
            diskIds[n] = {disk.diskId0, disk.diskId1};
            diskSizes[n] = {disk.sizeMB, disk.keptWord};
            // A schedule entry being edited keeps the device it was saved with.
            const bool saved = m_scheduleMode && record && !record->toLocal && record->diskId0 == disk.diskId0 &&
                               record->diskId1 == disk.diskId1;
            if (saved || n == 0)
                ui->comboBoxDevice->setCurrentIndex(n);
        } else {
            KY_WARN << "Over disk ID:" << n;
        }
        return;
    }
    KY_LOG << "Receive disk list by Non-query.";
    for (int i = 0; i < known; ++i) {
        if (ui->comboBoxDevice->itemText(i) == model) {
            diskIds[i] = {disk.diskId0, disk.diskId1};
            diskSizes[i] = {disk.sizeMB, disk.keptWord};
        }
    }
}

void KYBackupUtility::slotClickedRadioToUnit()
{
    ui->groupBoxToDVR->setEnabled(true);
    ui->groupBoxToLocal->setEnabled(false);
    ui->pushButtonSaveAs->setEnabled(false);
    {
        // Rebuilding the list is no choice of the operator's.
        const QSignalBlocker quiet(ui->comboBoxFileFormat);
        const int format = ui->comboBoxFileFormat->currentIndex();
        fileFormatItems(ui->comboBoxStorage->currentIndex() == 2);
        ui->comboBoxFileFormat->setCurrentIndex(ui->comboBoxStorage->currentIndex() == 2 ? BACKUP_FORMAT_MP4
                                                : std::clamp(format, 0, int(BACKUP_FORMAT_EXE)));
    }
    ui->lineEditFilename->clear();
}

void KYBackupUtility::fileFormatItems(bool withMp4)
{
    ui->comboBoxFileFormat->clear();
    ui->comboBoxFileFormat->addItems({QStringLiteral("QBV File"), QStringLiteral("EXE File")});
    if (withMp4)
        ui->comboBoxFileFormat->addItem(QStringLiteral("MP4 File"));
}

bool KYBackupUtility::currentDevice(DiskIds *ids) const
{
    const int index = ui->comboBoxDevice->currentIndex();
    if (index < 0 || index >= BACKUP_MAX_DEVICES) {
        KY_WARN << "Error! invalid index" << index;
        return false;
    }
    *ids = diskIds[index];
    return true;
}

void KYBackupUtility::slotClickedEject()
{
    DiskIds ids;
    if (currentDevice(&ids) && worker)
        worker->requestBackupEject(ids.diskId0, ids.diskId1);
}

// ---------------------------------------------------------------- estimate

QDateTime KYBackupUtility::fromMoment() const
{
    return QDateTime(ui->dateEditStart->date(), ui->timeEditStart->time(), Qt::UTC);
}

QDateTime KYBackupUtility::toMoment() const
{
    return QDateTime(ui->dateEditEnd->date(), ui->timeEditEnd->time(), Qt::UTC);
}

uint8_t KYBackupUtility::dstFlags() const
{
    uint8_t flags = BACKUP_DST_SET;
    if (ui->checkBoxFromDST->isChecked())
        flags |= BACKUP_DST_FROM;
    if (ui->checkBoxToDST->isChecked())
        flags |= BACKUP_DST_TO;
    return flags;
}

bool KYBackupUtility::isRunning() const
{
    return ui->pushButtonStart->text() == tr("Stop");
}

bool KYBackupUtility::isValidTime(const QDateTime &from, const QDateTime &to, QString *error)
{
    const uint32_t start = backupUnitSeconds(from);
    const uint32_t end = backupUnitSeconds(to);
    if (start < site.recStart) {
        KY_LOG << "remoteBackupEstimate SiteInfo start:" << site.recStart << "Req start:" << start;
        *error = tr(" Invalid Start Date or Time");
        return false;
    }
    if (end > site.recEnd) {
        KY_LOG << "remoteBackupEstimate SiteInfo end:" << site.recEnd << "Req end:" << end;
        *error = tr(" Invalid End Date or Time");
        return false;
    }
    // A clock time of the repeated hour marked DST is the earlier of the two:
    // compare the moments, each with its own flag's shift taken off.
    const qint64 fromMoment = qint64(start) - (ui->checkBoxFromDST->isChecked() ? site.dstBias : 0);
    const qint64 toMoment = qint64(end) - (ui->checkBoxToDST->isChecked() ? site.dstBias : 0);
    if (fromMoment < toMoment)
        return true;
    KY_LOG << "remoteBackupStart Req start:" << start << "Req end:" << end;
    *error = tr(" Invalid Start and End");
    return false;
}

bool KYBackupUtility::isValidChannel(uint *channelMask, QString *error)
{
    if (getCheckedChannels(channelMask) > 0)
        return true;
    *error = tr(" Please select one or more channels");
    return false;
}

bool KYBackupUtility::checkedRequest(QDateTime *from, QDateTime *to, uint *channelMask, QLabel *errorLabel)
{
    QString error;
    ui->labelStatus->clear();
    ui->labelEstimate->clear();
    *from = fromMoment();
    *to = toMoment();
    *channelMask = 0;
    if (isValidTime(*from, *to, &error) && isValidChannel(channelMask, &error))
        return true;
    errorLabel->setText(error);
    return false;
}

void KYBackupUtility::slotClickedEstimate()
{
    QDateTime from, to;
    uint channelMask = 0;
    if (!checkedRequest(&from, &to, &channelMask, ui->labelEstimate))
        return;
    DiskIds ids;
    if (ui->radioButtonToUnit->isChecked()) {
        if (ui->comboBoxDevice->currentText().isEmpty()) {
            ui->labelEstimate->setText(tr(" Media Not Present"));
            return;
        }
        if (!currentDevice(&ids))
            return;
    }
    ui->labelEstimate->setText(tr(" Estimating...."));
    ui->progressBar->setValue(1);
    ui->progressBar->setRange(0, 0);
    ui->progressBar->show();
    ui->labelStatus->clear();
    slotSetUiDisabled(true, false);
    ui->pushButtonStart->setEnabled(false);
    queried = false;
    if (worker)
        worker->requestBackupEstimate(backupUnitSeconds(from), backupUnitSeconds(to), ids.diskId0, ids.diskId1,
                                      channelMask, dstFlags());
}

void KYBackupUtility::slotResBackupEstimate(uint sizeMB)
{
    QString text = tr(" Estimated Data Size") + QStringLiteral("  %1MB").arg(sizeMB);
    const int index = ui->comboBoxDevice->currentIndex();
    if (ui->radioButtonToUnit->isChecked() && ui->comboBoxDevice->count() > 0 && index >= 0 &&
        index < BACKUP_MAX_DEVICES && diskSizes[index].sizeMB != 0)
        text += QStringLiteral("/%1MB").arg(diskSizes[index].sizeMB);
    ui->labelEstimate->setText(text);
    slotSetUiDisabled(false, false);
    ui->pushButtonStart->setEnabled(true);
    ui->progressBar->setValue(1);
    ui->progressBar->setRange(0, 1);
    ui->progressBar->hide();
}

// ---------------------------------------------------------------- start and stop

void KYBackupUtility::slotClickedStart()
{
    if (m_scheduleMode) {
        applied = true;
        close();
        return;
    }
    {
        QMutexLocker locker(&copyMutex);
        m_writer.resetIndex();
    }
    const bool start = ui->pushButtonStart->text() == tr("Start");
    QDateTime from, to;
    uint channelMask = 0;
    if (!checkedRequest(&from, &to, &channelMask, ui->labelStatus))
        return;
    // An MP4 copy of several channels is made one channel at a time: one of
    // them at least must exist on the unit.
    if (start && ui->comboBoxFileFormat->currentIndex() == BACKUP_FORMAT_MP4) {
        QMutexLocker locker(&copyMutex);
        const int limit = channelLimit();
        const uint cameraMask = limit >= BACKUP_MAX_CHANNELS ? 0xFFFFFFFFu : (1u << limit) - 1u;
        if (mp4Channels.isEmpty() && qPopulationCount(channelMask) >= 2 && !(channelMask & cameraMask)) {
            ui->labelStatus->setText(tr(" Please select one or more channels"));
            return;
        }
    }
    const bool toLocal = !ui->radioButtonToUnit->isChecked();
    DiskIds ids;
    if (!toLocal) {
        if (ui->comboBoxDevice->count() == 0) {
            ui->labelStatus->setText(QStringLiteral(" Not found media"));
            return;
        }
        if (!currentDevice(&ids))
            return;
    } else {
        closeBackupToFile();
    }

    QString fileName = ui->lineEditFilename->text();
    if (start && toLocal) {
        if (!fileName.isEmpty()) {
            filePath = fileName;
        } else {
            slotSaveAs();
            if (filePath.isEmpty())
                return;
            fileName = ui->lineEditFilename->text();
        }
    } else if (start) {
        fileName = KYBackupNames::unitMediaName(fileName);
    } else {
        ui->lineEditFilename->clear();
    }

    queried = false;
    ui->labelStatus->clear();
    slotSetUiDisabled(start, true);
    if (start) {
        ui->progressBar->setValue(1);
        ui->progressBar->setRange(0, 0);
        ui->progressBar->show();
        const uint mp4Mask = setMp4Copy(true);
        if (mp4Mask)
            channelMask = mp4Mask;
        QMutexLocker locker(&copyMutex);
        m_progressShown = false;
        m_fileFailed = false;
        m_toLocal = toLocal;
        m_writer.setTarget(toLocal ? filePath : QString());
        m_copying = true;
    } else {
        ui->progressBar->setValue(1);
        ui->progressBar->setRange(0, 1);
        ui->progressBar->hide();
        {
            QMutexLocker locker(&copyMutex);
            m_copying = false;
            m_progressShown = false;
        }
        closeBackupToFile();
        setMp4Copy(false);
    }

    const bool split = toLocal && ui->ckBoxSplit->isChecked();
    const uint32_t splitSize = split ? uint32_t(qRound(ui->spinBoxSplit->value() * kGbToMb)) : 0;
    if (worker)
        worker->requestBackupStart(start, ui->comboBoxFileFormat->currentIndex(), backupUnitSeconds(from),
                                   backupUnitSeconds(to), ids.diskId0, ids.diskId1, channelMask, fileName, split,
                                   splitSize, dstFlags());
}

// ---------------------------------------------------------------- lost connection

void KYBackupUtility::slotNetReadError()
{
    if (m_closed || m_netErrorShown)
        return;
    if (m_scheduleMode) {
        // The editor asks the unit only for its device list: the entry can be
        // edited without it, so the dialog stays open.
        KY_WARN << "The connection to the unit was lost while editing a schedule entry.";
        setNetwork(false);
        return;
    }
    m_netErrorShown = true;
    if (isRunning())
        slotClickedStart();
    setNetwork(false);
    closeBackupToFile();
    QMessageBox box(QMessageBox::Warning, tr("Network Error"), tr("The network connection has been lost. Try again."),
                    QMessageBox::Ok, this);
    box.exec();
    close();
}

void KYBackupUtility::disconnectUnit()
{
    if (ui->progressBar->isHidden())
        return;
    QTimer::singleShot(0, this, &KYBackupUtility::slotNetReadError);
}

// ---------------------------------------------------------------- closing

void KYBackupUtility::reject()
{
    close();
}

void KYBackupUtility::closeEvent(QCloseEvent *event)
{
    KY_LOG << "Close Backup Utility -" << siteText(site.name);
    if (m_closed) {
        event->accept();
        return;
    }
    if (m_scheduleMode) {
        if (applied) {
            applied = false;
            try {
                saveBackupInfo();
            } catch (const QString &text) {
                QMessageBox box(QMessageBox::Warning, tr("Error"), text, QMessageBox::Ok, this);
                box.exec();
                event->ignore();
                return;
            }
        } else if (record) {
            // Cancel: nothing applied.
            record->channels.clear();
        }
        setNetwork(false);
        m_closed = true;
        event->accept();
        return;
    }
    if (isRunning())
        slotClickedStart();
    setNetwork(false);
    m_closed = true;
    emit sigClose(siteText(site.uuid));
    event->accept();
}
