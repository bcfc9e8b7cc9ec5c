#include "client/capture/memodlg.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLocale>
#include <QTextEdit>

MemoDlg::MemoDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MemoDlg"));
    resize(340, 120);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    editMemo = new QTextEdit(this);
    editMemo->setObjectName(QStringLiteral("editMemo"));
    editMemo->setGeometry(10, 10, 320, 71);
    editMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(110, 80, 221, 41);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    setWindowTitle(tr("Memo"));
    // OK keeps the text; Cancel and closing leave the memo empty.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &MemoDlg::onOK);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

MemoDlg::~MemoDlg() = default;

void MemoDlg::onOK()
{
    memo = editMemo->toPlainText();
    accept();
}

void MemoDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tr("Memo"));
}
