#pragma once

#include <QByteArray>
#include <QString>

// The update server's host key, pinned per host and port on first use: one
// line "<host> <port> SHA256:<base64>" per server in a private (0600) file.
// A key that differs from the pinned one is refused before any password is
// sent; the operator resets a legitimately changed key by removing its line.
class HostKeyPins
{
public:
    enum class Check {
        Unknown, // no pin for this server yet
        Match,
        Changed,
        Unreadable // the file exists but cannot be read: nothing is trusted or overwritten
    };

    explicit HostKeyPins(QString filePath);

    // sha256: the 32 bytes of the key's SHA-256 hash. *pinned gets the stored
    // fingerprint text when there is one.
    Check check(const QString &host, quint16 port, const QByteArray &sha256, QString *pinned = nullptr) const;

    // Adds (or replaces) the server's line, keeping every other line as it was.
    bool pin(const QString &host, quint16 port, const QByteArray &sha256) const;

    const QString &filePath() const { return m_filePath; }

    // "SHA256:" and the unpadded Base64 of the hash, as OpenSSH prints it.
    static QString fingerprint(const QByteArray &sha256);

private:
    bool readLines(QList<QByteArray> *lines, bool *missing) const;

    QString m_filePath;
};
