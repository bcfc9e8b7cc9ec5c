/*
 * Loads firmware images into a unit over the network on a worker thread and then, where needed,
 * reboots it. run() takes the parts in order: readImage() brings one into memory, and uploadOnce()
 * is repeated until the unit has loaded it; reboot() is repeated likewise until it gives a final
 * result. Each attempt logs in anew on one connection and presents the session id it got there on
 * a second one. stop() clears the running flag and wakes a pause, login or connect under
 * m_wakeMutex. The outcome leaves through endUpgrade.
 */
#include "common/maintenance/kywgupgrade.h"

#include "platform/log/tracelog.h"
#include "common/unit/zarimclient.h"
#include "common/unit/zarimfirmware.h"
#include "common/wire/wirebytes.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace {

const char kConnectionRetry[] = "Connection failed. Retrying...";
const char kTransmissionRetry[] = "Transmission fail. Retrying...";
const char kRebootConnectionRetry[] = "REBOOT : Connection failed. Retrying...";

} // namespace

KYWGUpgrade::KYWGUpgrade(bool singleImage, const KYWGUpgradeTiming &timing)
    : m_singleImage(singleImage), m_timing(timing)
{
    // The worker deletes itself once its thread has finished, so a pointer to it must not be used
    // after that.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

KYWGUpgrade::~KYWGUpgrade()
{
    // run() uses the members, so the thread has to be over before they go; stop() cuts its pauses
    // short.
    stop();
    wait();
}

void KYWGUpgrade::stop()
{
    // The flag changes under the mutex: otherwise it could change between the test in pause() and
    // its wait, and the wake would be missed.
    QMutexLocker lock(&m_wakeMutex);
    m_running.store(false);
    // Set only during a login or a connect. During an image transfer it is null, so a stop does
    // not cut the upload short.
    if (m_wakeable)
        m_wakeable->wake();
    m_wakeCondition.wakeAll();
}

void KYWGUpgrade::setWakeable(UnitSocket *socket)
{
    QMutexLocker lock(&m_wakeMutex);
    m_wakeable = socket;
}

void KYWGUpgrade::pause(int ms)
{
    QMutexLocker lock(&m_wakeMutex);
    // One deadline serves all rounds: a wake without a stop goes back to waiting for the time
    // left, and a stop ends the loop at once.
    const QDeadlineTimer deadline(ms);
    while (running() && !deadline.hasExpired())
        m_wakeCondition.wait(&m_wakeMutex, deadline);
}

// ---------------------------------------------------------------- sockets

bool KYWGUpgrade::openSocket(UnitSocket &socket)
{
    socket.setOptions(m_timing.socket);
    if (!socket.create(host.toLocal8Bit(), port))
        return false;
    if (!socket.connectTo(m_timing.connectWaitMs))
        return false;
    // A stop during the connect could not always wake it.
    if (!running()) {
        socket.close(false);
        return false;
    }
    return true;
}

bool KYWGUpgrade::connectUnit()
{
    setWakeable(&m_uploadSocket);
    const bool connected = openSocket(m_uploadSocket);
    setWakeable(nullptr);
    return connected;
}

void KYWGUpgrade::shutAndClose(UnitSocket &socket)
{
    socket.close(true);
}

bool KYWGUpgrade::send(UnitSocket &socket, const QByteArray &bytes)
{
    // Nothing to send counts as a failure, so an empty request ends the attempt.
    return !bytes.isEmpty() && socket.sendAll(bytes.constData(), size_t(bytes.size()));
}

bool KYWGUpgrade::read(UnitSocket &socket, void *buffer, size_t size)
{
    auto *bytes = static_cast<uint8_t *>(buffer);
    size_t have = 0;
    // Collects until the buffer is full, since TCP may deliver one reply in several pieces. A
    // false return can leave the buffer partly filled. running() is not tested, so the cleared
    // flag alone does not end the loop.
    while (have < size) {
        const UnitSocket::ReadResult r = socket.receive(bytes + have, size - have);
        if (r.status == UnitSocket::ReadStatus::Data) {
            have += size_t(r.bytes);
            continue;
        }
        if (r.status == UnitSocket::ReadStatus::Retry)
            continue;
        if (r.status == UnitSocket::ReadStatus::Closed)
            KY_LOG << "KYWGUpgrade::read error: closed by the unit";
        else
            KY_LOG << "KYWGUpgrade::read error " << socket.error();
        return false;
    }
    return true;
}

bool KYWGUpgrade::readPast(UnitSocket &socket, uint32_t length)
{
    uint8_t scratch[KYWGUpgradeTiming::kBufferBytes];
    while (length > 0) {
        const uint32_t piece = qMin<uint32_t>(length, sizeof scratch);
        if (!read(socket, scratch, piece))
            return false;
        length -= piece;
    }
    return true;
}

// ---------------------------------------------------------------- login

int KYWGUpgrade::login()
{
    const QByteArray request = zarim::loginRequest(user.toLocal8Bit(), password.toLocal8Bit());
    if (request.isEmpty()) {
        // The dialog refuses such names before a worker starts.
        KY_WARN << "LOGIN : user name or password longer than 31 bytes";
        return LoginRefused;
    }
    setWakeable(&m_loginSocket);
    // Stays LoginFailed on each path that got no full reply; a reply that says no gives
    // LoginRefused or LoginUserCount, and the callers choose their message by it.
    int result = LoginFailed;
    uint8_t reply[sizeof(zarimResponseLogin)];
    if (!openSocket(m_loginSocket)) {
        KY_LOG << "LOGIN : Connection failed";
    } else if (!send(m_loginSocket, request) || !read(m_loginSocket, reply, sizeof reply)) {
        shutAndClose(m_loginSocket);
        KY_LOG << "LOGIN : Read failed";
    } else {
        shutAndClose(m_loginSocket);
        zarim::LoginReply parsed;
        zarim::parseLoginReply(reply, sizeof reply, &parsed);
        if (parsed.status == ZARIM_LOGIN_USER_COUNT) {
            result = LoginUserCount;
        } else if (parsed.status != ZARIM_LOGIN_OK) {
            result = LoginRefused;
        } else {
            // Kept for the hello that opens the upload or reboot connection; the login connection
            // is already closed here.
            m_sessionId = parsed.sessionId;
            result = LoginOk;
        }
    }
    setWakeable(nullptr);
    return result;
}

// ---------------------------------------------------------------- upload

bool KYWGUpgrade::readImage(uint32_t part, QByteArray *image, QByteArray *nameBlock, bool *reboots)
{
    if (!file || !file->isOpen()) {
        KY_WARN << "no firmware file to read";
        return false;
    }
    if (m_singleImage) {
        const qint64 size = file->size();
        if (size <= 0 || size > ZARIM_FIRMWARE_MAX_IMAGE || !file->seek(0)) {
            KY_WARN << "firmware image of" << size << "bytes not sent";
            return false;
        }
        *image = file->read(size);
        *nameBlock = zarim::singleImageNameBlock(channelMask);
        // The sub-unit name asks the NVR to pass the image on: the NVR stays up.
        if (zarim::namesSubUnits(channelMask))
            *reboots = false;
        return image->size() == size;
    }
    // The parts lie one after another, each a header and its image, and are read from the file's
    // current position. So this must run once per part, in order; run() repeats failed uploads
    // from memory instead.
    uint8_t header[ZARIM_FIRMWARE_PART_HEADER_SIZE];
    if (file->read(reinterpret_cast<char *>(header), qint64(sizeof header)) != qint64(sizeof header)) {
        KY_WARN << "firmware part" << part << "header cut short";
        return false;
    }
    const qint64 size = zarim::firmwarePartImageSize(header);
    // Never more than the file holds: the file may have changed since it was checked.
    if (size > ZARIM_FIRMWARE_MAX_IMAGE || size > file->size() - file->pos()) {
        KY_WARN << "firmware part" << part << "announces" << size << "bytes the file does not hold";
        return false;
    }
    *image = file->read(size);
    *nameBlock = zarim::firmwarePartNameBlock(header);
    return image->size() == size;
}

// Refused means the unit answered with a result other than 0, Failed that the connection gave no
// verdict. uploadOnce() fails the attempt on both and only words its message differently.
KYWGUpgrade::Verdict KYWGUpgrade::awaitVerdict()
{
    for (;;) {
        uint8_t header[ZARIM_HEADER_SIZE];
        if (!read(m_uploadSocket, header, sizeof header))
            return Verdict::Failed;
        const uint32_t command = zarim::headerCommand(header);
        if (command == ZARIM_RES_FIRMWARE_UPLOAD) {
            // The verdict's own length field is not used: the result follows.
            uint8_t result[ZARIM_RESULT_SIZE];
            if (!read(m_uploadSocket, result, sizeof result))
                return Verdict::Failed;
            const uint32_t value = wire::readU32BE(result);
            if (value != 0)
                KY_LOG << "the unit did not load the image, result" << value;
            return value == 0 ? Verdict::Loaded : Verdict::Refused;
        }
        // Another reply: its payload is read past, never taken for a header.
        const uint32_t length = zarim::headerLength(header);
        KY_LOG << "reply" << QString::number(command, 16) << "before the verdict;" << length << "payload bytes skipped";
        if (length > ZarimClient::kDefaultMaxPayload) {
            KY_WARN << "reply before the verdict announces" << length << "bytes; connection dropped";
            return Verdict::Failed;
        }
        // With an announced length of 12, for instance, 12 bytes are dropped and the next round
        // starts at a header again.
        if (!readPast(m_uploadSocket, length))
            return Verdict::Failed;
        pause(m_timing.retryPauseMs);
    }
}

// One whole attempt, from login to verdict. Except on a stop, a false return has already paused,
// so run() can call again at once.
bool KYWGUpgrade::uploadOnce(uint32_t part, const QByteArray &image, const QByteArray &nameBlock, int loginWait)
{
    const int rc = login();
    if (rc != LoginOk) {
        if (running()) {
            report(rc == LoginFailed      ? tr("LOGIN : Connection failed. Retrying...")
                   : rc == LoginUserCount ? tr("Login failed (By user count). Retrying...")
                                          : tr("Login failed. Retrying..."));
        }
        // Waits loginWait, which grows with the part, where the other failures wait the plain
        // retry pause.
        pause(loginWait);
        return false;
    }
    report(QStringLiteral("Login success"));
    if (!connectUnit()) {
        retryAfter(QLatin1String(kConnectionRetry));
        return false;
    }
    if (!send(m_uploadSocket, zarim::hello(m_sessionId))) {
        shutAndClose(m_uploadSocket);
        retryAfter(QLatin1String(kConnectionRetry));
        return false;
    }
    // Last look before the unit starts receiving: from here on a stop waits
    // for the verdict.
    if (!running()) {
        shutAndClose(m_uploadSocket);
        return false;
    }
    report(tr("Total %1 Kbytes transmitting...").arg(image.size() / 1000), int(part));
    if (!send(m_uploadSocket, zarim::firmwareUploadRequest(nameBlock, uint32_t(image.size())))
        || !send(m_uploadSocket, image)) {
        shutAndClose(m_uploadSocket);
        retryAfter(QLatin1String(kTransmissionRetry));
        return false;
    }
    const Verdict verdict = awaitVerdict();
    shutAndClose(m_uploadSocket);
    if (verdict == Verdict::Loaded)
        return true;
    retryAfter(verdict == Verdict::Refused ? QStringLiteral("Load failed. Retrying...")
                                           : QLatin1String(kTransmissionRetry));
    return false;
}

void KYWGUpgrade::retryAfter(const QString &text)
{
    if (running())
        report(text);
    pause(m_timing.retryPauseMs);
}

// ---------------------------------------------------------------- reboot

KYWGUpgrade::RebootResult KYWGUpgrade::reboot()
{
    // Unlike uploadOnce(), this does not pause before it returns Retry; run() does.
    const int rc = login();
    if (rc != LoginOk) {
        if (running()) {
            report(rc == LoginFailed      ? tr("REBOOT LOGIN : Connection failed. Retrying...")
                   : rc == LoginUserCount ? tr("REBOOT : Login failed (By user count). Retrying...")
                                          : tr("REBOOT : Login failed. Retrying..."));
        }
        return RebootResult::Retry;
    }
    if (!connectUnit()) {
        if (running())
            report(QLatin1String(kRebootConnectionRetry));
        return RebootResult::Retry;
    }
    if (!send(m_uploadSocket, zarim::hello(m_sessionId))) {
        shutAndClose(m_uploadSocket);
        if (running())
            report(QLatin1String(kRebootConnectionRetry));
        return RebootResult::Retry;
    }
    // A unit that drops the connection on the command counts as rebooting.
    uint8_t answer[sizeof(zarimResponseResult)];
    // A failed send and a missing or incomplete answer are treated alike, as Dropped, which run()
    // counts as success just as it does Done.
    if (!send(m_uploadSocket, zarim::systemCommand(ZARIM_SYSTEM_REBOOT))
        || !read(m_uploadSocket, answer, sizeof answer)) {
        shutAndClose(m_uploadSocket);
        KY_LOG << "connection closed on the reboot command: the unit reboots";
        return RebootResult::Dropped;
    }
    shutAndClose(m_uploadSocket);
    // The result is the word after the header; 0 means the reboot was accepted.
    const uint32_t value = wire::readU32BE(answer + ZARIM_HEADER_SIZE);
    if (value != 0) {
        KY_WARN << "the unit refused to reboot, answer" << value;
        return RebootResult::Refused;
    }
    return RebootResult::Done;
}

// ---------------------------------------------------------------- thread body

void KYWGUpgrade::run()
{
    int loginWait = m_timing.retryPauseMs;
    // Cleared by readImage() when a single image is meant for sub-units; nothing sets it again.
    bool reboots = true;
    bool fileFailed = false;
    for (uint32_t part = 0; part < partCount && running(); ++part) {
        QByteArray image, nameBlock;
        if (!readImage(part, &image, &nameBlock, &reboots)) {
            fileFailed = true;
            break;
        }
        // The image stays in memory, whole, until the unit has loaded it.
        bool loaded = false;
        // There is no limit on attempts: only a loaded image or a stop ends the loop.
        while (running() && !loaded)
            loaded = uploadOnce(part, image, nameBlock, loginWait);
        if (!running())
            break;
        // Login failures during part k wait 3000 x (k + 1) ms.
        loginWait += m_timing.retryPauseMs;
    }
    file.reset();

    if (fileFailed) {
        report(tr("The firmware file could not be read."));
        emit endUpgrade(kResultFileFailed);
        return;
    }
    // A stop skips the reboot and gives 0, even if it came while the last image was being loaded
    // with success.
    if (!running()) {
        emit endUpgrade(0);
        return;
    }
    if (reboots) {
        report(QStringLiteral("REBOOT Waiting..."), int(partCount));
        RebootResult result = RebootResult::Retry;
        while (running()) {
            result = reboot();
            if (result != RebootResult::Retry)
                break;
            pause(m_timing.retryPauseMs);
        }
        // Done and Dropped go on to the end as success; only Refused has a result of its own.
        if (running() && result == RebootResult::Refused) {
            emit endUpgrade(kResultRebootRefused);
            return;
        }
    }
    // partCount means all done and 0 means stopped; a stop during the reboot also gives 0.
    emit endUpgrade(running() ? int(partCount) : 0);
}
