#include "client/setup/kysiteadd.h"

#include "client/setup/kynamerule.h"
#include "client/setup/kysetupmessage.h"
#include "platform/log/tracelog.h"
#include "common/sites/kydiscovery.h"
#include "platform/localmac.h"
#include "platform/systemerror.h"
#include "ui_kysiteadd.h"

#include <QApplication>
#include <QIntValidator>
#include <QRegularExpressionValidator>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <cstring>

namespace {

constexpr uint32_t kAnyAddress = 0;
constexpr int kMaxPortText = 99999;
const char kOctet[] = "(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])";

QRegularExpression dottedQuadPattern()
{
    const QString octet = QLatin1String(kOctet);
    return QRegularExpression(QLatin1Char('^') + octet + QLatin1String("\\.") + octet + QLatin1String("\\.") + octet
                              + QLatin1String("\\.") + octet + QLatin1Char('$'));
}

// The port text as an unsigned 16-bit number; 0 when it is not one.
quint16 portOf(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok && value <= 0xFFFF ? quint16(value) : quint16(0);
}

bool fitsLogin(const QString &text)
{
    return text.toUtf8().size() <= KYSiteAdd::kMaxLoginBytes;
}

} // namespace

KYSiteAdd::KYSiteAdd(const unsigned char *mac, QWidget *parent) : KYSiteAdd(mac, DiscoverySettings::loadApplication(), parent) {}

KYSiteAdd::KYSiteAdd(const unsigned char *mac, const DiscoverySettings &settings, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::KYSiteAdd)
    , m_settings(settings)
    , m_localMac([](changeip::Mac &address) { return localMacAddress(address); })
{
    ui->setupUi(this);
    for (QLineEdit *field : {ui->editIp, ui->editMask, ui->editGway})
        field->setValidator(new QRegularExpressionValidator(dottedQuadPattern(), field));
    ui->editPort->setValidator(new QIntValidator(0, kMaxPortText, ui->editPort));
    OnChangeIp(false);

    connect(ui->editSiteName, &QLineEdit::editingFinished, this, &KYSiteAdd::slotFinishedSiteName);
    connect(ui->checkIp, &QCheckBox::clicked, this, &KYSiteAdd::OnChangeIp);
    connect(ui->butOk, &QPushButton::clicked, this, &KYSiteAdd::OnOK);
    connect(ui->butCancel, &QPushButton::clicked, this, &KYSiteAdd::OnCancel);

    if (mac)
        std::memcpy(unitMac.data(), mac, unitMac.size());
    bindReplySocket();
}

KYSiteAdd::~KYSiteAdd()
{
    // The field loses the focus while the dialog goes: no rule for a half-gone dialog.
    disconnect(ui->editSiteName, nullptr, this, nullptr);
    endWait();
    delete m_replyNotifier;
    m_replySocket.close();
    delete ui;
}

void KYSiteAdd::bindReplySocket()
{
    if (!m_replySocket.open(false) || !m_replySocket.setReuseAddress()
        || !m_replySocket.bind(kAnyAddress, m_settings.listenPort)) {
        m_bindError = m_replySocket.error();
        KY_WARN << "change ip: no reply socket on port" << m_settings.listenPort << "errno" << m_bindError;
        m_replySocket.close();
        return;
    }
    m_replyNotifier = new QSocketNotifier(qintptr(m_replySocket.fd()), QSocketNotifier::Read, this);
    connect(m_replyNotifier, &QSocketNotifier::activated, this, &KYSiteAdd::resChangeIp, Qt::DirectConnection);
}

void KYSiteAdd::setFields()
{
    ui->editSiteName->setText(siteName);
    ui->editIp->setText(ip);
    ui->editMask->setText(mask);
    ui->editGway->setText(gateway);
    ui->editPort->setText(QString::number(port));
}

void KYSiteAdd::OnChangeIp(bool checked)
{
    for (QLineEdit *field : {ui->editIp, ui->editPort, ui->editMask, ui->editGway})
        field->setEnabled(checked);
}

void KYSiteAdd::OnOK()
{
    // One request at a time: a second OK would start a second wait.
    if (isWaiting())
        return;
    siteName = ui->editSiteName->text();
    userId = ui->editUserId->text();
    userPw = ui->editUserPw->text();
    ip = ui->editIp->text();
    port = portOf(ui->editPort->text());
    mask = ui->editMask->text();
    gateway = ui->editGway->text();

    // The site's record keeps 63 bytes of each text: a longer one is refused, never cut.
    if (siteName.toUtf8().size() > kMaxLoginBytes) {
        KYSetupMessage::warning(tr("The site name is too long.\nPlease use a shorter name."));
        return;
    }
    if (!fitsLogin(userId) || !fitsLogin(userPw)) {
        KYSetupMessage::warning(tr("The user name or the password is too long.\nAt most %1 bytes can be kept.").arg(kMaxLoginBytes));
        return;
    }
    if (!ui->checkIp->isChecked()) {
        accept();
        return;
    }
    if (!reqChangeIp())
        return;
    timerId = startTimer(m_waitMs);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui->butOk->setEnabled(false);
}

void KYSiteAdd::OnCancel()
{
    reject();
}

bool KYSiteAdd::addressOf(const QString &text, const QString &emptyMessage, const QString &invalidMessage,
                          uint32_t *address) const
{
    if (text.isEmpty()) {
        KYSetupMessage::warning(emptyMessage);
        return false;
    }
    const std::optional<uint32_t> value = changeip::dottedQuad(text);
    if (!value) {
        KYSetupMessage::warning(invalidMessage);
        return false;
    }
    *address = *value;
    return true;
}

bool KYSiteAdd::reqChangeIp()
{
    changeip::Request request;
    if (!addressOf(ip, tr("The ip is empty.\nPlease insert ip address."),
                   tr("The ip address is not complete.\nPlease insert ip address."), &request.ip)
        || !addressOf(mask, tr("The subnet mask is empty.\nPlease insert subnet mask."),
                      tr("The subnet mask is not complete.\nPlease insert subnet mask."), &request.mask)
        || !addressOf(gateway, tr("The gateway is empty.\nPlease insert gateway."),
                      tr("The gateway is not complete.\nPlease insert gateway."), &request.gateway))
        return false;
    if (port == 0) {
        KYSetupMessage::warning(tr("The port must be a number from 1 to 65535."));
        return false;
    }
    if (m_bindError != 0) {
        KYSetupMessage::warning(KYDiscovery::bindFailureMessage(m_settings.listenPort, m_bindError));
        return false;
    }
    if (!m_localMac || !m_localMac(clientMac)) {
        KYSetupMessage::warning(tr("No network adapter with a hardware address was found.\nThe address cannot be changed."));
        return false;
    }
    const uint32_t target = m_settings.broadcastAddressValue();
    request.unitMac = unitMac;
    request.clientMac = clientMac;
    request.userId = userId.toUtf8();
    request.password = userPw.toUtf8();
    request.port = port;
    const QByteArray datagram = changeip::buildRequest(request);

    UdpSocket sender;
    if (target == 0 || !sender.open(true)
        || !sender.sendTo(datagram.constData(), size_t(datagram.size()), target, m_settings.port)) {
        const int err = target == 0 ? EINVAL : sender.error();
        KY_WARN << "change ip: request not sent to" << m_settings.broadcastAddress << m_settings.port << "errno"
                << err;
        KYSetupMessage::warning(tr("The change ip request could not be sent: %1").arg(systemErrorText(err)));
        return false;
    }
    KY_LOG << "reqChangeIp unit" << changeip::macText(unitMac) << "ip" << ip << "mask" << mask << "gateway"
           << gateway << "port" << port;
    m_expectReply = true;
    return true;
}

bool KYSiteAdd::check_res_change_ip(const unsigned char *reply)
{
    const std::optional<changeip::Reply> fields =
        changeip::readReply(reinterpret_cast<const char *>(reply), qsizetype(changeip::kReplySize));
    if (!fields)
        return false;
    KY_LOG << "resChangeIp check_res_change_ip";
    KY_LOG << "- ZARIM_INDICATOR " << fields->indicator;
    KY_LOG << "- payload 0x" << qPrintable(QString::number(fields->command, 16));
    KY_LOG << "- client_mac " << qPrintable(changeip::macText(fields->clientMac));
    KY_LOG << "- server_mac " << qPrintable(changeip::macText(fields->unitMac));
    KY_LOG << "- result " << int(fields->result);
    return changeip::answers(*fields, clientMac, unitMac);
}

void KYSiteAdd::resChangeIp()
{
    unsigned char buffer[kReceiveBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    for (;;) {
        const UdpSocket::ReceiveResult received = m_replySocket.receive(buffer, sizeof buffer, 0);
        if (received.status != UdpSocket::ReceiveStatus::Data)
            return;
        KY_LOG << "resChangeIp len " << received.bytes;
        if (received.bytes != qsizetype(changeip::kReplySize) || !check_res_change_ip(buffer))
            continue;
        if (!m_expectReply) {
            KY_LOG << "resChangeIp: no request waits for this reply; ignored";
            continue;
        }
        m_expectReply = false;
        endWait();
        if (buffer[changeip::reply::kResult] == changeip::kResultAccepted) {
            accept();
        } else {
            KYSetupMessage::warning(tr("The authentication is failed.\nPlease insert correct User Name & Password."));
        }
        // The reply decided; later datagrams wait for the next call.
        return;
    }
}

void KYSiteAdd::endWait()
{
    if (!timerId)
        return;
    killTimer(timerId);
    timerId = 0;
    QApplication::restoreOverrideCursor();
    ui->butOk->setEnabled(true);
}

void KYSiteAdd::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timerId)
        return;
    endWait();
    KYSetupMessage::warning(tr("The change ip operation has timed over."));
}

void KYSiteAdd::slotFinishedSiteName()
{
    KYNameRule::applyWithBox(ui->editSiteName, tr(KYNameRule::kSiteNameMessage));
}

void KYSiteAdd::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
