/*
 * Builds the download dialog's widgets and layouts on a QDialog that the caller supplies. setupUi
 * creates the groups in turn, giving each widget its parent and object name, places the groups in
 * the outer grid, chains the tab order and ends with retranslateUi, which fills in the visible
 * text. The helpers at the top build the date and time edits and the two like groups for the start
 * and end of the span. The member pointers hold nothing usable until setupUi has run, so
 * retranslateUi must come after it. No signals are connected here.
 */
#include "client/forms/kybackuputilityform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <iterator>

namespace {

// Pins number, date and AM/PM formatting to US English, so the edits read the same whatever locale
// the system runs in.
QLocale usEnglish()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

constexpr int kDateTimeSpacing = 15;
constexpr int kChannelSpacing = 3;
constexpr int kTargetSpacing = 18;
constexpr int kBlockSpacing = 3;
constexpr int kFileRowSpacing = 4;
constexpr int kButtonRowSpacing = 9;
constexpr int kProgressWidth = 487;
constexpr int kDeviceMinWidth = 160;
constexpr int kMaxDevices = 16;  // the dialog keeps ids for this many
const QSize kComboMinimum(85, 20);
const QSize kSplitMinimum(81, 20);
constexpr double kSplitMinimumGb = 0.7;
constexpr double kSplitMaximumGb = 4.0;
constexpr double kSplitStepGb = 0.1;

// Returns the same pointer with its type kept, so that creation, naming and assignment to a member
// fit in one expression. The name is read as Latin-1.
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    auto *edit = named(new QDateEdit(parent), name);
    edit->setCalendarPopup(true);
    edit->setLocale(usEnglish());
    // The day has two digits and the month as few as needed, so 3 July 2024 shows as 7/03/2024.
    edit->setDisplayFormat(QStringLiteral("M/dd/yyyy"));
    return edit;
}

QTimeEdit *timeEdit(QWidget *parent, const char *name)
{
    auto *edit = named(new QTimeEdit(parent), name);
    edit->setLocale(usEnglish());
    // AP switches the hour to the 12-hour clock: 14:05:09 shows as 2:05:09 PM.
    edit->setDisplayFormat(QStringLiteral("h:mm:ss AP"));
    return edit;
}

// The From and To groups: two labels over a date edit, a time edit and a DST box.
QGroupBox *spanGroup(QWidget *parent, const char *name, QLabel **date, QLabel **time, QDateEdit **dateBox,
                     QTimeEdit **timeBox, QCheckBox **dst, const char *names[5])
{
    // The box owns the new widgets; the out pointers only hand them back to the caller's members.
    // The names must come in the order date label, time label, date edit, time edit, DST box,
    // because each is picked by its index alone.
    auto *box = named(new QGroupBox(parent), name);
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(kDateTimeSpacing);
    *date = named(new QLabel(box), names[0]);
    *time = named(new QLabel(box), names[1]);
    *dateBox = dateEdit(box, names[2]);
    *timeBox = timeEdit(box, names[3]);
    *dst = named(new QCheckBox(box), names[4]);
    grid->addWidget(*date, 0, 0);
    grid->addWidget(*time, 0, 1);
    grid->addWidget(*dateBox, 1, 0);
    grid->addWidget(*timeBox, 1, 1);
    grid->addWidget(*dst, 1, 2);
    return box;
}

} // namespace

// Fills the member pointers and gives the widgets to the dialog through Qt's parent chain, so
// nothing is deleted by hand. Layouts made without a parent, such as the button row, are owned
// once addLayout puts them into another layout.
void Ui_KYBackupUtility::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("KYBackupUtility"));
    dialog->resize(kWidth, kHeight);
    // Equal minimum and maximum sizes fix the dialog at 730 by 547, so a widget added later has to
    // fit into the space already there.
    dialog->setMinimumSize(kWidth, kHeight);
    dialog->setMaximumSize(kWidth, kHeight);
    gridLayout = named(new QGridLayout(dialog), "gridLayout");

    const char *fromNames[5] = {"labelDateStart", "labelTimeStart", "dateEditStart", "timeEditStart",
                                "checkBoxFromDST"};
    groupBoxFrom = spanGroup(dialog, "groupBoxFrom", &labelDateStart, &labelTimeStart, &dateEditStart,
                             &timeEditStart, &checkBoxFromDST, fromNames);
    const char *toNames[5] = {"labelDateEnd", "labelTimeEnd", "dateEditEnd", "timeEditEnd", "checkBoxToDST"};
    groupBoxTo = spanGroup(dialog, "groupBoxTo", &labelDateEnd, &labelTimeEnd, &dateEditEnd, &timeEditEnd,
                           &checkBoxToDST, toNames);

    groupBoxStartDl = named(new QGroupBox(dialog), "groupBoxStartDl");
    {
        auto *grid = new QGridLayout(groupBoxStartDl);
        grid->setHorizontalSpacing(kDateTimeSpacing);
        dateEditStartDl = dateEdit(groupBoxStartDl, "dateEditStartDl");
        timeEditStartDl = timeEdit(groupBoxStartDl, "timeEditStartDl");
        ckBoxEveryday = named(new QCheckBox(groupBoxStartDl), "ckBoxEveryday");
        Space = named(new QLabel(groupBoxStartDl), "Space");
        grid->addWidget(dateEditStartDl, 0, 0);
        grid->addWidget(timeEditStartDl, 0, 1);
        grid->addWidget(Space, 1, 0);
        grid->addWidget(ckBoxEveryday, 1, 1);
    }

    groupBoxChannel = named(new QGroupBox(dialog), "groupBoxChannel");
    {
        auto *grid = new QGridLayout(groupBoxChannel);
        grid->setSpacing(kChannelSpacing);
        ckBoxChAll = named(new QCheckBox(groupBoxChannel), "ckBoxChAll");
        grid->addWidget(ckBoxChAll, 0, 0);
        labelChannel = named(new QLabel(groupBoxChannel), "labelChannel");
        grid->addWidget(labelChannel, 0, 1, 1, kChannelColumns - 1);
        // Row 0 holds the All box and its label, so the numbered boxes start at row 1 and run
        // eight to a row. For n = 10 the name is ckBoxCh11 and the cell is row 1 + 10 / 8 = 2,
        // column 10 % 8 = 2; the last box, n = 31, lands in row 4, column 7.
        for (int n = 0; n < kChannelBoxes; ++n) {
            ckBoxCh[n] = new QCheckBox(groupBoxChannel);
            ckBoxCh[n]->setObjectName(QStringLiteral("ckBoxCh%1").arg(n + 1));
            grid->addWidget(ckBoxCh[n], 1 + n / kChannelColumns, n % kChannelColumns);
        }
    }

    groupBoxTarget = named(new QGroupBox(dialog), "groupBoxTarget");
    {
        auto *column = new QVBoxLayout(groupBoxTarget);
        column->setSpacing(kTargetSpacing);

        auto *local = new QVBoxLayout();
        local->setSpacing(kBlockSpacing);
        // Both radio buttons have groupBoxTarget as their direct parent, and Qt makes radio
        // buttons with the same parent exclude one another. Moving one of them into its own
        // sub-group would let both be checked at once.
        radioButtonToLocal = named(new QRadioButton(groupBoxTarget), "radioButtonToLocal");
        radioButtonToLocal->setChecked(true);
        groupBoxToLocal = named(new QGroupBox(groupBoxTarget), "groupBoxToLocal");
        auto *localRow = new QHBoxLayout(groupBoxToLocal);
        ckBoxSplit = named(new QCheckBox(groupBoxToLocal), "ckBoxSplit");
        spinBoxSplit = named(new QDoubleSpinBox(groupBoxToLocal), "spinBoxSplit");
        spinBoxSplit->setLocale(usEnglish());
        spinBoxSplit->setDecimals(1);
        // The range lifts the spin box's initial 0.0 to 0.7; from there 33 steps of 0.1 reach 4.0.
        spinBoxSplit->setRange(kSplitMinimumGb, kSplitMaximumGb);
        spinBoxSplit->setSingleStep(kSplitStepGb);
        spinBoxSplit->setValue(kSplitMinimumGb);
        spinBoxSplit->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        spinBoxSplit->setMinimumSize(kSplitMinimum);
        spinBoxSplit->setSuffix(QStringLiteral("Gbyte"));
        localRow->addWidget(ckBoxSplit);
        localRow->addWidget(spinBoxSplit);
        localRow->addStretch();
        local->addWidget(radioButtonToLocal);
        local->addWidget(groupBoxToLocal);
        column->addLayout(local);

        auto *unit = new QVBoxLayout();
        unit->setSpacing(kBlockSpacing);
        radioButtonToUnit = named(new QRadioButton(groupBoxTarget), "radioButtonToUnit");
        groupBoxToDVR = named(new QGroupBox(groupBoxTarget), "groupBoxToDVR");
        auto *unitRow = new QHBoxLayout(groupBoxToDVR);
        comboBoxStorage = named(new QComboBox(groupBoxToDVR), "comboBoxStorage");
        comboBoxStorage->setMinimumSize(kComboMinimum);
        comboBoxDevice = named(new QComboBox(groupBoxToDVR), "comboBoxDevice");
        comboBoxDevice->setMinimumWidth(kDeviceMinWidth);
        // QComboBox drops inserts past this limit without an error, so a seventeenth device would
        // not be listed.
        comboBoxDevice->setMaxCount(kMaxDevices);
        labelStorage = named(new QLabel(groupBoxToDVR), "labelStorage");
        pushButtonEject = named(new QPushButton(groupBoxToDVR), "pushButtonEject");
        unitRow->addWidget(comboBoxStorage);
        unitRow->addWidget(comboBoxDevice);
        unitRow->addWidget(labelStorage, 1);
        unitRow->addWidget(pushButtonEject);
        unit->addWidget(radioButtonToUnit);
        unit->addWidget(groupBoxToDVR);
        column->addLayout(unit);

        auto *fileRow = new QHBoxLayout();
        fileRow->setSpacing(kFileRowSpacing);
        comboBoxFileFormat = named(new QComboBox(groupBoxTarget), "comboBoxFileFormat");
        comboBoxFileFormat->setMinimumSize(kComboMinimum);
        // Set here as literals, unlike the storage list, so a later retranslateUi leaves these
        // entries and the user's choice alone.
        comboBoxFileFormat->addItems({QStringLiteral("QBV File"), QStringLiteral("EXE File"),
                                      QStringLiteral("MP4 File")});
        label = named(new QLabel(groupBoxTarget), "label");
        lineEditFilename = named(new QLineEdit(groupBoxTarget), "lineEditFilename");
        lineEditFilename->setLocale(usEnglish());
        pushButtonSaveAs = named(new QPushButton(groupBoxTarget), "pushButtonSaveAs");
        fileRow->addWidget(comboBoxFileFormat);
        fileRow->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        fileRow->addWidget(label);
        fileRow->addWidget(lineEditFilename, 1);
        fileRow->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        fileRow->addWidget(pushButtonSaveAs);
        column->addLayout(fileRow);
    }

    auto *buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(kButtonRowSpacing);
    pushButtonEstimate = named(new QPushButton(dialog), "pushButtonEstimate");
    labelEstimate = named(new QLabel(dialog), "labelEstimate");
    labelStatus = named(new QLabel(dialog), "labelStatus");
    labelStatus->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    pushButtonStart = named(new QPushButton(dialog), "pushButtonStart");
    buttonRow->addWidget(pushButtonEstimate);
    buttonRow->addWidget(labelEstimate, 1);
    buttonRow->addWidget(labelStatus, 1);
    buttonRow->addWidget(pushButtonStart);

    progressBar = named(new QProgressBar(dialog), "progressBar");
    progressBar->setFixedWidth(kProgressWidth);
    progressBar->setValue(0);
    pushButtonClose = named(new QPushButton(dialog), "pushButtonClose");

    gridLayout->addWidget(groupBoxFrom, 0, 0);
    gridLayout->addWidget(groupBoxTo, 1, 0);
    gridLayout->addWidget(groupBoxStartDl, 2, 0);
    // Soaks up spare height in the left column, because the channel group beside it spans rows 0
    // to 3 and may be taller than the three groups there.
    gridLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    gridLayout->addWidget(groupBoxChannel, 0, 1, 4, 2);
    gridLayout->addWidget(groupBoxTarget, 4, 0, 1, 3);
    gridLayout->addLayout(buttonRow, 5, 0, 1, 3);
    gridLayout->addWidget(progressBar, 6, 0, 1, 2);
    gridLayout->addWidget(pushButtonClose, 6, 2);

    // setTabOrder links just two widgets, so the order is built pair by pair: 16 entries make 15
    // calls, each starting from the widget where the last one ended. ckBoxChAll has to stay last
    // because the loop over the channel boxes goes on from it.
    QWidget *order[] = {pushButtonStart, pushButtonClose, pushButtonEstimate, pushButtonEject, pushButtonSaveAs,
                        comboBoxStorage, comboBoxDevice, ckBoxSplit, lineEditFilename, radioButtonToUnit,
                        radioButtonToLocal, dateEditStart, timeEditStart, dateEditEnd, timeEditEnd, ckBoxChAll};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    QWidget *previous = ckBoxChAll;
    for (QCheckBox *box : ckBoxCh) {
        QWidget::setTabOrder(previous, box);
        previous = box;
    }

    retranslateUi(dialog);
}

// Can run again after a language change. Captions are simply replaced, but the storage list goes
// back to its first entry, and the file name and the labels in the last loop are emptied, so a
// caller that wants to keep them has to save and restore them.
void Ui_KYBackupUtility::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(tr("Download Utility"));
    // The English text, with its surrounding spaces, is the key for the translation lookup, so
    // changing even a space loses the existing translation.
    groupBoxFrom->setTitle(tr(" From "));
    groupBoxTo->setTitle(tr(" To "));
    groupBoxStartDl->setTitle(tr(" Start Download Process "));
    checkBoxFromDST->setText(tr("DST"));
    checkBoxToDST->setText(tr("DST"));
    ckBoxEveryday->setText(tr("Daily"));
    groupBoxChannel->setTitle(tr(" Channel "));
    ckBoxChAll->setText(tr("All"));
    for (int n = 0; n < kChannelBoxes; ++n)
        ckBoxCh[n]->setText(QString::number(n + 1));
    groupBoxTarget->setTitle(tr(" Target "));
    radioButtonToLocal->setText(tr("To Local HDD"));
    ckBoxSplit->setText(tr("Split File "));
    radioButtonToUnit->setText(tr("To DVR Storage"));
    // Cleared first because addItems appends: a second call would otherwise leave six entries
    // instead of three.
    comboBoxStorage->clear();
    comboBoxStorage->addItems({tr("CD/DVD"), tr("USB"), tr("USB(MP4)")});
    comboBoxStorage->setToolTip(tr("Disk"));
    comboBoxDevice->setToolTip(tr("Model"));
    pushButtonEject->setText(tr("Eject"));
    pushButtonEject->setToolTip(tr("Eject"));
    comboBoxFileFormat->setToolTip(tr("File Format"));
    label->setText(tr("File Name"));
    pushButtonSaveAs->setText(tr("Save As"));
    pushButtonSaveAs->setToolTip(tr("Save As"));
    pushButtonEstimate->setText(tr("Estimate"));
    pushButtonEstimate->setToolTip(tr("Estimate"));
    pushButtonStart->setText(tr("Start"));
    pushButtonStart->setToolTip(tr("Start Download"));
    pushButtonClose->setText(tr("Close"));
    pushButtonClose->setToolTip(tr("Close"));
    for (QLabel *blank : {labelEstimate, labelStatus, labelChannel, labelStorage, Space, labelDateStart,
                          labelTimeStart, labelDateEnd, labelTimeEnd})
        blank->clear();
    lineEditFilename->clear();
}
