// The download dialog as the editor of one schedule entry: the record into
// the controls and back, with the checks that keep a bad entry out.
#include "client/download/kybackuputility.h"

#include "client/forms/kybackuputilityform.h"
#include "common/backup/kybackupnames.h"
#include "platform/log/tracelog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

namespace {

// The split box is in GB and the record in MB, with a factor of 1000, not 1024: 4.7 in the box is
// stored as 4700.
constexpr int kGbToMb = 1000;
// An index into comboBoxStorage, so it has to follow any change in the order of that box's
// entries.
constexpr int kUsbMp4Storage = 2;

void notice(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, KYBackupUtility::tr("Notice"), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

// The date words stay literal, since an everyday entry has no fixed dates to name. Both values go
// into one arg() call, which replaces them in a single pass, so a site name containing %2 is not
// filled in again.
QString KYBackupUtility::everydayPattern(int fileFormat) const
{
    return tr("%1_From date-time_To date-Time.%2").arg(siteText(site.name), KYBackupNames::extensionWord(fileFormat));
}

// Channels are kept as decimal text counted from 0: boxes 0 and 4 give "0" and "4", in ascending
// order and without duplicates.
void KYBackupUtility::getChannelList(QStringList *list)
{
    list->clear();
    for (int n = 0; n < BACKUP_MAX_CHANNELS; ++n) {
        if (ui->ckBoxCh[n]->isChecked())
            list->append(QString::number(n));
    }
}

// Ticks boxes but clears none, so a box ticked beforehand stays ticked even if the list lacks it.
// Numbers outside the range of boxes are ignored.
void KYBackupUtility::setCheckedChannels(const QStringList &channels)
{
    for (int n = 0; n < BACKUP_MAX_CHANNELS; ++n) {
        if (containsChannel(channels, n))
            ui->ckBoxCh[n]->setChecked(true);
    }
}

bool KYBackupUtility::containsChannel(const QStringList &list, int n)
{
    for (const QString &text : list) {
        bool ok = false;
        // toInt gives 0 for text it cannot read, so without ok a word would count as channel 0.
        // The comparison stands first because ok is set by that call.
        if (text.toInt(&ok, 10) == n && ok)
            return true;
    }
    return false;
}

// Refuses a bad entry by throwing a translated QString, which the caller has to catch and show.
// Without a record it does nothing.
void KYBackupUtility::saveBackupInfo()
{
    if (!record)
        return;
    // Everything is checked before the record changes: a refused entry keeps
    // what it held.
    backupInfo entry = *record;
    getChannelList(&entry.channels);
    if (entry.channels.isEmpty())
        throw tr("Please select one or more channels.");
    const bool toUnit = ui->radioButtonToUnit->isChecked();
    const int device = ui->comboBoxDevice->currentIndex();
    // Past this check device is a valid index into diskIds, which the unit branch below relies on.
    // An empty box gives the user the same message but no log line, as there is no odd index to
    // report.
    if (toUnit && (ui->comboBoxDevice->count() == 0 || device < 0 || device >= BACKUP_MAX_DEVICES)) {
        if (ui->comboBoxDevice->count() != 0)
            KY_WARN << "Error! invalid index" << device;
        throw tr("Not found storage device.\nPlease try again.");
    }

    const bool everyday = ui->ckBoxEveryday->isChecked();
    const QDate fromDate = ui->dateEditStart->date(), toDate = ui->dateEditEnd->date();
    const QDate startDate = ui->dateEditStartDl->date();
    const QTime fromTime = ui->timeEditStart->time(), toTime = ui->timeEditEnd->time();
    const QTime startTime = ui->timeEditStartDl->time();
    // Times matter only where the two dates are equal, so each date test precedes its time test.
    // The start must lie strictly after the end of the span: with "To" at 12:00, a start at 12:00
    // that day is refused and 12:01 passes. An everyday entry skips all of this, its dates being
    // hidden.
    if (!everyday) {
        if (toDate < fromDate)
            throw tr("Invalid \"From\" and \"To\" date.\nPlease try again.");
        if (toDate == fromDate && toTime <= fromTime)
            throw tr("Invalid \"From\" and \"To\" time.\nPlease try again.");
        if (startDate < toDate)
            throw tr("Invalid \"From\" and \"Start Download Process\" date.\nPlease try again.");
        if (startDate == toDate && startTime <= toTime)
            throw tr("Invalid \"From\" and \"Start Download Process\" time.\nPlease try again.");
        // A start in the past is no reason to refuse: the user gets a notice, and saving continues
        // once it is closed.
        if (startDate < QDate::currentDate())
            notice(this, tr("\"Start Download process\" date has passed."));
        else if (startDate == QDate::currentDate() && startTime <= QTime::currentTime())
            notice(this, tr("\"Start Download process\" time has passed."));
    }

    const int fileFormat = ui->comboBoxFileFormat->currentIndex();
    // A name the user typed is kept as it is. An empty field gets one built from the site and the
    // span, and an everyday entry has its pattern rebuilt at each save. For a unit target the name
    // stays bare, without a folder.
    if (ui->lineEditFilename->text().isEmpty() || everyday) {
        const QDateTime from(fromDate, fromTime, Qt::UTC), to(toDate, toTime, Qt::UTC);
        QString name = everyday ? everydayPattern(fileFormat)
                                : KYBackupNames::removeCharacters(
                                      KYBackupNames::spanName(siteText(site.name), from, to, dateFormat, timeFormat,
                                                              KYBackupNames::extensionWord(fileFormat)),
                                      QLatin1String(KYBackupNames::kDialogNameCharacters));
        // A local name made from a unit's site name stays in its folder.
        if (!toUnit)
            name = KYBackupNames::localTargetPath(QDir::homePath(), KYBackupNames::sanitizedLocalName(name));
        ui->lineEditFilename->setText(name);
    }

    entry.uuid = siteText(site.uuid);
    entry.siteName = siteText(site.name);
    entry.deviceType = site.type;
    // UTC keeps the digits as entered: 14:30 in the box stays 14:30 in the entry and comes back
    // the same in loadBackupInfo, whatever the PC's time zone or clock change.
    entry.from = QDateTime(fromDate, fromTime, Qt::UTC);
    entry.to = QDateTime(toDate, toTime, Qt::UTC);
    entry.startDl = QDateTime(startDate, startTime, Qt::UTC);
    entry.everyday = everyday;
    entry.fileName = ui->lineEditFilename->text();
    entry.fileFormat = fileFormat;
    if (!toUnit) {
        entry.toLocal = true;
        entry.split = ui->ckBoxSplit->isChecked();
        // The box holds one decimal: 2.3 is 2300, not 2299.99.
        entry.splitSize = qRound(ui->spinBoxSplit->value() * kGbToMb);
        // The entry began as a copy of the record, so values of an earlier unit target have to be
        // reset here; the other branch resets the split values for the same reason.
        entry.deviceIndex = 0;
        entry.diskId0 = entry.diskId1 = 0;
    } else {
        entry.toLocal = false;
        entry.split = false;
        entry.splitSize = 0;
        entry.deviceIndex = device;
        entry.diskId0 = diskIds[device].diskId0;
        entry.diskId1 = diskIds[device].diskId1;
    }
    entry.dstFlags = dstFlags();
    *record = entry;
}

void KYBackupUtility::loadBackupInfo()
{
    if (!record)
        return;
    const backupInfo &entry = *record;
    if (entry.toLocal) {
        ui->radioButtonToLocal->setChecked(true);
        ui->radioButtonToUnit->setChecked(false);
        // setChecked does not emit clicked, so the slot is called directly.
        slotClickedRadioToLocal();
        ui->ckBoxSplit->setChecked(entry.split);
        // The double avoids integer division: 2300 gives 2.3 rather than 2.
        ui->spinBoxSplit->setValue(entry.splitSize / double(kGbToMb));
        slotChangedStorage(0);
    } else {
        // The record keeps the device, not its storage kind: an MP4 entry was
        // made on "USB(MP4)"; the disk list answer then selects the device
        // whose ids the entry holds.
        const int storage = entry.fileFormat == BACKUP_FORMAT_MP4 ? kUsbMp4Storage : 0;
        ui->radioButtonToLocal->setChecked(false);
        ui->radioButtonToUnit->setChecked(true);
        ui->comboBoxStorage->setCurrentIndex(storage);
        slotClickedRadioToUnit();
        // The ids are put in place before slotChangedStorage runs. An index outside the table
        // writes nothing.
        if (entry.deviceIndex >= 0 && entry.deviceIndex < BACKUP_MAX_DEVICES)
            diskIds[entry.deviceIndex] = {entry.diskId0, entry.diskId1};
        slotChangedStorage(storage);
    }
    setCheckedChannels(entry.channels);

    ui->dateEditStart->setDate(entry.from.date());
    ui->timeEditStart->setTime(entry.from.time());
    ui->dateEditEnd->setDate(entry.to.date());
    ui->timeEditEnd->setTime(entry.to.time());
    ui->dateEditStartDl->setDate(entry.startDl.date());
    ui->timeEditStartDl->setTime(entry.startDl.time());
    ui->ckBoxEveryday->setChecked(entry.everyday);
    // Only the dates are hidden for an everyday entry; the time fields stay visible.
    for (QDateEdit *edit : {ui->dateEditStart, ui->dateEditEnd, ui->dateEditStartDl})
        edit->setVisible(!entry.everyday);

    // slotCheckedEveryday writes this field too and clears it when the box goes off. Filling it
    // after the box is set lets the entry's own name stand.
    ui->lineEditFilename->setText(entry.everyday ? everydayPattern(entry.fileFormat) : entry.fileName);
    ui->lineEditFilename->setEnabled(!entry.everyday);
    // A format the box does not offer, such as -1, leaves the current selection alone.
    if (entry.fileFormat >= 0 && entry.fileFormat < ui->comboBoxFileFormat->count())
        ui->comboBoxFileFormat->setCurrentIndex(entry.fileFormat);

    // Each daylight-saving box appears only when the entry carries its flag, and then it is
    // ticked.
    const bool fromDst = entry.dstFlags & BACKUP_DST_FROM;
    const bool toDst = entry.dstFlags & BACKUP_DST_TO;
    ui->checkBoxFromDST->setVisible(fromDst);
    ui->checkBoxFromDST->setChecked(fromDst);
    ui->checkBoxToDST->setVisible(toDst);
    ui->checkBoxToDST->setChecked(toDst);
}

// "Save as" is available only for a local target with a name of its own, so it goes off with
// everyday on. Turning everyday off empties the name, and saveBackupInfo builds one from the dates
// if the field is still empty then.
void KYBackupUtility::slotCheckedEveryday(bool on)
{
    for (QDateEdit *edit : {ui->dateEditStart, ui->dateEditEnd, ui->dateEditStartDl})
        edit->setVisible(!on);
    if (on)
        ui->pushButtonSaveAs->setEnabled(false);
    else
        ui->pushButtonSaveAs->setEnabled(ui->radioButtonToLocal->isChecked());
    if (on)
        ui->lineEditFilename->setText(everydayPattern(ui->comboBoxFileFormat->currentIndex()));
    else
        ui->lineEditFilename->clear();
    ui->lineEditFilename->setEnabled(!on);
}
