#include "client/setup/kyfoldername.h"

#include "client/setup/kynamerule.h"
#include "client/setup/kysetupmessage.h"
#include "common/sites/siteinfo.h"
#include "ui_kyfoldername.h"

#include <QTreeWidgetItem>

namespace {

// A folder's name is kept in each site's 64-byte folder field.
constexpr int kMaxFolderNameBytes = KY_TEXT_CAPACITY - 1;

} // namespace

bool isExistChildName(QTreeWidgetItem *parent, const QString &name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == name)
            return true;
    }
    return false;
}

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

bool KYFolderName::askFolderName(const QString &title, const QString &name, QTreeWidgetItem *folders,
                                 QString *result)
{
    KYFolderName dialog(name);
    dialog.setWindowTitle(title);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const QString typed = dialog.getName();
        if (typed.isEmpty())
            continue;
        if (typed.toUtf8().size() > kMaxFolderNameBytes) {
            KYSetupMessage::warning(tr("The folder name is too long.\nPlease use a shorter name."));
            continue;
        }
        if (isExistChildName(folders, typed)) {
            KYSetupMessage::warning(tr("The same name already exists.\nPlease use another name."));
            continue;
        }
        if (result)
            *result = typed;
        return true;
    }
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
