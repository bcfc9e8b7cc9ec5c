#include "tests/support/mailserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

MailServer::MailServer()
    : HelperProcess(QStringLiteral("mail server"), QStringLiteral(TESSIV_SOURCE_DIR "/tools/smtp-peer/smtp_server.py"),
                    {}, QLatin1String(HelperProcess::kSystemPython))
{
}

bool MailServer::start(const QString &user, const QString &password, const QString &cert, const QString &key)
{
    QStringList arguments{QStringLiteral("--store"), m_store.path(), QStringLiteral("--user"), user,
                          QStringLiteral("--password"), password};
    if (!cert.isEmpty())
        arguments << QStringLiteral("--tls-cert") << cert << QStringLiteral("--tls-key") << key;
    return HelperProcess::start(arguments);
}

QList<StoredMail> MailServer::messages() const
{
    QList<StoredMail> out;
    for (int n = 1;; ++n) {
        QFile file(QDir(m_store.path()).filePath(QStringLiteral("%1.json").arg(n)));
        if (!file.open(QIODevice::ReadOnly))
            break;
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        StoredMail mail;
        mail.mailFrom = record.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue &to : record.value(QStringLiteral("rcpt_tos")).toArray())
            mail.rcptTos << to.toString();
        mail.login = record.value(QStringLiteral("login")).toString();
        mail.content = QByteArray::fromBase64(record.value(QStringLiteral("content_base64")).toString().toLatin1());
        out << mail;
    }
    return out;
}
