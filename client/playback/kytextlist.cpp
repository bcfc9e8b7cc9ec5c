/*
 * Shows incoming text lines in a table that drops its oldest row when full. addTextIn is the entry
 * point: it makes room, numbers the line and fills the four cells, with lineText turning the raw
 * bytes into the shown text.
 */
#include "client/playback/kytextlist.h"

#include "ui_kytextlist.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

namespace {

QTableWidgetItem *lineItem(const QString &text, bool centred)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

KYTextList::KYTextList(QString uuid, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinimizeButtonHint)
    , form(new Ui::KYTextList)
    , m_uuid(std::move(uuid))
{
    form->setupUi(this);
    form->tableText->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    form->tableText->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setWindowFlags(Qt::WindowStaysOnTopHint);
}

KYTextList::~KYTextList()
{
    delete form;
}

QTableWidget *KYTextList::table() const
{
    return form->tableText;
}

QString KYTextList::lineText(int length, const QByteArray &text)
{
    // The clamp turns a negative length into 0 and an overlong one into the real size. Length 5 on
    // the bytes A, B, NUL, C, D keeps all five here and yields AB below.
    QByteArray bytes = text.left(std::clamp(length, 0, int(text.size())));
    bytes.replace('\r', '\n');
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end >= 0 ? bytes.left(end) : bytes);
}

void KYTextList::addTextIn(const QString &time, int channel, int length, const QByteArray &text)
{
    QTableWidget *table = form->tableText;
    int n = table->rowCount();
    if (n >= kMaxRows) {
        table->removeRow(0);
        --n;
    }
    // Independent of the row count, so numbering goes on after old rows are dropped.
    ++m_rowCounter;
    table->insertRow(n);
    table->setItem(n, 0, lineItem(QString::number(m_rowCounter), true));
    table->setItem(n, 1, lineItem(time, true));
    // Widened before adding 1, so the largest int cannot overflow.
    table->setItem(n, 2, lineItem(QString::number(qint64(channel) + 1), true));
    table->setItem(n, 3, lineItem(lineText(length, text), false));
    table->setCurrentCell(n, 0, QItemSelectionModel::Rows);
}
