// The download dialog's controls kept consistent with each other and with the
// unit: recording range and daylight-saving boxes, channel boxes, target,
// storage and file format, the file name, Start/Stop texts, the input lock
// and the progress bar. GUI thread only.
#include "client/download/kybackuputility.h"

#include "client/forms/kybackuputilityform.h"
#include "client/shell/kyfiledialog.h"
#include "client/shell/settingsapplicationname.h"
#include "client/setup/kynamerule.h"
#include "common/backup/kybackupnames.h"
#include "platform/log/tracelog.h"
#include "common/playback/kydstend.h"
#include "common/unit/kysinglecontrol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

#include <algorithm>

namespace {

constexpr qint64 kFromBeforeEndSeconds = 600;
constexpr qint64 kToBeforeEndSeconds = 300;
constexpr int kNoRecordingYear = 1970;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;

// Characters a local file path may not hold; "\", "/" and ":" stay, as the
// text is a whole path.
const char kFileNameForbidden[] = "*?\"<>|";
const char kFileNameMessage[] =
    QT_TRANSLATE_NOOP("KYBackupUtility", "Site name cannot contain the following characters:\n \\ / : * ? \" < > | \n");

const char kQbvFilter[] = QT_TRANSLATE_NOOP("KYBackupUtility", "DVR files (*.qbv)");
const char kExeFilter[] = QT_TRANSLATE_NOOP("KYBackupUtility", "Executable files (*.exe)");
const char kMp4Filter[] = QT_TRANSLATE_NOOP("KYBackupUtility", "Video files (*.mp4)");

// Date and time of unit seconds, without any time-zone shift.
QDateTime unitDateTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

int KYBackupUtility::channelLimit() const
{
    return site.camera > 0 ? std::min(site.camera, int(BACKUP_MAX_CHANNELS)) : int(BACKUP_MAX_CHANNELS);
}

// ---------------------------------------------------------------- recording range

void KYBackupUtility::setRecordRange(uint recStart, uint recEnd, bool preset)
{
    const auto showRange = [this](QLabel *dateLabel, QLabel *timeLabel, uint seconds) {
        QDateTime moment = unitDateTime(seconds);
        if (moment.date().year() == kNoRecordingYear)
            moment = QDateTime::currentDateTime();
        dateLabel->setText(QLatin1Char(' ') + moment.date().toString(dateFormat));
        timeLabel->setText(QLatin1Char(' ') + moment.time().toString(timeFormat));
    };
    showRange(ui->labelDateStart, ui->labelTimeStart, recStart);
    showRange(ui->labelDateEnd, ui->labelTimeEnd, recEnd);

    if (preset) {
        // Signed: an end of 0 (no recording) must not wrap to the year 2106.
        const auto presetPair = [](QDateEdit *date, QTimeEdit *time, qint64 seconds) {
            QDateTime moment = unitDateTime(std::max<qint64>(seconds, 0));
            if (seconds <= 0 || moment.date().year() == kNoRecordingYear)
                moment = QDateTime::currentDateTime();
            date->setDate(moment.date());
            time->setTime(moment.time());
        };
        presetPair(ui->dateEditStart, ui->timeEditStart, qint64(recEnd) - kFromBeforeEndSeconds);
        presetPair(ui->dateEditEnd, ui->timeEditEnd, qint64(recEnd) - kToBeforeEndSeconds);
        ui->dateEditStartDl->setDate(QDate::currentDate().addDays(1));
    }
    slotCheckDST();
}

bool KYBackupUtility::inRepeatedHour(const QDate &date, const QTime &time) const
{
    const int clock = time.hour() * kSecondsPerHour + time.minute() * kSecondsPerMinute;
    return kyInDstEndHour(site, date.month(), date.day(), clock);
}

void KYBackupUtility::slotCheckDST()
{
    if (m_scheduleMode && ui->ckBoxEveryday->isChecked()) {
        for (QCheckBox *box : {ui->checkBoxFromDST, ui->checkBoxToDST}) {
            box->hide();
            box->setChecked(false);
        }
        return;
    }
    const auto apply = [this](QCheckBox *box, const QDate &date, const QTime &time, const char *line) {
        const bool repeated = inRepeatedHour(date, time);
        box->setVisible(repeated);
        box->setChecked(repeated);
        if (repeated)
            KY_LOG << line;
    };
    apply(ui->checkBoxFromDST, ui->dateEditStart->date(), ui->timeEditStart->time(), "Start Time DST On");
    apply(ui->checkBoxToDST, ui->dateEditEnd->date(), ui->timeEditEnd->time(), "END Time DST On");
}

// ---------------------------------------------------------------- channels

void KYBackupUtility::setChannelDisabled(int cameraCount)
{
    ui->ckBoxChAll->setEnabled(true);
    for (QCheckBox *box : ui->ckBoxCh)
        box->setEnabled(true);
    if (cameraCount <= 0 || cameraCount > BACKUP_MAX_CHANNELS) {
        KY_LOG << "Not exist number of camera:" << cameraCount;
        return;
    }
    for (int n = cameraCount; n < BACKUP_MAX_CHANNELS; ++n)
        ui->ckBoxCh[n]->setEnabled(false);
}

void KYBackupUtility::slotSetAllChannel(bool checked)
{
    if (!checked) {
        for (QCheckBox *box : ui->ckBoxCh)
            box->setChecked(false);
        return;
    }
    if (site.camera <= 0 || site.camera > BACKUP_MAX_CHANNELS)
        KY_LOG << "Not exist num of camera:" << site.camera;
    const int limit = channelLimit();
    for (int n = 0; n < limit; ++n)
        ui->ckBoxCh[n]->setChecked(true);
}

void KYBackupUtility::slotCheckedChannel(bool checked)
{
    if (!checked)
        ui->ckBoxChAll->setChecked(false);
}

int KYBackupUtility::getCheckedChannels(uint *mask)
{
    *mask = 0;
    int count = 0;
    for (int n = 0; n < BACKUP_MAX_CHANNELS; ++n) {
        if (ui->ckBoxCh[n]->isChecked()) {
            *mask |= 1u << n;
            ++count;
        }
    }
    return count;
}

// ---------------------------------------------------------------- target, storage, format

void KYBackupUtility::slotClickedRadioToLocal()
{
    ui->groupBoxToDVR->setEnabled(false);
    ui->groupBoxToLocal->setEnabled(true);
    ui->pushButtonSaveAs->setEnabled(true);
    if (ui->comboBoxFileFormat->currentIndex() == BACKUP_FORMAT_MP4)
        ui->comboBoxFileFormat->setCurrentIndex(BACKUP_FORMAT_QBV);
    if (ui->comboBoxFileFormat->count() > BACKUP_FORMAT_MP4)
        ui->comboBoxFileFormat->removeItem(BACKUP_FORMAT_MP4);
    ui->lineEditFilename->clear();
}

void KYBackupUtility::slotChangedStorage(int index)
{
    ui->pushButtonEject->setEnabled(index == 0);
    if (index >= 2) {
        const QString mp4 = QStringLiteral("MP4 File");
        if (ui->comboBoxFileFormat->itemText(BACKUP_FORMAT_MP4) != mp4 && ui->comboBoxFileFormat->findText(mp4) < 0)
            ui->comboBoxFileFormat->insertItem(BACKUP_FORMAT_MP4, mp4);
        ui->comboBoxFileFormat->setCurrentIndex(BACKUP_FORMAT_MP4);
    } else {
        if (ui->comboBoxFileFormat->currentIndex() == BACKUP_FORMAT_MP4)
            ui->comboBoxFileFormat->setCurrentIndex(BACKUP_FORMAT_QBV);
        if (ui->comboBoxFileFormat->count() > BACKUP_FORMAT_MP4)
            ui->comboBoxFileFormat->removeItem(BACKUP_FORMAT_MP4);
    }
    ui->comboBoxDevice->clear();
    queried = true;
    if (worker)
        worker->requestBackupQuery(index != 0);
}

void KYBackupUtility::slotChangedDevice(int index)
{
    Q_UNUSED(index); // the device is read when an estimate or a copy starts
}

void KYBackupUtility::slotChangedFileFormat(int index)
{
    if (ui->radioButtonToLocal->isChecked()) {
        const QString name = KYBackupNames::withExtension(ui->lineEditFilename->text(), index);
        ui->lineEditFilename->setText(name);
        filePath = name;
        return;
    }
    const QString usbMp4 = ui->comboBoxStorage->itemText(2);
    if (index != BACKUP_FORMAT_MP4) {
        if (ui->comboBoxStorage->currentText() == usbMp4)
            ui->comboBoxStorage->setCurrentIndex(1);
        if (ui->comboBoxFileFormat->count() > BACKUP_FORMAT_MP4)
            ui->comboBoxFileFormat->removeItem(BACKUP_FORMAT_MP4);
    } else if (ui->comboBoxStorage->currentText() != usbMp4) {
        ui->comboBoxStorage->setCurrentIndex(2);
    }
}

// ---------------------------------------------------------------- file name

void KYBackupUtility::slotFinishedFileName()
{
    KYNameRule::applyWithBox(ui->lineEditFilename, tr(kFileNameMessage), kFileNameForbidden);
}

void KYBackupUtility::slotSaveAs()
{
    QString filters = tr(kQbvFilter) + QStringLiteral(";;") + tr(kExeFilter);
    QString selected = tr(kQbvFilter);
    if (ui->comboBoxFileFormat->currentIndex() == BACKUP_FORMAT_EXE) {
        selected = tr(kExeFilter);
    } else if (ui->comboBoxFileFormat->currentIndex() == BACKUP_FORMAT_MP4) {
        filters = tr(kMp4Filter);
        selected = filters;
    }
    if (!ui->lineEditFilename->text().isEmpty())
        lastDir = ui->lineEditFilename->text();
    else if (lastDir.isEmpty())
        lastDir = QDir::homePath();

    const QString chosen = KYFileDialog::getSaveFileName(this, tr("Save File"), lastDir, filters, &selected);
    if (!chosen.isEmpty())
        filePath = chosen;
    if (!filePath.isEmpty())
        lastDir = QFileInfo(filePath).absolutePath();
    ui->lineEditFilename->setText(filePath);

    int format = -1;
    if (selected == tr(kQbvFilter))
        format = BACKUP_FORMAT_QBV;
    else if (selected == tr(kExeFilter))
        format = BACKUP_FORMAT_EXE;
    else if (selected == tr(kMp4Filter))
        format = BACKUP_FORMAT_MP4;
    if (format >= 0 && format < ui->comboBoxFileFormat->count() && ui->comboBoxFileFormat->currentIndex() != format)
        ui->comboBoxFileFormat->setCurrentIndex(format);

    QMutexLocker locker(&copyMutex);
    m_writer.resetIndex();
    KY_LOG << "File full name:" << filePath;
}

bool KYBackupUtility::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lineEditFilename && event->type() == QEvent::MouseButtonRelease) {
        ui->lineEditFilename->selectAll();
        if (ui->radioButtonToLocal->isChecked())
            slotSaveAs();
    }
    // The field still handles the release as usual.
    return false;
}

// ---------------------------------------------------------------- Start/Stop, lock, progress

void KYBackupUtility::slotSetUiDisabled(bool isSet, bool isStart)
{
    if (isStart) {
        if (isSet) {
            ui->pushButtonStart->setText(tr("Stop"));
            ui->pushButtonStart->setToolTip(tr("Stop Downloading"));
            ui->labelStatus->setText(tr("Starting.... "));
        } else {
            ui->pushButtonStart->setText(tr("Start"));
            ui->pushButtonStart->setToolTip(tr("Start Download"));
        }
    }
    for (QWidget *widget : std::initializer_list<QWidget *>{ui->groupBoxFrom, ui->groupBoxTo, ui->groupBoxChannel,
                                                             ui->groupBoxTarget, ui->pushButtonEstimate})
        widget->setEnabled(!isSet);
}

void KYBackupUtility::slotSetUiDisabled(bool isSet)
{
    slotSetUiDisabled(isSet, true);
}

void KYBackupUtility::resetProgressBar(bool show)
{
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(show ? 0 : 100);
    ui->progressBar->setVisible(show);
}

void KYBackupUtility::slotSetProgressBar(bool show, int value)
{
    if (value != 0)
        ui->progressBar->setValue(value);
    else
        resetProgressBar(show);
}

void KYBackupUtility::slotSetTextStatus(QString text)
{
    KY_LOG << "Status msg:" << text;
    ui->labelStatus->setText(text);
}
