#pragma once

#include "common/sites/kyaccountmanager.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QString>

// Writes <home>/tessiv/orvaacc.xml: the default account file with its
// remembered login replaced by the given values.
inline bool writeAccountFile(const QString &home, const QString &lastName, const QString &lastPassword,
                             const QString &autoLogin, const QString &rememberPassword = QStringLiteral("1"))
{
    const QString folder = home + QStringLiteral("/tessiv");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/orvaacc.xml");
    QFile::remove(path);
    if (!KYAccountManager::createDefaultFile(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!document.setContent(&file))
        return false;
    file.close();
    QDomElement last = document.documentElement().firstChildElement(QStringLiteral("lastuser"));
    last.setAttribute(QStringLiteral("name"), lastName);
    last.setAttribute(QStringLiteral("pass"), KYAccountManager::encodeBase64(lastPassword));
    last.setAttribute(QStringLiteral("autologin"), autoLogin);
    last.setAttribute(QStringLiteral("rpass"), rememberPassword);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(document.toByteArray()) > 0;
}
