/*
 * Lays out a text search dialog from top to bottom: a box of channel check boxes, a keyword row, a
 * row with the time range and buttons, and a result table that takes the remaining height. setupUi
 * creates and names the widgets, then calls retranslateUi for their texts. retranslateUi can run
 * again on its own, but only after setupUi, because it uses the widgets and the table's header
 * items made there. The channel boxes and the second keyword start disabled.
 */
#include "client/forms/kytextsearchform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// With 32 channel boxes this gives two full rows.
constexpr int kBoxesPerRow = 16;
constexpr int kColumns = 4;
constexpr int kDefaultColumnWidth = 100;
constexpr int kRowHeight = 20;
// With AP present, h counts on the 12-hour clock without a leading zero: 15:04:05 is shown as
// 3:04:05 PM.
const char kDateTimeFormat[] = "MM/dd/yyyy h:mm:ss AP";

// Returns the pointer with its concrete type, so a widget can be created, named and stored in its
// member in one expression. The name is copied into a QString, so a temporary buffer will do.
template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

} // namespace

// Needs a dialog that has no layout yet. Widgets get their parent on creation, while the row
// layouts get theirs from addLayout.
void Ui_KYTextSearch::setupUi(QDialog *dialog)
{
    // Replaces any object name the dialog already had.
    dialog->setObjectName(QStringLiteral("KYTextSearch"));
    dialog->resize(787, 528);
    dialog->setMinimumSize(787, 300);
    dialog->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto *layout = new QVBoxLayout(dialog);

    groupBox = named(new QGroupBox(dialog), "groupBox");
    auto *grid = new QGridLayout(groupBox);
    for (int i = 0; i < kChannelBoxes; ++i) {
        // Object names count from 1 while the array counts from 0, so ch[0] is named ch1.
        const QByteArray name = "ch" + QByteArray::number(i + 1);
        ch[i] = named(new QCheckBox(groupBox), name.constData());
        ch[i]->setCheckable(true);
        ch[i]->setEnabled(false);
        // Fills row by row: i = 17, the box named ch18, lands in row 1, column 1.
        grid->addWidget(ch[i], i / kBoxesPerRow, i % kBoxesPerRow);
    }
    layout->addWidget(groupBox);

    auto *keywords = new QHBoxLayout;
    labelCondition = named(new QLabel(dialog), "labelCondition");
    cbCombination = named(new QComboBox(dialog), "cbCombination");
    labelFind1 = named(new QLabel(dialog), "labelFind1");
    editFind1 = named(new QLineEdit(dialog), "editFind1");
    // The limit counts UTF-16 units, not bytes, so a keyword outside ASCII can take more than 31
    // bytes once encoded.
    editFind1->setMaxLength(kKeywordLength);
    labelFind2 = named(new QLabel(dialog), "labelFind2");
    editFind2 = named(new QLineEdit(dialog), "editFind2");
    editFind2->setMaxLength(kKeywordLength);
    // Fits the initial choice NONE, which retranslateUi selects at the end of the set-up.
    editFind2->setEnabled(false);
    ckCase = named(new QCheckBox(dialog), "ckCase");
    // The casts give the braced list a single element type; without them the loop would not
    // compile, as the pointers differ in type.
    for (QWidget *w : {static_cast<QWidget *>(labelCondition), static_cast<QWidget *>(cbCombination),
                       static_cast<QWidget *>(labelFind1), static_cast<QWidget *>(editFind1),
                       static_cast<QWidget *>(labelFind2), static_cast<QWidget *>(editFind2),
                       static_cast<QWidget *>(ckCase)})
        keywords->addWidget(w);
    layout->addLayout(keywords);

    auto *range = new QHBoxLayout;
    labelFrom = named(new QLabel(dialog), "labelFrom");
    dtFrom = named(new QDateTimeEdit(dialog), "dtFrom");
    labelTo = named(new QLabel(dialog), "labelTo");
    dtTo = named(new QDateTimeEdit(dialog), "dtTo");
    for (QDateTimeEdit *edit : {dtFrom, dtTo}) {
        edit->setDisplayFormat(QLatin1String(kDateTimeFormat));
        // The unit's clock, counted like UTC: no zone of the PC shifts it.
        edit->setTimeSpec(Qt::UTC);
        edit->setCalendarPopup(true);
    }
    checkDst = named(new QCheckBox(dialog), "checkDst");
    // An explicit hide survives the showing of the dialog, so the box appears only after its own
    // show or setVisible call. While hidden it takes no room in the row.
    checkDst->hide();
    searchState = named(new QLabel(dialog), "searchState");
    butExport = named(new QPushButton(dialog), "butExport");
    butSearch = named(new QPushButton(dialog), "butSearch");
    butSave = named(new QPushButton(dialog), "butSave");
    // This button is recognised by its icon alone: retranslateUi gives it no text.
    butSave->setIcon(QIcon(QStringLiteral(":/img/menu_toolbar/menu_save screen.png")));
    for (QWidget *w : {static_cast<QWidget *>(labelFrom), static_cast<QWidget *>(dtFrom),
                       static_cast<QWidget *>(labelTo), static_cast<QWidget *>(dtTo),
                       static_cast<QWidget *>(checkDst), static_cast<QWidget *>(searchState)})
        range->addWidget(w);
    range->addStretch();
    for (QPushButton *button : {butExport, butSearch, butSave})
        range->addWidget(button);
    layout->addLayout(range);

    tableText = named(new QTableWidget(0, kColumns, dialog), "tableText");
    tableText->setAlternatingRowColors(false);
    tableText->horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
    // The last column takes whatever width is left, so the default of 100 pixels governs only the
    // first three.
    tableText->horizontalHeader()->setStretchLastSection(true);
    tableText->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    tableText->verticalHeader()->hide();
    tableText->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // retranslateUi dereferences these items, and horizontalHeaderItem returns null for a column
    // that was never given one. The table takes ownership of them.
    for (int c = 0; c < kColumns; ++c)
        tableText->setHorizontalHeaderItem(c, new QTableWidgetItem);
    // The stretch factor sends extra height to the table when the dialog grows.
    layout->addWidget(tableText, 1);

    retranslateUi(dialog);
}

void Ui_KYTextSearch::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(tr("Dialog"));
    groupBox->setTitle(tr("Channel"));
    // The numbers 1 to 9 get a leading space so that every label is two characters long.
    for (int i = 0; i < kChannelBoxes; ++i)
        ch[i]->setText(i < 9 ? QStringLiteral(" %1").arg(i + 1) : QString::number(i + 1));
    labelCondition->setText(tr("Condition"));
    // clear() resets the index to -1, so the choice is saved first and restored after refilling.
    // On the first run the box is empty and -1 becomes 0; later a chosen AND, index 2, stays
    // chosen. Refilling also emits index change signals to anything already connected.
    const int current = cbCombination->currentIndex();
    cbCombination->clear();
    // These words are not translated, and their order fixes the indexes: 0 for NONE, 1 for OR, 2
    // for AND.
    cbCombination->addItems({QStringLiteral("NONE"), QStringLiteral("OR"), QStringLiteral("AND")});
    cbCombination->setCurrentIndex(current < 0 ? 0 : current);
    labelFind1->setText(tr("Keyword 1"));
    labelFind2->setText(tr("Keyword 2"));
    ckCase->setText(tr("Case sensitive"));
    labelFrom->setText(tr("From"));
    labelTo->setText(tr("To"));
    checkDst->setText(tr("DST"));
    butExport->setText(tr("Export Start"));
    butSearch->setText(tr("Search"));
    // The texts are only marked here; tr() in the loop does the lookup, so each run uses the
    // current language.
    const char *const headers[kColumns] = {QT_TR_NOOP("No."), QT_TR_NOOP("Time"), QT_TR_NOOP("CH"), QT_TR_NOOP("Text")};
    for (int c = 0; c < kColumns; ++c)
        tableText->horizontalHeaderItem(c)->setText(tr(headers[c]));
}
