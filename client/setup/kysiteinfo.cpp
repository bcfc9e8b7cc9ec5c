#include "client/setup/kysiteinfo.h"

#include "client/setup/kysetupmessage.h"
#include "ui_kysiteinfo.h"

namespace {

constexpr int kRussianUserNameWidth = 120;

KYSiteDetails::Widgets widgetsOf(Ui::KYSiteInfo *ui)
{
    return {ui->labelDeviceNameValue, ui->labelDeviceModelValue, ui->labelDeviceMacValue,
            ui->labelDeviceCamerasValue, ui->editIPAddress, ui->editPort, ui->editUserName, ui->editPassword,
            nullptr};
}

Ui::KYSiteInfo *builtForm(QDialog *dialog)
{
    auto *ui = new Ui::KYSiteInfo;
    ui->setupUi(dialog);
    return ui;
}

} // namespace

KYSiteInfo::KYSiteInfo(QWidget *parent)
    : QDialog(parent)
    , ui(builtForm(this))
    , m_details(widgetsOf(ui))
{
    if (KYSetupMessage::russianTranslationPresent())
        ui->labelUserName->setMinimumWidth(kRussianUserNameWidth);
}

KYSiteInfo::~KYSiteInfo()
{
    delete ui;
}

void KYSiteInfo::setSiteInfo(const siteInfo *site)
{
    if (site)
        m_details.fill(*site);
}

void KYSiteInfo::getSiteInfo(siteInfo *site) const
{
    if (site)
        m_details.store(site);
}

void KYSiteInfo::accept()
{
    if (m_details.acceptable(this))
        QDialog::accept();
}

void KYSiteInfo::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    setWindowTitle(tr("Site Settings"));
    ui->groupBox->setTitle(tr("Site Information"));
    ui->labelDeviceName->setText(tr("Name"));
    ui->labelDeviceModel->setText(tr("Model"));
    ui->labelDeviceMac->setText(tr("MAC Address"));
    ui->labelDeviceCamera->setText(tr("Cameras"));
    ui->labelIPAddress->setText(tr("IP Address"));
    ui->labelPort->setText(tr("Port"));
    ui->labelUserName->setText(tr("User Name"));
    ui->labelPassword->setText(tr("Password"));
}
