#include "client/setup/kysitedetails.h"

#include "client/shell/kytextroom.h"
#include "client/setup/kysetupmessage.h"
#include "common/sites/siteinfo.h"

#include <QLabel>
#include <QLineEdit>

namespace {

constexpr int kMaxAddressBytes = KY_HOST_CAPACITY - 1;
constexpr int kMaxTextBytes = KY_TEXT_CAPACITY - 1;
constexpr uint kMaxPort = 0xFFFF;

bool fits(const QLineEdit *field, int maxBytes)
{
    return field->text().toUtf8().size() <= maxBytes;
}

} // namespace

KYSiteDetails::KYSiteDetails(const Widgets &widgets) : m_widgets(widgets)
{
    if (m_widgets.port)
        KYTextRoom::widenFor(m_widgets.port, QString::number(kMaxPort));
}

void KYSiteDetails::fill(const siteInfo &site) const
{
    m_widgets.cameras->setText(QString::number(site.camera));
    m_widgets.mac->setText(siteText(site.mac));
    m_widgets.model->setText(siteText(site.model));
    m_widgets.name->setText(siteText(site.name));
    m_widgets.ip->setText(siteText(site.ip));
    m_widgets.port->setText(QString::number(site.port));
    if (m_widgets.newName)
        m_widgets.newName->setText(siteText(site.name));
    if (siteHasUndefinedLogin(site)) {
        m_widgets.userName->clear();
        m_widgets.password->clear();
    } else {
        m_widgets.userName->setText(siteText(site.id));
        m_widgets.password->setText(siteText(site.pw));
    }
}

QString KYSiteDetails::refusal() const
{
    if (!fits(m_widgets.ip, kMaxAddressBytes))
        return tr("The IP address is too long.\nAt most %1 bytes can be kept.").arg(kMaxAddressBytes);
    bool ok = false;
    const uint port = m_widgets.port->text().trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > kMaxPort)
        return tr("The port must be a number from 1 to 65535.");
    if (m_widgets.newName && !fits(m_widgets.newName, kMaxTextBytes))
        return tr("The name is too long.\nAt most %1 bytes can be kept.").arg(kMaxTextBytes);
    // The password goes unused without a user name.
    if (!m_widgets.userName->text().isEmpty()
        && (!fits(m_widgets.userName, kMaxTextBytes) || !fits(m_widgets.password, kMaxTextBytes)))
        return tr("The user name or the password is too long.\nAt most %1 bytes can be kept.").arg(kMaxTextBytes);
    return {};
}

void KYSiteDetails::store(siteInfo *site) const
{
    siteSetText(site->ip, m_widgets.ip->text());
    site->port = quint16(m_widgets.port->text().trimmed().toUInt());
    if (m_widgets.newName)
        siteSetText(site->name, m_widgets.newName->text());
    const QString user = m_widgets.userName->text();
    if (user.isEmpty()) {
        siteSetText(site->id, KY_UNDEFINED_CREDENTIAL);
        siteSetText(site->pw, KY_UNDEFINED_CREDENTIAL);
        return;
    }
    siteSetText(site->id, user);
    siteSetText(site->pw, m_widgets.password->text());
}

bool KYSiteDetails::acceptable(QWidget *dialog) const
{
    const QString why = refusal();
    if (why.isEmpty())
        return true;
    KYSetupMessage::warning(why, dialog);
    return false;
}
