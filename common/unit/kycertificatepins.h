#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The TLS certificates accepted for the sites: one SHA-256 fingerprint per
// site uuid, kept in a file of its own in the per-user data folder (the site
// list keeps its format). A line per site: "<uuid> <64 hex digits>".
// Written whole through a temporary file, mode 0600. Used on the owner's
// (GUI) thread only.
class KYCertificatePins
{
public:
    static constexpr int kDigestBytes = 32;

    // "unitcerts.txt" in the given folder.
    static QString filePath(const QString &dataFolder);

    explicit KYCertificatePins(const QString &path);

    // Reads the file; a missing file is an empty store. Malformed lines are
    // skipped with a warning. False only when the file exists and cannot be read.
    bool load();

    // The pinned fingerprint of a site; empty when none.
    QByteArray fingerprint(const QString &uuid) const;
    // Pins (or re-pins, after the operator accepted a new certificate) and
    // saves at once; false when the file could not be written (the store in
    // memory keeps its previous content then).
    bool setFingerprint(const QString &uuid, const QByteArray &sha256);
    // Forgets a site (deleted, or the operator accepts its new certificate).
    bool remove(const QString &uuid);

    QString path() const { return m_path; }

private:
    bool save(const QHash<QString, QByteArray> &pins) const;

    QString m_path;
    QHash<QString, QByteArray> m_pins;
};
