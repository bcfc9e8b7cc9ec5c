#pragma once

#include "tests/support/helperprocess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One message the mail server accepted: envelope, the AUTH login and the
// data as received (transparency dots removed, line ends untouched).
struct StoredMail
{
    QString mailFrom;
    QStringList rcptTos;
    QString login;
    QByteArray content;
};

// tools/smtp-peer/smtp_server.py (Debian's aiosmtpd) on 127.0.0.1 for one
// test: SMTPS when given a certificate, plain SMTP otherwise; AUTH PLAIN or
// LOGIN with the one account given is required.
class MailServer : public HelperProcess
{
public:
    MailServer();

    // Empty certificate and key: plain SMTP. False (with errorString()) when
    // it did not come up.
    bool start(const QString &user, const QString &password, const QString &cert = QString(),
               const QString &key = QString());
    // The messages stored so far, in the order they came.
    QList<StoredMail> messages() const;

private:
    QTemporaryDir m_store;
};
