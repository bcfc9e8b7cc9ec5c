#pragma once

// The client started inside the test process as main() starts it, on a home
// of the test's own holding the emulated units' site list: the end-to-end
// tests under Xvfb drive it with real mouse clicks.
#include "accountfixture.h"

#include "client/clientglobals.h"
#include "client/mainwindow.h"
#include "common/sites/kyaccountmanager.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

class ProgramInProcess
{
public:
    ~ProgramInProcess() { stop(); }

    // Points HOME at `home` (a fresh one each run: no window settings or
    // options of an earlier run), then writes the remembered automatic login
    // of "admin", options without the live sub window (it would cover the
    // main window's tiles) and the site list.
    bool prepareHome(const QString &home, const QByteArray &siteList)
    {
        m_savedHome = qgetenv("HOME");
        m_homeSet = true;
        qputenv("HOME", home.toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        if (!writeAccountFile(home, QStringLiteral("admin"), QLatin1String(KY_DEFAULT_ADMIN_PASSWORD),
                              QStringLiteral("1")) ||
            !writeOptionsWithoutSubWindow(home, QStringLiteral("admin")))
            return false;
        const QString folder = home + QStringLiteral("/tessiv/admin");
        QFile sites(folder + QStringLiteral("/remotesite.xml"));
        return QDir().mkpath(folder) && sites.open(QIODevice::WriteOnly) && sites.write(siteList) == siteList.size();
    }

    // As the program starts: the account manager, the main window, the
    // stored login, the window settings, the sub window, the first show.
    // True once the window is exposed and bound to the account.
    bool start(int ms = 20000)
    {
        accounts = std::make_unique<KYAccountManager>();
        window = std::make_unique<MainWindow>();
        g_accountManager = accounts.get();
        g_mainWindow = window.get();
        if (accounts->accountCheck(accounts->lastUserName, accounts->getLastPassword()) != KY_LOGIN_ACCEPTED)
            return false;
        window->readSettings(false);
        window->initLiveSubWindow();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!window->initMainDone && timer.elapsed() < ms)
            QTest::qWait(20);
        return window->initMainDone;
    }

    void stop()
    {
        window.reset();
        g_mainWindow = nullptr;
        g_accountManager = nullptr;
        accounts.reset();
        if (m_homeSet && !m_savedHome.isNull())
            qputenv("HOME", m_savedHome);
        m_homeSet = false;
    }

    std::unique_ptr<KYAccountManager> accounts;
    std::unique_ptr<MainWindow> window;

private:
    QByteArray m_savedHome;
    bool m_homeSet = false;
};
