#pragma once

#include "accountfixture.h"
#include "emulatedsites.h"

#include "client/clientglobals.h"
#include "client/mainwindow/mainwindow.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "tests/support/emulatorprocess.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>

// Waits of a start: the units' logins, the start after login.
constexpr int kProgramConnectWaitMs = 60000;
constexpr int kProgramInitWaitMs = 20000;

// The program as `main` starts it on the current HOME, whose account file
// logs in automatically: the account manager and the main window built,
// logged in, shown, started, the units named (uuid, cameras) logged in with
// their camera items, and the connect-all phase over. Empty when all that
// happened, else what did not.
inline QString showProgramWindow(std::unique_ptr<KYAccountManager> &accounts, std::unique_ptr<MainWindow> &window,
                                 const std::function<void(MainWindow &)> &beforeShow,
                                 const QList<QPair<QByteArray, int>> &loggingIn)
{
    // As the program starts: the account manager, the main window, the
    // stored login, the window settings, the sub window, the first show.
    accounts = std::make_unique<KYAccountManager>();
    window = std::make_unique<MainWindow>();
    g_accountManager = accounts.get();
    g_mainWindow = window.get();
    if (accounts->lastAutoLogin != QLatin1String("1") ||
        accounts->accountCheck(accounts->lastUserName, accounts->getLastPassword()) != KY_LOGIN_ACCEPTED)
        return QStringLiteral("the stored login was not accepted");
    if (beforeShow)
        beforeShow(*window);
    window->readSettings(false);
    window->initLiveSubWindow();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return QStringLiteral("the main window was not shown");
    if (!QTest::qWaitFor([&] { return window->initMainDone; }, kProgramInitWaitMs))
        return QStringLiteral("the start after login did not finish");

    // The units log in; their camera items appear under them.
    for (const auto &[uuid, cameras] : loggingIn) {
        const auto loggedIn = [&, uuid = uuid, cameras = cameras] {
            const siteInfo *unit = window->siteManager->findSite(QString::fromLatin1(uuid));
            if (!unit || !unit->treeItem || unit->treeItem->childCount() != cameras)
                return false;
            for (int ch = 0; ch < cameras; ++ch)
                if (!unit->channelItems[ch])
                    return false;
            return true;
        };
        if (!QTest::qWaitFor(loggedIn, kProgramConnectWaitMs))
            return QStringLiteral("unit %1 did not log in").arg(QLatin1String(uuid));
    }
    // The test acts on a settled start: the connect-all phase over, however
    // late the units' device information came.
    if (!QTest::qWaitFor([&] { return !window->siteManager->isWaiting(); }, kProgramConnectWaitMs))
        return QStringLiteral("the connect-all phase did not end");
    return QString();
}

// The program as `main` starts it, on a fresh home: the emulator's two units
// (4 and 16 cameras) in the site list of the account "admin", which logs in
// automatically, the live sub window off (it would cover the main window's
// tiles), the account manager and the main window built, logged in, shown,
// started, and both units logged in with their camera items.
struct EmulatedProgram
{
    static constexpr int kConnectWaitMs = kProgramConnectWaitMs;
    static constexpr int kInitWaitMs = kProgramInitWaitMs;

    QTemporaryDir home;
    EmulatorProcess emulator;
    std::unique_ptr<KYAccountManager> accounts;
    std::unique_ptr<MainWindow> window;

    // Set before start(): further emulator arguments, option changes as the
    // options dialog would make them, and what changes the window before it
    // is shown (shorter timers).
    QStringList emulatorArguments;
    std::function<void(KYOptionsForm &)> options;
    std::function<void(MainWindow &)> beforeShow;
    // The site list start(fps) writes from the ready line's units.
    std::function<QByteArray(const QJsonArray &)> makeSiteList = emulatedSiteList;

    QString accountFolder() const { return home.path() + QStringLiteral("/tessiv/admin"); }

    // `files` go into the account's folder beside the site list (name,
    // content). Empty when the program runs, else what went wrong.
    QString start(const QString &fps, const QList<QPair<QString, QByteArray>> &files = {})
    {
        return start(QStringList{QStringLiteral("--units"), QStringLiteral("2"), QStringLiteral("--unit-cameras"),
                                 QStringLiteral("4,16"), QStringLiteral("--fps"), fps} +
                         emulatorArguments,
                     makeSiteList, {{emulatedUuid(0), 4}, {emulatedUuid(1), 16}}, files);
    }

    // The same start on an emulator command line of the caller's: `siteList`
    // makes the site list from the ready line's units, and the start waits
    // for the units named (uuid, cameras) to log in.
    QString start(const QStringList &emulatorCommandLine, const std::function<QByteArray(const QJsonArray &)> &siteList,
                  const QList<QPair<QByteArray, int>> &loggingIn, const QList<QPair<QString, QByteArray>> &files = {})
    {
        const QString error = enterHome();
        if (!error.isEmpty())
            return error;
        if (!emulator.start(emulatorCommandLine))
            return emulator.errorString();
        const QJsonArray units = emulator.ready().value(QStringLiteral("units")).toArray();
        if (!writeAccountFile(home.path(), QStringLiteral("admin"), QLatin1String(KY_DEFAULT_ADMIN_PASSWORD),
                              QStringLiteral("1")) ||
            !writeOptionsWithoutSubWindow(home.path(), QStringLiteral("admin"), options))
            return QStringLiteral("account or options file not written");
        QDir().mkpath(accountFolder());
        for (const auto &[name, content] : QList<QPair<QString, QByteArray>>{{"remotesite.xml", siteList(units)}} + files) {
            QFile file(accountFolder() + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                return QStringLiteral("%1 not written").arg(name);
        }
        return startWindow(loggingIn);
    }

    // HOME on the fresh temporary home, as every start above begins. Empty
    // when it is, else what is missing.
    QString enterHome()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return QStringLiteral("needs an X server (the test's XVFB option)");
        if (!home.isValid())
            return QStringLiteral("no temporary home");
        // A fresh home each run: no window settings or options of an earlier run.
        m_savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        return QString();
    }

    // The program on the home as it stands (after enterHome(), with its site
    // list written), started as `main` starts it with the stored automatic
    // login; waits for the units named (uuid, cameras) to log in.
    // Empty when the program runs, else what went wrong.
    QString startWindow(const QList<QPair<QByteArray, int>> &loggingIn)
    {
        const QString shown = showProgramWindow(accounts, window, beforeShow, loggingIn);
        return shown.isEmpty() ? shown : shown + QStringLiteral(": ") + emulator.log();
    }

    void stop()
    {
        window.reset();
        g_mainWindow = nullptr;
        g_accountManager = nullptr;
        accounts.reset();
        emulator.stop();
        if (!m_savedHome.isNull())
            qputenv("HOME", m_savedHome);
    }

    siteInfo *site(const QString &uuid) const { return window ? window->siteManager->findSite(uuid) : nullptr; }

private:
    QByteArray m_savedHome;
};
