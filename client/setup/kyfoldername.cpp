#include "client/setup/kyfoldername.h"

#include "client/setup/kynamerule.h"
#include "ui_kyfoldername.h"

KYFolderName::KYFolderName(const QString &name, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::KYFolderName)
{
    ui->setupUi(this);
    ui->editName->setText(name);
    // Typing replaces the proposed name.
    ui->editName->selectAll();
    connect(ui->editName, &QLineEdit::editingFinished, this, &KYFolderName::slotFinishedName);
}

KYFolderName::~KYFolderName()
{
    // The field loses the focus while the dialog goes: no rule for a half-gone dialog.
    disconnect(ui->editName, nullptr, this, nullptr);
    delete ui;
}

QString KYFolderName::getName() const
{
    return ui->editName->text();
}

void KYFolderName::slotFinishedName()
{
    KYNameRule::applyWithLabel(ui->editName, ui->label, tr(KYNameRule::kShortMessage));
}

void KYFolderName::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    setWindowTitle(tr("Add Favorite Group"));
    ui->labelName->setText(tr("Name"));
    ui->editName->clear();
    ui->label->clear();
}
