#include "client/setup/kysiteedit.h"

#include "client/setup/kynamerule.h"
#include "client/setup/kysetupmessage.h"
#include "ui_kysiteedit.h"

namespace {

constexpr int kRussianDialogWidth = 425;
constexpr int kRussianIdentityLabelWidth = 105;
constexpr int kRussianFieldLabelWidth = 120;

KYSiteDetails::Widgets widgetsOf(Ui::KYSiteEdit *ui)
{
    return {ui->labelDeviceNameValue, ui->labelDeviceModelValue, ui->labelDeviceMacValue,
            ui->labelDeviceCamerasValue, ui->editIPAddress, ui->editPort, ui->editUserName, ui->editPassword,
            ui->editName};
}

Ui::KYSiteEdit *builtForm(QDialog *dialog)
{
    auto *ui = new Ui::KYSiteEdit;
    ui->setupUi(dialog);
    return ui;
}

} // namespace

KYSiteEdit::KYSiteEdit(QWidget *parent)
    : QDialog(parent)
    , ui(builtForm(this))
    , m_details(widgetsOf(ui))
{
    if (KYSetupMessage::russianTranslationPresent()) {
        setMinimumWidth(kRussianDialogWidth);
        for (QLabel *label : {ui->labelDeviceName, ui->labelDeviceModel, ui->labelDeviceMac, ui->labelDeviceCamera})
            label->setMinimumWidth(kRussianIdentityLabelWidth);
        for (QLabel *label : {ui->labelNewName, ui->labelIPAddress, ui->labelUserName, ui->labelPassword})
            label->setMinimumWidth(kRussianFieldLabelWidth);
    }
    connect(ui->editName, &QLineEdit::editingFinished, this, &KYSiteEdit::slotFinishedSiteName);
}

KYSiteEdit::~KYSiteEdit()
{
    // The field loses the focus while the dialog goes: no rule for a half-gone dialog.
    disconnect(ui->editName, nullptr, this, nullptr);
    delete ui;
}

void KYSiteEdit::setSiteInfo(const siteInfo *site)
{
    if (site)
        m_details.fill(*site);
}

void KYSiteEdit::getSiteInfo(siteInfo *site) const
{
    if (site)
        m_details.store(site);
}

QString KYSiteEdit::getNewName() const
{
    return ui->editName->text();
}

void KYSiteEdit::accept()
{
    if (m_details.acceptable(this))
        QDialog::accept();
}

void KYSiteEdit::slotFinishedSiteName()
{
    KYNameRule::applyWithBox(ui->editName, tr(KYNameRule::kSiteNameMessage));
}

void KYSiteEdit::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    setWindowTitle(tr("Site Edit"));
    ui->groupBox->setTitle(tr("Site Information"));
    ui->labelDeviceName->setText(tr("Name"));
    ui->labelDeviceModel->setText(tr("Model"));
    ui->labelDeviceMac->setText(tr("MAC Address"));
    ui->labelDeviceCamera->setText(tr("Cameras"));
    ui->labelNewName->setText(tr("New Name"));
    ui->labelIPAddress->setText(tr("IP Address"));
    ui->labelPort->setText(tr("Port"));
    ui->labelUserName->setText(tr("User Name"));
    ui->labelPassword->setText(tr("Password"));
}
