/*
 * Fetches the files of a release folder from an SSH server on a thread of its own. run() connects
 * the socket, logs in, lists the folder over SFTP into fileList and copies the listed files over
 * SCP; each stage needs the one before it, and shutDown() follows whichever stage came last. The
 * session is non-blocking, so waiting is done in waitSocket(), mostly through retry() and
 * retryHandle(), under one stall bound and one stop flag. m_failure keeps why a wait gave up and
 * m_sessionUsable whether the server can still be spoken to; both steer the clean-up.
 */
#include "updater/kyscp.h"

#include "platform/log/tracelog.h"
#include "common/sites/kyprivatefile.h"
#include "updater/hostkeypins.h"
#include "updater/updaterfolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStringDecoder>

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <poll.h>

namespace {

constexpr int kSocketBufferBytes = 65536;
// A name or long entry that does not fit makes libssh2 return a negative code, so the listing
// fails instead of carrying a cut name.
constexpr int kNameBufferBytes = 512;
// libssh2_hostkey_hash() returns raw bytes with no length and no terminator, so the digest sizes
// must be supplied when the bytes are copied.
constexpr int kSha256Bytes = 32;
constexpr int kSha1Bytes = 20;
const char kDisconnectText[] = "Normal Shutdown, Thank you for copying";

// The library is started once for the process: its start and end are not
// safe to run from two download threads at once.
bool startLibrary()
{
    // call_once holds back other callers until the first has stored the result, so none reads the
    // initial -1 while a start is under way. A failed start is kept too: later runs in the process
    // fail without another try.
    static std::once_flag once;
    static int result = -1;
    std::call_once(once, [] { result = libssh2_init(0); });
    return result == 0;
}

} // namespace

KYScp::KYScp(const QString &version, const UpdateServer &server, const QString &localFolder, QObject *parent)
    : QThread(parent),
      m_version(version),
      m_server(server),
      m_localFolder(localFolder),
      m_downloadFolder(localFolder + QLatin1Char('/') + QLatin1String(UpdaterFolder::kDownloadFolderName)),
      m_remotePath(server.releaseFolder(version))
{
    KY_LOG << "HOST Path = " << m_remotePath;
}

KYScp::~KYScp()
{
    // run() uses the socket, the session and the strings of this object, so it must have ended
    // before they are destroyed. Without stop() first, wait() could last as long as the rest of
    // the download.
    stop();
    wait();
}

// libssh2 keeps the progress of an unfinished call in its own state, so the same call with the
// same arguments has to be repeated until it reports something other than EAGAIN. Buffers a
// callable points to must therefore outlive the loop.
template <typename Call>
int KYScp::retry(Call call, bool honourStop)
{
    for (;;) {
        const int rc = call();
        if (rc != LIBSSH2_ERROR_EAGAIN || !waitSocket(honourStop))
            return rc;
    }
}

template <typename Call>
auto KYScp::retryHandle(Call call) -> decltype(call())
{
    for (;;) {
        auto handle = call();
        // A null handle alone does not tell "would block" from "failed"; the session's last error
        // does. The handle is tested first because an earlier EAGAIN may still be stored after a
        // call that succeeded.
        if (handle || libssh2_session_last_errno(session) != LIBSSH2_ERROR_EAGAIN || !waitSocket(true))
            return handle;
    }
}

void KYScp::stop()
{
    // Flag first, then wake: either the run sees the flag before its next
    // blocking step, or the wake finds the socket that step waits on.
    m_stop = true;
    m_socket.wake();
}

bool KYScp::isSafeEntryName(const QByteArray &name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        // Where char is signed, the bytes of multi-byte UTF-8 are negative and would all count as
        // below 0x20; the cast keeps such names acceptable.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7f)
            return false;
    }
    // Stateless makes a sequence cut off at the end of the name an error instead of a remainder
    // kept for a next call. The decoding happens in the conversion to QString, so hasError() means
    // something only after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(name);
    if (decoder.hasError())
        return false;
    for (const QChar ch : text) {
        // Catches the control characters above 0x7f: U+0085 arrives as the bytes C2 85, which both
        // pass the byte loop and show as a control only once decoded.
        if (ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

void KYScp::run()
{
    // A server that closes the connection must not end the updater.
    ignoreBrokenPipeSignal();
    // Only the failure is reset. m_stop is left as it is, so a stop() that came before the thread
    // got going still ends the run, in setConnect() before it connects.
    m_failure = Failure::None;
    bool ok = false;
    QString failureText;
    if (!setConnect()) {
        failureText = tr("Failed to connect to server...");
        KY_LOG << "@ Error setConnect";
    } else {
        emit sigSetText(tr("Successful connections."));
        if (!setLibssh2()) {
            failureText = tr("Disconnected with server. Please retry...");
            KY_LOG << "@ Error setLibssh2";
        } else {
            emit sigSetText(tr("Get File list..."));
            if (!doLibssh2Sftpdir()) {
                failureText = tr("Failed to get file list. Please retry...");
            } else {
                emit sigInitProgress();
                emit sigSetText(tr("Total file: %1     size: %2").arg(m_fileCount).arg(m_totalSize));
                // The copy stage sends its own texts, some of which name the file, so failureText
                // stays empty here.
                ok = doLibssh2Scp();
            }
        }
    }
    // The host key refusal replaces the general text that the failed setLibssh2() set above. A run
    // that was stopped shows neither.
    if (!m_hostKeyText.isEmpty())
        failureText = m_hostKeyText;
    if (!failureText.isEmpty() && !m_stop)
        emit sigSetText(failureText);
    // The connection is released before sigDone, so a receiver finds the run's work finished. A
    // stop() that comes after the last file still turns the result into false.
    shutDown();
    emit sigDone(ok && !m_stop);
}

bool KYScp::setConnect()
{
    if (!startLibrary()) {
        KY_LOG << "@ Fail libss2_init";
        return false;
    }
    m_socket.setOptions(UnitSocket::Options{kSocketBufferBytes, m_stallMs});
    if (!m_socket.create(m_server.host.toUtf8(), m_server.port)) {
        KY_WARN << "@ Error: cannot resolve or open a socket for" << m_server.host << m_server.port;
        return false;
    }
    // A stop() from before create() may have had no socket to wake; the flag catches it here,
    // ahead of the wait for the connection.
    if (m_stop)
        return false;
    if (!m_socket.connectTo(m_stallMs)) {
        KY_WARN << "@ Error: cannot connect to" << m_server.host << m_server.port << "errno" << m_socket.error();
        return false;
    }
    // libssh2 reports EAGAIN only if the socket itself does not block. With a blocking one the
    // thread would sit inside the library, past the stall bound in waitSocket().
    return m_socket.setNonBlocking(true);
}

bool KYScp::setLibssh2()
{
    session = libssh2_session_init();
    if (!session) {
        KY_LOG << "@ Fail libssh2_session_init";
        return false;
    }
    libssh2_session_set_blocking(session, 0);
    int rc = retry([this] { return libssh2_session_handshake(session, m_socket.fd()); });
    if (rc != 0) {
        KY_LOG << "@ Fail libssh2_session_handshake:" << rc << lastError();
        return false;
    }
    // From here on there is an SSH transport over which shutDown() can say goodbye; a failure
    // before this point just drops the socket.
    m_sessionUsable = true;
    // Must stay ahead of the login: the password goes out only after the host key matched its pin
    // or was pinned just now.
    if (!checkHostKey())
        return false;
    const QByteArray user = m_server.user.toUtf8();
    const QByteArray password = m_server.password.toUtf8();
    // The byte arrays are locals of this method so that their pointers hold across the retries.
    // With a null password-change callback, a server that demands a new password makes the login
    // fail.
    rc = retry([&] {
        return libssh2_userauth_password_ex(session, user.constData(), unsigned(user.size()), password.constData(),
                                            unsigned(password.size()), nullptr);
    });
    if (rc != 0) {
        KY_LOG << "libssh2_userauth_password: Authentication by password failed.";
        return false;
    }
    return true;
}

bool KYScp::checkHostKey()
{
    const char *sha256 = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256);
    const char *sha1 = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA1);
    if (!sha256) {
        KY_WARN << "@ Error: the server's host key has no SHA-256 hash";
        return false;
    }
    const QByteArray key(sha256, kSha256Bytes);
    const QString offered = HostKeyPins::fingerprint(key);
    // SHA-1 is only logged and may be absent; the pin is checked against the SHA-256 bytes.
    KY_LOG << "Fingerprint: " << (sha1 ? QByteArray(sha1, kSha1Bytes).toHex(':') : QByteArray()) << offered;

    const HostKeyPins pins(m_localFolder + QLatin1Char('/') + QLatin1String(UpdaterFolder::kHostKeysName));
    QString pinned;
    switch (pins.check(m_server.host, m_server.port, key, &pinned)) {
    case HostKeyPins::Check::Match:
        return true;
    case HostKeyPins::Check::Unknown:
        // A key that cannot be stored is refused. Otherwise each run would count as the first one,
        // and a later change of key would never be noticed.
        if (!pins.pin(m_server.host, m_server.port, key)) {
            KY_WARN << "@ Error: cannot pin the host key of" << m_server.host << m_server.port << "in"
                    << pins.filePath();
            return false;
        }
        KY_LOG << "Host key pinned on first use:" << m_server.host << m_server.port << offered;
        return true;
    case HostKeyPins::Check::Changed:
        KY_WARN << "@ Error: host key changed for" << m_server.host << m_server.port << "pinned" << pinned
                << "offered" << offered;
        // Only this case sets m_hostKeyText, which run() shows in place of its general message,
        // because here the operator has to decide something.
        m_hostKeyText = tr("The update server's host key has changed (now %1).\n"
                           "Nothing was sent to it. If the server was given a new key on purpose, "
                           "remove its line from \"%2\" and retry.")
                            .arg(offered, pins.filePath());
        return false;
    case HostKeyPins::Check::Unreadable:
        KY_WARN << "@ Error: cannot read the pinned host keys" << pins.filePath();
        return false;
    }
    // Reached only by a value outside the enumerators; it refuses, like the other cases that prove
    // nothing about the key.
    return false;
}

bool KYScp::doLibssh2Sftpdir()
{
    sftpSession = retryHandle([this] { return libssh2_sftp_init(session); });
    if (!sftpSession) {
        KY_LOG << "Unable to init SFTP session" << lastError();
        return false;
    }
    const QByteArray path = m_remotePath.toUtf8();
    sftpHandle = retryHandle([&] {
        return libssh2_sftp_open_ex(sftpSession, path.constData(), unsigned(path.size()), 0, 0,
                                    LIBSSH2_SFTP_OPENDIR);
    });
    if (!sftpHandle) {
        KY_LOG << "Unable to open dir with SFTP" << lastError();
        return false;
    }

    char name[kNameBufferBytes];
    char longEntry[kNameBufferBytes];
    quint64 total = 0;
    for (;;) {
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        // A positive result is the length of the name in bytes, 0 the end of the folder and a
        // negative value an error. rawName is built from that length, not from a terminator.
        const int rc = retry([&] {
            return libssh2_sftp_readdir_ex(sftpHandle, name, sizeof name, longEntry, sizeof longEntry, &attributes);
        });
        if (rc == 0)
            break;
        if (rc < 0) {
            // A listing cut off would fetch part of a release as if it were all.
            KY_WARN << "@ Error: reading the release folder failed:" << rc << lastError();
            return false;
        }
        const QByteArray rawName(name, rc);
        if (longEntry[0] != '\0')
            KY_LOG << "longentry:" << QByteArray(longEntry, int(qstrnlen(longEntry, sizeof longEntry)));
        else
            KY_LOG << "mem:" << rawName;
        // The size is an optional attribute. An entry without it counts as 0, so the total can be
        // too low; fetchFile() therefore goes by the size SCP announces.
        const quint64 size = (attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) ? quint64(attributes.filesize) : 0;
        KY_LOG << "filename:" << rawName << "size: " << size;
        // These two have to be skipped before the name check, which refuses them and would fail
        // the whole listing.
        if (rawName == "." || rawName == "..")
            continue;
        if (!isSafeEntryName(rawName)) {
            KY_WARN << "@ Error: a name in the release folder is not a plain file name:" << rawName.toHex();
            return false;
        }
        fileList.push_back(scpFileInfo{rawName, QString::fromUtf8(rawName), size});
        // Saturates instead of wrapping: the room left is compared by subtraction, which cannot
        // overflow since total never exceeds LLONG_MAX. This also keeps the cast to qint64 below
        // from turning negative.
        total = (size > quint64(LLONG_MAX) - total) ? quint64(LLONG_MAX) : total + size;
        ++m_fileCount;
    }
    retry([this] { return libssh2_sftp_closedir(sftpHandle); });
    // Cleared so that shutDown() does not close the handle a second time.
    sftpHandle = nullptr;

    m_totalSize = qint64(total);
    m_progressShift = 0;
    // Finds the smallest shift that fits the total into an int. For 5,000,000,000 bytes, one shift
    // gives 2,500,000,000, still above 2,147,483,647; two give 1,250,000,000, so the shift is 2
    // and a progress unit is 4 bytes.
    while ((m_totalSize >> m_progressShift) > INT_MAX)
        ++m_progressShift;
    return true;
}

bool KYScp::doLibssh2Scp()
{
    if (!KYPrivateFile::ensureFolder(m_downloadFolder)) {
        emit sigSetText(tr("Cannot make a dowonload folder. Please retry..."));
        return false;
    }
    KY_LOG << "doLibssh2Sftp download folder:" << m_downloadFolder;
    // Runs on across all files, as the progress is that of the whole release. The first file that
    // fails ends the copy, and files already fetched are left in the folder.
    qint64 done = 0;
    for (const scpFileInfo &file : fileList) {
        if (!fetchFile(file, &done))
            return false;
    }
    return true;
}

bool KYScp::fetchFile(const scpFileInfo &file, qint64 *done)
{
    const QByteArray remote = m_remotePath.toUtf8() + '/' + file.rawName;
    KY_LOG << "doLibssh2Scp file path:" << remote << "size:" << file.fileSize;
    libssh2_struct_stat info{};
    LIBSSH2_CHANNEL *channel = retryHandle([&] { return libssh2_scp_recv2(session, remote.constData(), &info); });
    if (!channel) {
        KY_LOG << "setLibssh2: Unable to open a session:" << lastError();
        if (m_failure != Failure::None)
            emit sigSetText(tr("Disconnected with server. Please retry..."));
        return false;
    }
    // The channel goes before the next file, or with the session on a failure.
    struct ChannelRelease {
        KYScp *scp;
        LIBSSH2_CHANNEL *channel;
        ~ChannelRelease()
        {
            // Freeing a channel exchanges messages with the server. After a failed wait that could
            // cost another full stall period, so the channel is then left to
            // libssh2_session_free().
            if (scp->m_sessionUsable && scp->m_failure == Failure::None)
                scp->retry([this] { return libssh2_channel_free(channel); });
        }
    } release{this, channel};

    const qint64 size = qint64(info.st_size);
    KY_LOG << "libssh2_scp_recv file:" << file.fileName << "fileinfo size:" << size;
    const QString localPath = m_downloadFolder + QLatin1Char('/') + file.fileName;
    QFile local(localPath);
    // A negative size is tested first, so that it does not truncate an existing file. Unbuffered
    // passes each block straight to the system, which lets a full disk show at the write that hit
    // it.
    if (size < 0 || !local.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        KY_WARN << "@ Warning: Cannot write a " << file.fileName << ":" << local.errorString();
        emit sigSetText(tr("Cannot open %1 file. Please retry...").arg(file.fileName));
        return false;
    }

    char block[kBlockBytes];
    qint64 got = 0;
    // A file of size 0 skips the loop and is left as an empty file, which counts as fetched.
    while (got < size) {
        // While data keeps arriving the read never has to wait, so waitSocket() would not get to
        // see the flag; it is tested once per block here.
        if (m_stop) {
            m_failure = Failure::Stopped;
            return false;
        }
        // Never asks for more than the file has left, because SCP sends a status byte after the
        // content that must not land in the file. With full reads, 50000 bytes come as 24576,
        // 24576 and 848.
        const size_t want = size_t(qMin<qint64>(kBlockBytes, size - got));
        const ssize_t n = libssh2_channel_read(channel, block, want);
        if (n > 0) {
            if (local.write(block, n) != n) {
                KY_WARN << "@ Error: cannot write" << localPath << local.errorString();
                emit sigSetText(tr("Cannot write %1 file. Please retry...").arg(file.fileName));
                return false;
            }
            got += n;
            *done += n;
            // done can pass the listed total when the listing gave no size or the file has grown
            // since, so it is capped to keep the progress within its range.
            emit sigSetProgress(progressValue(m_totalSize), progressValue(qMin(*done, m_totalSize)), file.fileName);
            continue;
        }
        if (n == LIBSSH2_ERROR_EAGAIN && waitSocket())
            continue;
        // The server ended the file early, or the connection failed: a short
        // file must never pass for the release.
        KY_WARN << "@ Error: the transfer of" << file.fileName << "ended at" << got << "of" << size << "bytes:" << n
                << lastError();
        // 0 means only this channel ended, so the session can still be closed politely; any other
        // code counts as a broken connection. After EAGAIN the failed wait has already set
        // m_failure, which shutDown() reads.
        if (n != LIBSSH2_ERROR_EAGAIN)
            m_sessionUsable = m_sessionUsable && n == 0;
        emit sigSetText(tr("Disconnected with server. Please retry..."));
        return false;
    }
    // Some file systems report a failed write only on closing, so the error is read after close().
    local.close();
    if (local.error() != QFileDevice::NoError) {
        KY_WARN << "@ Error: cannot write" << localPath << local.errorString();
        emit sigSetText(tr("Cannot write %1 file. Please retry...").arg(file.fileName));
        return false;
    }
    return true;
}

// Runs at the end of each run, however far it got, hence the null tests. The order is fixed: the
// folder handle belongs to the SFTP session and that to the SSH session, so children go before
// parents. The releases pass honourStop false, or a stopped run would give up on them.
void KYScp::shutDown()
{
    // After a failure nothing more is said to the server: the socket goes
    // down first, so every release below returns at once.
    if (m_failure != Failure::None || m_stop)
        m_sessionUsable = false;
    if (!m_sessionUsable)
        m_socket.wake();
    if (sftpHandle) {
        retry([this] { return libssh2_sftp_closedir(sftpHandle); }, false);
        sftpHandle = nullptr;
    }
    if (sftpSession) {
        retry([this] { return libssh2_sftp_shutdown(sftpSession); }, false);
        sftpSession = nullptr;
    }
    if (session) {
        if (m_sessionUsable) {
            retry([this] { return libssh2_session_disconnect_ex(session, SSH_DISCONNECT_BY_APPLICATION,
                                                                kDisconnectText, ""); },
                  false);
        }
        // The goodbye, if there was one, is out by now; taking the socket down keeps the free from
        // waiting for an answer.
        m_socket.wake();
        retry([this] { return libssh2_session_free(session); }, false);
        session = nullptr;
    }
    m_sessionUsable = false;
    // Closed last: the session uses the descriptor number until it is freed, and a number closed
    // earlier could already belong to another file of the process.
    m_socket.close(false);
    KY_LOG << "shutDown: all done";
}

bool KYScp::waitSocket(bool honourStop)
{
    if (honourStop && m_stop) {
        m_failure = Failure::Stopped;
        return false;
    }
    const int fd = m_socket.fd();
    if (fd < 0 || !session) {
        m_failure = Failure::Socket;
        return false;
    }
    // The direction is not tied to the kind of call: a read may have to send first, for example
    // during a key exchange. Waiting for the wrong one would stall until the deadline.
    const int directions = libssh2_session_block_directions(session);
    short events = 0;
    if (directions & LIBSSH2_SESSION_BLOCK_INBOUND)
        events |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
        events |= POLLOUT;
    if (events == 0)
        events = POLLIN;
    pollfd entry{fd, events, 0};
    // The bound is for one wait, not for the transfer, so a slow server that keeps sending is not
    // cut off. A signal does not restart it either: interrupted after 20000 of 60000 ms, poll()
    // goes on with 40000.
    const QDeadlineTimer deadline(m_stallMs);
    int rc = 0;
    do {
        rc = ::poll(&entry, 1, int(qMax<qint64>(0, deadline.remainingTime())));
    } while (rc < 0 && errno == EINTR && !deadline.hasExpired());
    // Tested before rc, since stop() wakes the poll and its return would otherwise look like
    // traffic or a socket error.
    if (honourStop && m_stop) {
        m_failure = Failure::Stopped;
        return false;
    }
    if (rc == 0) {
        KY_WARN << "@ Error: no answer from the server for" << m_stallMs << "ms";
        m_failure = Failure::Stalled;
        return false;
    }
    if (rc < 0) {
        m_failure = Failure::Socket;
        return false;
    }
    // A hang-up or socket error also ends up here, as poll() counts it as an event; the repeated
    // libssh2 call then reports it.
    return true;
}

QString KYScp::lastError() const
{
    if (!session)
        return QString();
    char *message = nullptr;
    int length = 0;
    // With the last argument 0 the text stays the library's own: it must not be freed and is
    // copied into the QString at once.
    libssh2_session_last_error(session, &message, &length, 0);
    return QString::fromUtf8(message, length);
}

int KYScp::progressValue(qint64 bytes) const
{
    // Rounds down. Total and done go through the same shift, so equal byte counts give equal
    // progress numbers.
    return int(bytes >> m_progressShift);
}
