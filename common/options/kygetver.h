#pragma once

#include "common/options/kyupdateserver.h"
#include "platform/unitsocket.h"

#include <QByteArray>
#include <QThread>

#include <atomic>

// One version query: connects to the update server, sends the 72-byte query
// and reads the 72-byte answer on its own thread, emits sigGetVer once and
// deletes itself when its thread has finished. No retry.
//
// Its dialog may go before the answer: abandon() then drops the delivery and
// the worker finishes on its own. At program end stopAll() wakes every worker
// still blocked on its socket and waits for it, so none outlives the
// application.
class KYGetVer : public QThread
{
    Q_OBJECT

public:
    // The query record by value; the worker has no parent (it owns itself).
    KYGetVer(const QByteArray &query, const KYUpdateServer &server);
    ~KYGetVer() override;

    // Drops the answer: nothing is emitted any more; the worker still runs to
    // its end and frees itself.
    void abandon();
    // Wakes a blocked send or receive; the run then ends without an answer.
    void stop();

    // Every worker still alive: stopped, waited for and freed. GUI thread.
    static void stopAll();
    static int liveCount();

signals:
    // success, the server's version, its release kind (the last two carry
    // no meaning without success).
    void sigGetVer(bool ok, int version, int releaseKind);

protected:
    void run() override;

private:
    bool connectSock();
    void deliver(bool ok, int version, int releaseKind);

    QByteArray m_record;
    const KYUpdateServer m_server;
    UnitSocket m_socket;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_abandoned{false};
};
