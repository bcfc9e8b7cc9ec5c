#pragma once

#include <QByteArray>
#include <QString>

// A self-signed certificate and its key for a TLS unit of the emulator, with
// the certificate's SHA-256 as the pins keep it.
struct TestCertificate
{
    QString cert;
    QString key;
    QByteArray sha256;
};

// Makes <folder>/<name>.pem and <name>.key (subject CN=<name>, alternative
// name IP 127.0.0.1, so a client that verifies the peer accepts it for the
// loopback address once it trusts the certificate) with the openssl tool;
// false when it failed.
bool makeCertificate(const QString &folder, const QString &name, TestCertificate *out);
