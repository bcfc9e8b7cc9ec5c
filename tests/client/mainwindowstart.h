#pragma once

#include "client/clientglobals.h"
#include "client/mainwindow.h"
#include "common/sites/kyaccountmanager.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// The main window started in the test's process as the program's main starts
// it after a stored login: the account manager, the window, the program-wide
// pointers (published after both constructors), the login check, the window
// settings, the sub window, the first show and the start after login.
// `beforeShow` may change the window first (shorter timers, say). A failure
// is a failed check of the calling test; the caller stops on
// QTest::currentTestFailed().
inline void startMainWindowAsProgram(std::unique_ptr<KYAccountManager> &accounts, std::unique_ptr<MainWindow> &window,
                                     int waitMs, const std::function<void(MainWindow &)> &beforeShow = {})
{
    accounts = std::make_unique<KYAccountManager>();
    window = std::make_unique<MainWindow>();
    g_accountManager = accounts.get();
    g_mainWindow = window.get();
    QCOMPARE(accounts->accountCheck(accounts->lastUserName, accounts->getLastPassword()), int(KY_LOGIN_ACCEPTED));
    if (beforeShow)
        beforeShow(*window);
    window->readSettings(false);
    window->initLiveSubWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(window->initMainDone, waitMs);
}

// A fresh HOME of the test's own for as long as the object lives, so no
// window settings or options of an earlier run are read; the old HOME is put
// back afterwards.
class TemporaryHome
{
public:
    TemporaryHome() : m_saved(qgetenv("HOME"))
    {
        if (!m_dir.isValid())
            return;
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~TemporaryHome()
    {
        if (!m_saved.isNull())
            qputenv("HOME", m_saved);
    }
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};
