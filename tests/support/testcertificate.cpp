/*
 * Makes a short-lived certificate by running the openssl tool, then reads the written file back to
 * take its digest.
 */
#include "tests/support/testcertificate.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSslCertificate>

namespace {
constexpr int kOpensslWaitMs = 30000;
}

bool makeCertificate(const QString &folder, const QString &name, TestCertificate *out)
{
    // Both paths are filled in before the tool runs, so they are set even when the result is
    // false; sha256 is set only on success.
    out->cert = folder + QLatin1Char('/') + name + QStringLiteral(".pem");
    out->key = folder + QLatin1Char('/') + name + QStringLiteral(".key");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                   "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", out->key, "-out", out->cert});
    if (!openssl.waitForFinished(kOpensslWaitMs) || openssl.exitCode() != 0)
        return false;
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(out->cert);
    if (certs.size() != 1)
        return false;
    out->sha256 = certs.first().digest(QCryptographicHash::Sha256);
    return true;
}
