#pragma once

#include "platform/unitsocket.h"
#include "updater/updateserver.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <vector>

struct _LIBSSH2_SESSION;
struct _LIBSSH2_SFTP;
struct _LIBSSH2_SFTP_HANDLE;

// One entry of the release folder.
struct scpFileInfo {
    QByteArray rawName; // as the server listed it: the remote path uses these bytes
    QString fileName;   // the same name as text: the local file and the operator's texts
    quint64 fileSize = 0;
};

// The updater's download thread: logs in to the update server over SSH,
// lists the release folder over SFTP and copies each of its files over SCP
// into the local download folder. It shows nothing; it reports through its
// four signals and ends every run with exactly one sigDone.
class KYScp : public QThread
{
    Q_OBJECT

public:
    // A wait on the server that sees no traffic for this long fails the step.
    static constexpr int kStallMs = 60000;
    // Transfer blocks.
    static constexpr int kBlockBytes = 24576;

    // version: the display version. localFolder: the updater's per-user
    // folder (downloads go to its "tessivDownloads", the host key pins to its
    // "hostkeys").
    KYScp(const QString &version, const UpdateServer &server, const QString &localFolder,
          QObject *parent = nullptr);
    // Stops a run that still goes on and waits for it.
    ~KYScp() override;

    // Before start(): a shorter stall bound (tests).
    void setStallTimeout(int ms) { m_stallMs = ms; }

    // From any thread: the run ends at its next step or wait, closing
    // everything, and still reports sigDone(false).
    void stop();

    // The release's total size in bytes; final once sigInitProgress came.
    qint64 totalSize() const { return m_totalSize; }
    // The progress signals carry int: past 2 GiB their numbers count units
    // of this many bytes (1 below that). Final once sigInitProgress came.
    qint64 progressUnit() const { return qint64(1) << m_progressShift; }
    int fileCount() const { return m_fileCount; }
    const QString &remotePath() const { return m_remotePath; }
    const QString &downloadFolder() const { return m_downloadFolder; }

    // A listed name is taken only when it names a file inside the release
    // folder: not empty, no "/", no control character, valid UTF-8, and
    // neither "." nor "..".
    static bool isSafeEntryName(const QByteArray &name);

signals:
    void sigSetText(QString text);
    void sigSetProgress(int total, int done, QString fileName);
    void sigInitProgress();
    void sigDone(bool ok);

protected:
    void run() override;

private:
    enum class Failure { None, Stalled, Stopped, Socket };

    bool setConnect();
    bool setLibssh2();
    bool checkHostKey();
    bool doLibssh2Sftpdir();
    bool doLibssh2Scp();
    bool fetchFile(const scpFileInfo &file, qint64 *done);
    void shutDown();

    // Waits on the socket in the directions the session is blocked on, at
    // most the stall bound. False (with m_failure set) when it stalled, was
    // stopped or the socket failed.
    // honourStop false: the releases after a failure, which must run even
    // when the run was stopped.
    bool waitSocket(bool honourStop = true);
    // Repeats a libssh2 call while it reports EAGAIN, waiting on the socket
    // between tries; the call's last result (EAGAIN when the wait failed).
    template <typename Call>
    int retry(Call call, bool honourStop = true);
    // The same for calls that return a handle, null with EAGAIN as the
    // session's last error while they would block.
    template <typename Call>
    auto retryHandle(Call call) -> decltype(call());

    QString lastError() const;
    int progressValue(qint64 bytes) const;

    const QString m_version;
    const UpdateServer m_server;
    const QString m_localFolder;
    const QString m_downloadFolder;
    const QString m_remotePath;
    int m_stallMs = kStallMs;

    UnitSocket m_socket;
    _LIBSSH2_SESSION *session = nullptr;
    _LIBSSH2_SFTP *sftpSession = nullptr;
    _LIBSSH2_SFTP_HANDLE *sftpHandle = nullptr;
    bool m_sessionUsable = false; // a clean disconnect is still possible
    QString m_hostKeyText;        // the refusal of a changed host key

    std::vector<scpFileInfo> fileList;
    qint64 m_totalSize = 0;
    int m_fileCount = 0;
    int m_progressShift = 0;

    std::atomic<bool> m_stop{false};
    Failure m_failure = Failure::None;
};
