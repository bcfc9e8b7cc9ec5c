#pragma once

#include "common/sites/changeipdatagram.h"
#include "common/sites/discoverysettings.h"
#include "platform/udpsocket.h"

#include <QDialog>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace Ui {
class KYSiteAdd;
}

// Names a unit found on the LAN or by address before it becomes a site, and
// takes its login. With "Change IP" it first gives the unit a new address,
// mask, gateway and port by a broadcast request naming the unit by its MAC
// address, and closes only when the unit confirms. The caller presets the
// public members, calls setFields(), runs exec() (again while it refuses the
// name) and reads the members after an acceptance.
//
// Replies arrive on a socket bound to the discovery reply port for the
// dialog's whole life; everything runs on the GUI thread.
class KYSiteAdd : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kChangeWaitMs = 10000;
    // Texts of the record's 64-byte login fields, without their NUL.
    static constexpr int kMaxLoginBytes = 63;
    static constexpr int kReceiveBufferSize = 512;

    // The unit's six-byte MAC address. The ports and the broadcast address
    // are the discovery's ("Discovery" settings).
    explicit KYSiteAdd(const unsigned char *mac, QWidget *parent = nullptr);
    KYSiteAdd(const unsigned char *mac, const DiscoverySettings &settings, QWidget *parent = nullptr);
    ~KYSiteAdd() override;

    QString siteName;
    QString userId;
    QString userPw;
    QString ip;
    QString mask;
    QString gateway;
    quint16 port = 0;

    // Members into the form (the login fields stay as they are).
    void setFields();

    // Builds and broadcasts the change request from the members; false (with
    // the reason shown) when nothing was sent.
    bool reqChangeIp();
    // Logs a reply's fields; true when the 32 bytes answer this computer's
    // request to this unit.
    bool check_res_change_ip(const unsigned char *reply);

    // Whether a change request waits for its reply.
    bool isWaiting() const { return timerId != 0; }
    // The reply socket's bind failure (errno), 0 when it is bound.
    int bindError() const { return m_bindError; }

    // Tests: a shorter wait, another source of this computer's MAC address.
    void setChangeWaitMs(int ms) { m_waitMs = ms; }
    void setLocalMacSource(std::function<bool(changeip::Mac &)> source) { m_localMac = std::move(source); }

public slots:
    void resChangeIp();
    void OnChangeIp(bool checked);
    void OnOK();
    void OnCancel();

protected:
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void slotFinishedSiteName();

private:
    void bindReplySocket();
    void endWait();
    // The member's address as a complete dotted quad, or the refusal shown.
    bool addressOf(const QString &text, const QString &emptyMessage, const QString &invalidMessage,
                   uint32_t *address) const;

    Ui::KYSiteAdd *ui;
    DiscoverySettings m_settings;
    UdpSocket m_replySocket;
    QSocketNotifier *m_replyNotifier = nullptr;
    int m_bindError = 0;
    int timerId = 0;
    int m_waitMs = kChangeWaitMs;
    // A request went out and no reply has decided it yet (a late reply after
    // the time-out still decides; a second reply does not).
    bool m_expectReply = false;
    changeip::Mac unitMac{};
    changeip::Mac clientMac{};
    std::function<bool(changeip::Mac &)> m_localMac;
};
