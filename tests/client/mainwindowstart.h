#pragma once

// The main window in process after login, for the tests of its behaviour
// and of its start: the accounts, the start with the live sub window open,
// the account's folder and site list, and answers to its boxes.
#include "accountfixture.h"
#include "emulatedsites.h"
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/forms/kysoftwareoptionsform.h"
#include "client/options/kysoftwareoptionsdialog.h"
#include "client/options/kyupdate.h"
#include "client/shell/kyabout.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"
#include "common/options/kyoptionsfile.h"
#include "common/options/kysoftwareoptions.h"
#include "common/shell/cpuloadwatch.h"
#include "common/shell/kyscreensaver.h"
#include "common/sites/kyaccountmanager.h"
#include "common/sites/kysitelistfile.h"
#include "common/sites/kysitemanager.h"
#include "tests/support/emulatorprocess.h"
#include "tests/support/modalexpectation.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>


inline const QString kProduct = QStringLiteral("Dravik Lumoran Tessiv Pro");

// The main window started as main() does with nothing stored (the sub window
// closed), then its live sub window opened, unless the options opened it
// already; null when it is not shown.
inline VideoWindow *startWithSubWindow(MainWindow &window)
{
    window.initLiveSubWindow();
    window.show();
    if (!QTest::qWaitFor([&] { return window.initMainDone; }))
        return nullptr;
    VideoWindow *sub = g_videoWindows[VIDEO_WINDOW_SUB];
    if (!sub->subWindowShown)
        window.ui->actionLiveSubWindow->trigger();
    return sub->isVisible() ? sub : nullptr;
}

inline QString fixture(const char *name)
{
    return QStringLiteral(TESSIV_SOURCE_DIR "/tests/fixtures/sites/") + QLatin1String(name);
}

// The sites fixture with every address on loopback and a closed port, so
// the connections the start makes go nowhere else.
inline bool writeLoopbackSites(const QString &path)
{
    QFile in(fixture("remotesite.xml"));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = in.readAll();
    text.replace("ip=\"192.168.1.20\"", "ip=\"127.0.0.1\"").replace("ip=\"yard.example\"", "ip=\"127.0.0.1\"");
    text.replace("port=\"8016\"", "port=\"1\"").replace("port=\"70016\"", "port=\"1\"");
    QFile::remove(path);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
}

inline QString accountFolder(const QString &account = QStringLiteral("admin"))
{
    return QDir::homePath() + QStringLiteral("/tessiv/") + account;
}

// Answers the next modal message box with `button` and keeps its text.
struct BoxAnswer
{
    ModalExpectation expectation;
    QString text;
    bool seen = false;
    void arm(QMessageBox::StandardButton button)
    {
        QTimer::singleShot(0, [this, button] { answer(button, 0); });
    }
    void answer(QMessageBox::StandardButton button, int tries)
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (tries < 200)
                QTimer::singleShot(20, [this, button, tries] { answer(button, tries + 1); });
            return;
        }
        seen = true;
        text = box->text();
        box->button(button)->click();
    }
};

// One processor line of /proc/stat: user nice system idle iowait irq softirq steal.
inline void writeStat(const QString &path, const QList<QList<qint64>> &cpus)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray text = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    for (int i = 0; i < cpus.size(); ++i) {
        text += "cpu" + QByteArray::number(i);
        for (qint64 v : cpus[i])
            text += ' ' + QByteArray::number(v);
        text += " 0 0\n";
    }
    text += "intr 1 2 3\n";
    file.write(text);
}

// The account file with "admin" (index 0) and "guard" (index 1, password
// "pw"), published as the program's account manager.
inline KYAccountManager *openTestAccounts()
{
    QApplication::setQuitOnLastWindowClosed(false);
    if (!writeAccountFile(QDir::homePath(), QStringLiteral("admin"), QString(), QStringLiteral("0")))
        return nullptr;
    auto *accounts = new KYAccountManager(QDir::homePath(), QDir::homePath());
    g_accountManager = accounts;
    if (!accounts->setUserName(1, QStringLiteral("guard")) || !accounts->setPassword(1, QStringLiteral("pw"))) {
        g_accountManager = nullptr;
        delete accounts;
        return nullptr;
    }
    return accounts;
}

inline void closeTestAccounts(KYAccountManager *accounts)
{
    g_accountManager = nullptr;
    delete accounts;
}

inline void logInAs(KYAccountManager *accounts, int index, const QString &name)
{
    accounts->currentUser = index;
    accounts->currentUserName = name;
}
