/*
 * Asks an update server for version information on a thread of its own: connect, send one record,
 * read an answer of fixed size, report once through sigGetVer. A failure reports false with zeros,
 * and an abandoned worker reports nothing. A finished worker is deleted through the event loop,
 * while stopAll ends and deletes those still alive.
 */
#include "common/options/kygetver.h"

#include "platform/log/tracelog.h"
#include "common/options/zarimversioninfo.h"

#include <QList>

namespace {

// Workers alive, GUI thread only.
QList<KYGetVer *> &liveWorkers()
{
    static QList<KYGetVer *> workers;
    return workers;
}

} // namespace

KYGetVer::KYGetVer(const QByteArray &query, const KYUpdateServer &server)
    : QThread(nullptr)
    , m_record(query)
    , m_server(server)
    , m_socket(UnitSocket::Options{KYUpdateServer::kBufferBytes, server.ioTimeoutMs})
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    liveWorkers().append(this);
}

KYGetVer::~KYGetVer()
{
    if (isRunning()) {
        // Only stopAll deletes a running worker, after waking it.
        KY_WARN << "Still running version manager.";
        // Qt aborts the program when a running QThread is destroyed, so the destructor has to wait
        // until run has returned.
        stop();
        wait();
    }
    liveWorkers().removeAll(this);
}

void KYGetVer::abandon()
{
    m_abandoned = true;
    disconnect(this, &KYGetVer::sigGetVer, nullptr, nullptr);
}

void KYGetVer::stop()
{
    // Set before the wake, so that a worker roused from its socket finds the flag already true.
    m_stopped = true;
    m_socket.wake();
}

void KYGetVer::stopAll()
{
    // A copy, because each delete below takes its worker out of the live list. All workers are
    // woken before the first wait, so they wind down side by side rather than one after another.
    const QList<KYGetVer *> workers = liveWorkers();
    for (KYGetVer *worker : workers) {
        worker->abandon();
        worker->stop();
    }
    for (KYGetVer *worker : workers) {
        worker->wait();
        delete worker;
    }
}

int KYGetVer::liveCount()
{
    return liveWorkers().size();
}

bool KYGetVer::connectSock()
{
    if (!m_socket.create(m_server.host.toUtf8(), m_server.port)) {
        if (m_socket.error() != EHOSTUNREACH)
            KY_LOG << "Failed setsockopt. Error:" << m_socket.error();
        return false;
    }
    if (m_stopped || !m_socket.connectTo(m_server.connectWaitMs)) {
        KY_LOG << "Failed to connect. Error:" << m_socket.error();
        m_socket.close(false);
        return false;
    }
    return true;
}

void KYGetVer::deliver(bool ok, int version, int releaseKind)
{
    if (!m_abandoned)
        emit sigGetVer(ok, version, releaseKind);
}

void KYGetVer::run()
{
    if (!connectSock()) {
        KY_LOG << "KYGetVer Can't connect to server";
        deliver(false, 0, 0);
        return;
    }
    if (m_stopped || !m_socket.sendAll(m_record.constData(), size_t(m_record.size()))) {
        KY_LOG << "KYGetVer send error";
        m_socket.close(true);
        deliver(false, 0, 0);
        return;
    }
    QByteArray answer(zarimVersionInfo::kSize, '\0');
    qsizetype received = 0;
    // The answer may come in pieces, so each read goes on where the last one ended. Retry leads
    // back to the test of m_stopped; a status other than Data or Retry ends the loop, and the
    // short answer is then not parsed.
    while (received < answer.size() && !m_stopped) {
        const UnitSocket::ReadResult r = m_socket.receive(answer.data() + received, size_t(answer.size() - received));
        if (r.status == UnitSocket::ReadStatus::Data)
            received += r.bytes;
        else if (r.status != UnitSocket::ReadStatus::Retry)
            break;
    }
    m_socket.close(true);
    const zarimVersionInfo::Answer reply =
        received == answer.size() && !m_stopped ? zarimVersionInfo::readAnswer(answer) : zarimVersionInfo::Answer();
    if (!reply.ok) {
        KY_LOG << "KYGetVer recv error" << received << "bytes";
        deliver(false, 0, 0);
        return;
    }
    KY_LOG << "version" << reply.version << "release kind" << reply.releaseKind;
    deliver(true, reply.version, reply.releaseKind);
}
