#pragma once

#include "client/clientglobals.h"
#include "common/options/kyoptionsfile.h"
#include "common/options/kyoptionsform.h"
#include "common/sites/kyaccountmanager.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QString>

#include <functional>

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

// Writes <home>/tessiv/<user>/options.xml: the default options with the live
// sub window off, so a screen test sees the main window uncovered, and what
// `change` changes as the options dialog would.
inline bool writeOptionsWithoutSubWindow(const QString &home, const QString &user,
                                         const std::function<void(KYOptionsForm &)> &change = {})
{
    const QString folder = home + QStringLiteral("/tessiv/") + user;
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + QLatin1String(KYOptionsFile::kFileName);
    if (KYOptionsFile::writeDefaults(path) != KYOptionsFile::Status::Ok)
        return false;
    KYOptionsForm form;
    int aspectRatio = 1;
    if (KYOptionsFile::read(path, form, aspectRatio) != KYOptionsFile::Status::Ok)
        return false;
    form.subWindow = false;
    if (change)
        change(form);
    return KYOptionsFile::write(path, form, aspectRatio) == KYOptionsFile::Status::Ok;
}

// The home's account file (the default one, its remembered login the
// administrator without automatic login) and its manager with the
// administrator logged in, published as g_accountManager as a login leaves
// it. The caller owns the manager; null when the file could not be written.
inline KYAccountManager *loggedInAdministrator(const QString &home)
{
    if (!writeAccountFile(home, QStringLiteral("admin"), QString(), QStringLiteral("0")))
        return nullptr;
    auto *accounts = new KYAccountManager(home, home);
    accounts->currentUser = 0;
    accounts->currentUserName = QStringLiteral("admin");
    g_accountManager = accounts;
    return accounts;
}
