#pragma once

#include "common/sites/kyaddedunit.h"
#include "common/sites/siteinfo.h"

#include "common/unit/kyunitcontroller.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class KYCertificatePins;
class QTreeWidget;

// Modes of KYSiteManager::fillTree.
constexpr int KY_FILL_TREE_MAIN = 0;     // main site tree: records remember their unit items
constexpr int KY_FILL_TREE_SETUP = 1;    // site set-up and scheduled-download dialogs
constexpr int KY_FILL_TREE_CAMERAS = 2;  // favourite editor: camera items under units that answered
constexpr int KY_FILL_TREE_REPORT = 4;   // status-report selection: checkable items

// Status of KYSiteManager::disconnectedUnit(siteInfo *, int).
constexpr int KY_DISCONNECT_LOST = KYUnitController::kResultFailed;          // failed or dropped
constexpr int KY_DISCONNECT_LOGIN_REFUSED = KYUnitController::kResultRefused; // the unit refused the login
constexpr int KY_DISCONNECT_USER_COUNT = KYUnitController::kResultUserCount; // refused: user count exhausted

// The registry of configured units: the records of the site list file, their
// lookups, the file itself, the site trees, one control connection
// (KYUnitController) per connected unit and the connect-all phase.
//
// Threads: every member runs on the thread the registry lives on (the GUI
// thread). Records, the waiting state and the file are written only there.
// A controller's reports are owned copies; the registry takes them through
// queued connections, so its relaying slots run on its own thread, and it
// passes them on with owned copies (QByteArray, QList) as well. Reports of a
// controller the registry has already released are dropped on arrival.
class KYSiteManager : public QObject
{
    Q_OBJECT

public:
    // Connect-all waits: for the first answer, then after each answer.
    static constexpr int kFirstAnswerWaitMs = 8000;
    static constexpr int kNextAnswerWaitMs = 3500;
    // Test hook: a shorter wait for the first answer (milliseconds), so a
    // test can have the connect-all phase end before a slow unit answered.
    static constexpr char kFirstAnswerWaitVariable[] = "TESSIV_TEST_FIRST_ANSWER_WAIT_MS";
    // Bytes of the relay-state block and entries of the disk-state list the
    // registry hands on.
    static constexpr int kRelayStateBytes = KYUnitController::kRelayStatusBytes;
    static constexpr int kDiskStateEntries = KYUnitController::kMaxDisks;

    explicit KYSiteManager(QObject *parent = nullptr);
    // Releases any control connection still running (stopped, its thread
    // waited for, deleted), then frees every record, also those of earlier loads.
    ~KYSiteManager() override;

    // Time constants for the controllers made from now on (tests shorten them).
    void setControllerTiming(const KYUnitControllerTiming &timing) { m_timing = timing; }
    // The connect-all waits from the next connectAll on (tests shorten them).
    void setConnectAllWaits(int firstAnswerMs, int nextAnswerMs)
    {
        m_firstAnswerWaitMs = firstAnswerMs;
        m_nextAnswerWaitMs = nextAnswerMs;
    }
    int firstAnswerWaitMs() const { return m_firstAnswerWaitMs; }

    // The accepted TLS certificates: loads the store at the path
    // (KYCertificatePins::filePath of the per-user data folder). Without a
    // store, a first certificate is accepted for the session but not kept.
    bool setCertificatePinsPath(const QString &path);
    // The store behind it, shared with the units' web pages (null before the path is set).
    KYCertificatePins *certificatePins() const { return m_pins.get(); }
    // The operator accepts a unit's new certificate: the kept one is
    // forgotten, and the next connection pins what it is shown.
    bool forgetCertificate(const QString &uuid);
    QByteArray pinnedCertificate(const QString &uuid) const;

    // Connections (GUI thread).
    //
    // Replaces the record's control connection by a new one and starts it.
    // With addToStatus the unit gets a status-table row; without it the unit
    // becomes the one awaited by a single reconnection.
    void connectUnit(siteInfo *site, bool addToStatus);
    // Ends the record's control connection; `siteInfo.controller` becomes
    // null. release: stopped, its thread waited for, deleted. Otherwise it is
    // only stopped and kept (silenced) until the next release of all or the
    // registry's end.
    void disconnectUnit(siteInfo *site, bool release);
    void disconnectAll(bool release);
    // Connects every record and runs the connect-all phase: wait cursor,
    // status text, then sigInitConnectionFinished when every unit answered,
    // 8000 ms after the start without an answer, or 3500 ms after the last
    // (the connect-all waits).
    void connectAll();

    int waitingCount() const { return m_waitingCount; }
    bool isWaiting() const { return m_waitTimerId != 0; }
    QString waitingUuid() const { return m_waitingUuid; }
    // The controller of a record, null when none (for tests and the status table).
    KYUnitController *controllerOf(const QString &uuid) const;

    QString sitePath() const { return m_sitePath; }
    void setSitePath(const QString &path) { m_sitePath = path; }

    // The records in list order (file order after a load).
    const QList<siteInfo *> &sites() const { return m_sites; }

    // Lookups and edits.
    siteInfo *findSite(const QString &uuid) const;
    bool isSiteNameUsed(const QString &uuid, const QString &name) const;
    int maxSiteNameLength() const;
    void renameFolder(const QByteArray &oldName, const QByteArray &newName);
    void renameFolder(const QString &oldName, const QString &newName)
    {
        renameFolder(oldName.toUtf8(), newName.toUtf8());
    }
    // Takes a tile copy's colour values of its curChannel into the registry's
    // record and marks them saved in the copy.
    void saveColorControl(siteInfo *copy);

    // The site list file. loadXML replaces the list (earlier records stay
    // valid until the registry is destroyed); saveXML refuses an empty list.
    bool loadXML();
    bool saveXML();

    // Clears the tree and fills it with the folders and units; false when the
    // registry has no records.
    bool fillTree(QTreeWidget *tree, int mode);
    // Writes the site set-up dialog's tree as the new site list file; units
    // added in the dialog are resolved by `findAddedUnit`. The records are not
    // changed: the caller reloads.
    bool saveSiteSetupResult(QTreeWidget *tree, const KYAddedUnitLookup &findAddedUnit);

    // Resource path of a unit's icon from its type and state; empty for an
    // unknown type.
    static QString unitIconPath(const siteInfo &site);

    // Record updates from a unit's reports (GUI thread). Each returns the
    // updated record, or null when no record has the uuid.
    //
    // The unit reported another MAC address: new identity texts and counts,
    // camera names "CAM1".. and every per-channel, relay and disk value reset.
    Q_INVOKABLE siteInfo *applyUnitInfoChange(const QString &uuid, const QString &mac, const QByteArray &model,
                                              int cameras, int audio, int sensors, int relays);
    // Device information: versions and model.
    Q_INVOKABLE siteInfo *applyDeviceInfo(const QString &uuid, int firmwareVersion, int hardwareVersion,
                                          const QString &model);
    // Unit information: counts and motion grid. A changed camera count resizes
    // the camera-name block, keeping the names it had and naming new channels "CAM%d".
    Q_INVOKABLE siteInfo *applyDvrInfo(const QString &uuid, int cameras, int audio, int sensors, int relays,
                                       int motionWidth, int motionHeight);

signals:
    // A unit's pushed event; text: a copy of a login/logout user name, or null.
    void unitEvent(const QString &uuid, int channel, uint time, unsigned char dst, uint eventWord,
                   const QByteArray &text);
    // Record status; diskStates has kDiskStateEntries entries.
    void unitRecordEvent(const QString &uuid, unsigned char recording, unsigned char diskCount,
                         unsigned char activeDisk, const QList<quint16> &diskStates, uint recordStart,
                         uint recordEnd, uint recordFlags);
    // Relay states: kRelayStateBytes bytes.
    void unitRelayEvent(const QString &uuid, const QByteArray &relayStates);
    // Text input: `length` bytes of text.
    void unitTextIn(const QString &uuid, int channel, uint time, unsigned char dst, int length,
                    const QByteArray &text);
    void connectedUnit(const QString &uuid, const QByteArray &sessionId);
    // status: KY_DISCONNECT_*. The record lives as long as the registry.
    void disconnectedUnit(siteInfo *site, int status);
    void clearSiteStatusTable();
    void addSiteStatusTable(siteInfo *site);
    void editSiteStatusTable(siteInfo *site, bool changed, bool waited);
    void sigSetStatusBar(const QString &text, int timeoutMs);
    void sigInitConnectionFinished();
    // A TLS unit showed a certificate other than the one accepted before (or
    // none): the connection stays idle until the operator decides.
    void sslCertificateRefused(const QString &uuid, const QByteArray &expectedSha256,
                               const QByteArray &presentedSha256, const QString &reason);

public slots:
    // Reports of a control connection; run on the registry's thread.
    void unitConnected(const QString &uuid, const QByteArray &sessionId);
    void unitDisconnected(const QString &uuid, const QString &address, ushort port, int status);
    void unitRecordEventReceived(const QString &uuid, unsigned char recording, unsigned char diskCount,
                                 unsigned char activeDisk, const QList<quint16> &diskStates, uint recordStart,
                                 uint recordEnd, uint recordFlags);
    void unitRelayEventReceived(const QString &uuid, const QByteArray &relayStates);
    void unitTextInReceived(const QString &uuid, int channel, uint time, unsigned char dst, int length,
                            const QByteArray &text);
    // A controller gave up for good: released. A controller the registry no
    // longer holds is ignored.
    void disconnectedUnit(KYUnitController *controller);
    void unitInfoChanged(const QString &uuid, const QString &mac, const QByteArray &model, int cameras,
                         int audio, int sensors, int relays);
    void slotSetWaitingUint();

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void slotGetDevInfo(const QString &uuid, int firmwareVersion, int hardwareVersion, const QString &model);
    void slotGetDvrInfo(const QString &uuid, int cameras, int audio, int sensors, int relays, char motionWidth,
                        char motionHeight);

private:
    // A controller the registry owns. live: its reports are taken; a stopped
    // but unreleased one is silenced.
    struct ControllerEntry
    {
        quint64 serial = 0;
        siteInfo *site = nullptr;
        bool live = true;
    };

    void clearList();
    void wireController(KYUnitController *controller, quint64 serial);
    // The controller's entry when its reports are still wanted.
    bool isLive(KYUnitController *controller, quint64 serial) const;
    void releaseController(KYUnitController *controller);
    void answerReceived();
    void endConnectAll();
    void certificatePinned(const QString &uuid, const QByteArray &sha256);

    int m_firstAnswerWaitMs = kFirstAnswerWaitMs;
    int m_nextAnswerWaitMs = kNextAnswerWaitMs;
    int m_waitTimerId = 0;
    int m_waitingCount = 0;
    QString m_waitingUuid;
    bool m_waitCursor = false;
    quint64 m_nextSerial = 1;
    QHash<KYUnitController *, ControllerEntry> m_controllers;
    KYUnitControllerTiming m_timing;
    std::unique_ptr<KYCertificatePins> m_pins;

    QString m_sitePath;
    QList<siteInfo *> m_sites;
    // Records of earlier loads: their addresses may still travel in queued
    // signals, so they live as long as the registry.
    QList<siteInfo *> m_retired;
};
