#include "common/sites/kydiscovery.h"

#include "bonjour/src/bonjourservicebrowser.h"
#include "bonjour/src/bonjourserviceresolver.h"
#include "platform/log/tracelog.h"
#include "platform/systemerror.h"
#include "common/sites/discoveryportmessage.h"
#include "common/sites/discoverytxtrecord.h"
#include "common/sites/kyitemroles.h"

#include <QCoreApplication>
#include <QIcon>

#include <cerrno>

namespace {

constexpr uint32_t kAnyAddress = 0;

} // namespace

KYDiscovery::KYDiscovery(QObject *parent) : KYDiscovery(DiscoverySettings::loadApplication(), parent) {}

KYDiscovery::KYDiscovery(const DiscoverySettings &settings, QObject *parent)
    : QThread(nullptr), m_settings(settings)
{
    // The caller's object is not made the thread object's parent: it owns it
    // by pointer and deletes it itself.
    Q_UNUSED(parent);
    connect(this, &KYDiscovery::datagramReceived, this, &KYDiscovery::takeDatagram, Qt::QueuedConnection);
    connect(this, &KYDiscovery::receiveFailed, this, &KYDiscovery::takeReceiveFailure, Qt::QueuedConnection);
}

KYDiscovery::~KYDiscovery()
{
    stop();
    releaseDnsSd();
}

bool KYDiscovery::discoverStart(QTreeWidget *tree)
{
    m_tree = tree;
    // The old receive loop must have ended before its results are dropped.
    stop();
    m_units.clear();
    // Replies of the old loop still queued for this thread are dropped by this.
    ++m_broadcastSearch;

    const bool started = startdiscover(discovery::buildRequest());
    if (started) {
        m_running = true;
        m_broadcastState = BroadcastState::Searching;
        m_broadcastError.clear();
        m_broadcastErrno = 0;
        KY_LOG << "<< Start Discovery";
        start();
    }
    restartDnsSd();
    return started;
}

bool KYDiscovery::startdiscover(const QByteArray &request)
{
    if (!m_receiveSocket.open(true)) {
        failBroadcast(BroadcastState::SocketFailed, m_receiveSocket.error(),
                      tr("Cannot open the discovery socket: %1").arg(systemErrorText(m_receiveSocket.error())));
        return false;
    }
    if (!m_receiveSocket.bind(kAnyAddress, m_settings.listenPort)) {
        const int err = m_receiveSocket.error();
        KY_WARN << "@ Discovery bind Error errno:" << systemErrorText(err);
        m_receiveSocket.close();
        failBroadcast(BroadcastState::BindFailed, err, bindFailureMessage(m_settings.listenPort, err));
        return false;
    }
    const uint32_t target = m_settings.broadcastAddressValue();
    if (target == 0) {
        m_receiveSocket.close();
        failBroadcast(BroadcastState::SendFailed, EINVAL,
                      tr("The discovery broadcast address \"%1\" is not an IPv4 address")
                          .arg(m_settings.broadcastAddress));
        return false;
    }
    if (!m_sendSocket.open(true)
        || !m_sendSocket.sendTo(request.constData(), size_t(request.size()), target, m_settings.port)) {
        const int err = m_sendSocket.error();
        KY_WARN << "Discovery send failed:" << systemErrorText(err);
        // Without a request nothing will answer: listening on is pointless.
        m_sendSocket.close();
        m_receiveSocket.close();
        failBroadcast(BroadcastState::SendFailed, err,
                      tr("Cannot send the discovery request to %1 port %2: %3")
                          .arg(m_settings.broadcastAddress)
                          .arg(m_settings.port)
                          .arg(systemErrorText(err)));
        return false;
    }
    return true;
}

QString KYDiscovery::bindFailureMessage(uint16_t port, int err)
{
    return DiscoveryPortMessage::bindFailure(port, err);
}

void KYDiscovery::failBroadcast(BroadcastState state, int err, const QString &message)
{
    m_broadcastState = state;
    m_broadcastErrno = err;
    m_broadcastError = message;
    emit broadcastFailed(state, message);
}

void KYDiscovery::run()
{
    QByteArray buffer(kReceiveBufferSize, '\0');
    while (m_running.load()) {
        const UdpSocket::ReceiveResult got = m_receiveSocket.receive(buffer.data(), size_t(buffer.size()), -1);
        if (got.status == UdpSocket::ReceiveStatus::Woken)
            break;
        if (got.status == UdpSocket::ReceiveStatus::Timeout)
            continue;
        if (got.status == UdpSocket::ReceiveStatus::Error) {
            const int err = m_receiveSocket.error();
            KY_WARN << "recvfrom error" << err;
            m_running = false;
            emit receiveFailed(err, m_broadcastSearch, QPrivateSignal());
            break;
        }
        // got.bytes is the real length, so a longer datagram cut to the buffer is refused too.
        if (discovery::isReplySize(got.bytes)) {
            emit datagramReceived(QByteArray(buffer.constData(), int(got.bytes)), m_broadcastSearch,
                                  QPrivateSignal());
            continue;
        }
        if (m_receiveSocket.waitForWake(kWrongSizePauseMs))
            break;
    }
}

void KYDiscovery::stop()
{
    if (QThread::currentThread() == this) {
        KY_WARN << "discovery stop called from its own receive loop";
        return;
    }
    m_running = false;
    m_receiveSocket.wake();
    wait();
    // Closed only once the loop is gone, so its descriptor is never reused under it.
    m_receiveSocket.close();
    m_sendSocket.close();
    if (m_broadcastState == BroadcastState::Searching)
        m_broadcastState = BroadcastState::Idle;
}

void KYDiscovery::takeDatagram(const QByteArray &datagram, quint64 search)
{
    if (search != m_broadcastSearch)
        return;
    recvdiscover(datagram.constData(), int(datagram.size()));
}

void KYDiscovery::takeReceiveFailure(int err, quint64 search)
{
    // A newer search may already be running.
    if (search != m_broadcastSearch)
        return;
    failBroadcast(BroadcastState::ReceiveFailed, err,
                  tr("Receiving discovery replies failed: %1").arg(systemErrorText(err)));
}

bool KYDiscovery::recvdiscover(const char *datagram, int len)
{
    auto unit = std::make_unique<discoverInfo>();
    if (!unit->fromReply(datagram, len)) {
        KY_WARN << "Discovery reply of" << len << "bytes refused";
        return false;
    }
    KY_LOG << "Received datagram - model:" << unit->model() << "name:" << unit->name() << "ip:" << unit->ip()
           << "port:" << unit->port() << "unitType:" << unit->unitType() << "ssl:" << unit->ssl();
    for (const auto &known : m_units) {
        if (known->sameMac(*unit))
            return false;
    }
    discoverInfo::setText(unit->uuid, sizeof unit->uuid, discovery::newUuidText());
    const QByteArray uuid = unit->uuidText();
    m_units.push_back(std::move(unit));
    if (m_tree)
        addUnitItem(m_tree, m_units.back().get());
    emit unitFound(uuid);
    return true;
}

QString KYDiscovery::iconPath(uint16_t unitType)
{
    switch (unitType) {
    case discovery::KY_UNIT_TYPE_DVR: return QStringLiteral(":/img/dvr_cam/dvr.png");
    case discovery::KY_UNIT_TYPE_NVR: return QStringLiteral(":/img/dvr_cam/nvrConnected.png");
    case discovery::KY_UNIT_TYPE_IPCAM: return QStringLiteral(":/img/dvr_cam/ipcamConnected.png");
    default: return QString();
    }
}

void KYDiscovery::addUnitItem(QTreeWidget *tree, const discoverInfo *unit)
{
    if (!tree || !unit)
        return;
    auto *item = new QTreeWidgetItem(tree);
    item->setText(0, QString::fromLatin1(unit->name()));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    const QString icon = iconPath(unit->unitType());
    if (!icon.isEmpty())
        item->setIcon(0, QIcon(icon));
    item->setData(0, KY_ITEM_ROLE_UUID, QString::fromLatin1(unit->uuidText()));
    new QTreeWidgetItem(item, QStringList(QStringLiteral("IP : %1").arg(QString::fromLatin1(unit->ip()))));
    new QTreeWidgetItem(item, QStringList(QStringLiteral("MAC : %1").arg(unit->macText())));
    new QTreeWidgetItem(item, QStringList(QStringLiteral("Ver. : %1").arg(unit->versionText())));
    item->setExpanded(true);
}

void KYDiscovery::fillTree(QTreeWidget *tree)
{
    for (const auto &unit : m_units)
        addUnitItem(tree, unit.get());
}

const discoverInfo *KYDiscovery::unitAt(int index) const
{
    return index >= 0 && size_t(index) < m_units.size() ? m_units[size_t(index)].get() : nullptr;
}

const discoverInfo *KYDiscovery::unitByUuid(const QByteArray &uuid) const
{
    for (const auto &unit : m_units) {
        if (unit->uuidText() == uuid)
            return unit.get();
    }
    return nullptr;
}

void KYDiscovery::releaseDnsSd()
{
    // Later deletion: a release may come from a slot that one of them called.
    for (BonjourServiceResolver *resolver : std::as_const(m_resolvers)) {
        resolver->disconnect(this);
        resolver->cleanupResolve();
        resolver->deleteLater();
    }
    m_resolvers.clear();
    if (m_browser) {
        m_browser->disconnect(this);
        m_browser->deleteLater();
        m_browser = nullptr;
    }
}

void KYDiscovery::restartDnsSd()
{
    releaseDnsSd();
    ++m_search;
    if (!m_settings.dnsSd) {
        m_dnsSdState = DnsSdState::Off;
        return;
    }
    m_browser = new BonjourServiceBrowser(this);
    connect(m_browser, &BonjourServiceBrowser::currentBonjourRecordsChanged, this, &KYDiscovery::updateRecords);
    connect(m_browser, &BonjourServiceBrowser::error, this, &KYDiscovery::takeBrowseError);
    m_dnsSdState = DnsSdState::Browsing;
    m_browser->browse(m_settings.serviceType);
}

void KYDiscovery::takeBrowseError(int err)
{
    if (m_dnsSdState == DnsSdState::Unavailable)
        return;
    m_dnsSdState = DnsSdState::Unavailable;
    KY_WARN << "DNS-SD discovery unavailable, error" << err << "; broadcast discovery goes on";
    emit dnsSdUnavailable(err);
}

void KYDiscovery::updateRecords(const QList<BonjourRecord> &list)
{
    for (const BonjourRecord &record : list) {
        if (m_resolvers.contains(record))
            continue;
        auto *resolver = new BonjourServiceResolver(this);
        // Queued, and tagged with the search it belongs to: a result that
        // arrives after a new search began is dropped.
        const quint64 search = m_search;
        connect(
            resolver, &BonjourServiceResolver::bonjourRecordResolved, this,
            [this, search](BonjourServiceResolver *from, const QByteArray &txt) {
                if (search == m_search)
                    recordResolved(from, txt);
            },
            Qt::QueuedConnection);
        connect(resolver, &BonjourServiceResolver::error, this,
                [record](int err) { KY_WARN << "DNS-SD resolve of" << record.serviceName << "failed:" << err; });
        m_resolvers.insert(record, resolver);
        resolver->resolveBonjourRecord(record);
    }
}

void KYDiscovery::recordResolved(BonjourServiceResolver *resolver, const QByteArray &txtRecord)
{
    // A result queued by a resolver of an earlier search belongs to no list now.
    bool current = false;
    for (BonjourServiceResolver *known : std::as_const(m_resolvers))
        current = current || known == resolver;
    if (!current || txtRecord.isEmpty())
        return;
    const QByteArray image = DiscoveryTxtRecord::toReplyImage(txtRecord);
    recvdiscover(image.constData(), int(image.size()));
}
