#pragma once

#include "bonjour/src/bonjourrecord.h"
#include "common/sites/discoverinfo.h"
#include "common/sites/discoverysettings.h"
#include "platform/udpsocket.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <memory>
#include <vector>

class BonjourServiceBrowser;
class BonjourServiceResolver;

// Finds the units on the LAN: broadcasts the discovery request, receives the
// replies on its own thread, and also searches by DNS-SD. Every unit that
// answers becomes one discoverInfo (one per MAC address) and, when a tree is
// given, one item of that tree. Everything but the receive loop runs in the
// thread that owns the object (the GUI thread): accepted datagrams reach it
// by a queued signal, as owned copies.
class KYDiscovery : public QThread
{
    Q_OBJECT
public:
    enum class BroadcastState {
        Idle,          // no search
        Searching,     // sockets open, receive loop running
        SocketFailed,  // the socket or its broadcast option could not be had
        BindFailed,    // the reply port could not be bound (taken, or privileged)
        SendFailed,    // the request could not be sent
        ReceiveFailed  // receiving failed during a search; units found so far stay
    };
    Q_ENUM(BroadcastState)
    enum class DnsSdState {
        Off,           // not started, or switched off in the settings
        Browsing,      // the daemon accepted the browse
        Unavailable    // no daemon, or it failed: broadcast discovery goes on alone
    };
    Q_ENUM(DnsSdState)

    static constexpr int kReceiveBufferSize = 1024;
    static constexpr int kWrongSizePauseMs = 100;

    // Settings from the application's QSettings ("Discovery" group).
    explicit KYDiscovery(QObject *parent = nullptr);
    explicit KYDiscovery(const DiscoverySettings &settings, QObject *parent = nullptr);
    ~KYDiscovery() override;

    // Starts a new search whose units appear in tree (may be null). Returns
    // whether the broadcast part runs; when it does not, broadcastState() and
    // broadcastError() say why and broadcastFailed() was emitted. The DNS-SD
    // search starts either way.
    bool discoverStart(QTreeWidget *tree);
    // Adds an item for every unit found, in order of arrival. The caller clears the tree.
    void fillTree(QTreeWidget *tree);
    // Ends the broadcast search; returns once the receive loop has ended.
    // Must not be called from the receive loop itself.
    void stop();

    // Opens the sockets and sends the request; false with the state set on failure.
    bool startdiscover(const QByteArray &request);
    // Takes one reply image of 504 or 760 bytes; false when it is refused
    // (another size) or its MAC is already listed.
    bool recvdiscover(const char *datagram, int len);
    void addUnitItem(QTreeWidget *tree, const discoverInfo *unit);

    int unitCount() const { return int(m_units.size()); }
    const discoverInfo *unitAt(int index) const;
    const discoverInfo *unitByUuid(const QByteArray &uuid) const;

    BroadcastState broadcastState() const { return m_broadcastState; }
    QString broadcastError() const { return m_broadcastError; }
    int broadcastErrno() const { return m_broadcastErrno; }
    DnsSdState dnsSdState() const { return m_dnsSdState; }
    const DiscoverySettings &settings() const { return m_settings; }
    // The port replies are received on while searching (useful when 0 was asked).
    uint16_t listenPort() const { return m_receiveSocket.localPort(); }
    int resolverCount() const { return int(m_resolvers.size()); }

    // Why replies cannot be received on the port and what the operator can
    // do (DiscoveryPortMessage). Every receiver of the units' broadcast
    // replies reports a bind failure with it.
    static QString bindFailureMessage(uint16_t port, int err);

    // ":/img/dvr_cam/..." for the three unit types, empty for any other.
    static QString iconPath(uint16_t unitType);

signals:
    void unitFound(const QByteArray &uuid);
    void broadcastFailed(KYDiscovery::BroadcastState state, const QString &message);
    void dnsSdUnavailable(int errorCode);

    // From the receive loop to the owner thread (queued), tagged with the
    // search they belong to.
    void datagramReceived(const QByteArray &datagram, quint64 search, QPrivateSignal);
    void receiveFailed(int err, quint64 search, QPrivateSignal);

public slots:
    void updateRecords(const QList<BonjourRecord> &list);
    void recordResolved(BonjourServiceResolver *resolver, const QByteArray &txtRecord);

protected:
    void run() override;

private slots:
    void takeDatagram(const QByteArray &datagram, quint64 search);
    void takeReceiveFailure(int err, quint64 search);
    void takeBrowseError(int err);

private:
    void restartDnsSd();
    void releaseDnsSd();
    void failBroadcast(BroadcastState state, int err, const QString &message);

    DiscoverySettings m_settings;
    std::vector<std::unique_ptr<discoverInfo>> m_units;
    QPointer<QTreeWidget> m_tree;
    UdpSocket m_receiveSocket;
    UdpSocket m_sendSocket;
    std::atomic<bool> m_running{false};
    // Counts broadcast searches; set before the loop starts, read by it.
    quint64 m_broadcastSearch = 0;
    BroadcastState m_broadcastState = BroadcastState::Idle;
    QString m_broadcastError;
    int m_broadcastErrno = 0;
    DnsSdState m_dnsSdState = DnsSdState::Off;
    BonjourServiceBrowser *m_browser = nullptr;
    // One resolver per instance of the current search.
    QHash<BonjourRecord, BonjourServiceResolver *> m_resolvers;
    quint64 m_search = 0; // counts DNS-SD searches
};
