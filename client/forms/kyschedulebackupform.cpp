/*
 * Builds the schedule editor on a QDialog given by the caller: a site tree on the left, a schedule
 * table on the right and a row of buttons under the table. The tree can only be dragged from and
 * the table only dropped on, so drags run one way, from tree to table. setupUi creates the widgets
 * under the dialog and then calls retranslateUi, which needs them to exist. No signals are
 * connected here.
 */
#include "client/forms/kyschedulebackupform.h"

#include "client/download/kyschedulebackuptable.h"

#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeWidget>

namespace {

constexpr int kWidth = 1165;
constexpr int kHeight = 417;
constexpr int kSpacing = 5;
constexpr int kMargin = 4;
constexpr int kTreeMaxWidth = 300;
constexpr int kTreeIndentation = 13;
constexpr int kMinimumSection = 10;
constexpr int kRowHeight = 22;

QLocale usEnglish()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

void Ui_KYScheduleBackup::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("KYScheduleBackup"));
    // Only a starting size, as no limits follow. The tree stops at 300 pixels, so extra width goes
    // to the table.
    dialog->resize(kWidth, kHeight);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(kSpacing);
    gridLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

    treeRemoteSite = new QTreeWidget(dialog);
    treeRemoteSite->setObjectName(QStringLiteral("treeRemoteSite"));
    treeRemoteSite->headerItem()->setText(0, QStringLiteral("1"));
    treeRemoteSite->setHeaderHidden(true);
    treeRemoteSite->setMaximumWidth(kTreeMaxWidth);
    treeRemoteSite->setLocale(usEnglish());
    treeRemoteSite->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeRemoteSite->setDragEnabled(true);
    treeRemoteSite->setDragDropMode(QAbstractItemView::DragOnly);
    treeRemoteSite->setIndentation(kTreeIndentation);
    gridLayout->addWidget(treeRemoteSite, 0, 0, 2, 1);

    schTable = new KYScheduleBackupTable(dialog);
    schTable->setObjectName(QStringLiteral("schTable"));
    schTable->setLocale(usEnglish());
    schTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    schTable->setDragEnabled(false);
    schTable->setDragDropOverwriteMode(false);
    // setDragDropMode also sets the drag and accept-drops flags, so this call has the last word:
    // DropOnly keeps dragging off and makes the table accept drops.
    schTable->setDragDropMode(QAbstractItemView::DropOnly);
    schTable->setDefaultDropAction(Qt::CopyAction);
    schTable->setAlternatingRowColors(true);
    schTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    schTable->horizontalHeader()->setCascadingSectionResizes(false);
    schTable->horizontalHeader()->setMinimumSectionSize(kMinimumSection);
    schTable->horizontalHeader()->setStretchLastSection(true);
    schTable->verticalHeader()->setVisible(false);
    // Minimum and default are both 22, so a row starts at its smallest height.
    schTable->verticalHeader()->setMinimumSectionSize(kRowHeight);
    schTable->verticalHeader()->setDefaultSectionSize(kRowHeight);
    gridLayout->addWidget(schTable, 0, 1, 1, 5);

    addBtn = new QPushButton(dialog);
    addBtn->setObjectName(QStringLiteral("addBtn"));
    gridLayout->addWidget(addBtn, 1, 1);
    modBtn = new QPushButton(dialog);
    modBtn->setObjectName(QStringLiteral("modBtn"));
    gridLayout->addWidget(modBtn, 1, 2);
    delBtn = new QPushButton(dialog);
    delBtn->setObjectName(QStringLiteral("delBtn"));
    gridLayout->addWidget(delBtn, 1, 3);
    // The expanding spacer in column 4 keeps Add, Modify and Delete at the left and Close at the
    // right edge.
    horizontalSpacer = new QSpacerItem(196, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(horizontalSpacer, 1, 4);
    closeBtn = new QPushButton(dialog);
    closeBtn->setObjectName(QStringLiteral("closeBtn"));
    gridLayout->addWidget(closeBtn, 1, 5);

    retranslateUi(dialog);
}

// Changes captions only, so it can run again on a language change without touching the tree or the
// table's contents.
void Ui_KYScheduleBackup::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(tr("Schedule Download"));
    addBtn->setText(tr("Add"));
    modBtn->setText(tr("Modify"));
    delBtn->setText(tr("Delete"));
    closeBtn->setText(tr("Close"));
}
