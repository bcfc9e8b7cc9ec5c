// Window settings: group "Main Window" of the per-user, per-account store.
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/shell/screenfit.h"
#include "client/shell/settingsapplicationname.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyaccountmanager.h"

#include <QDockWidget>
#include <QScreen>
#include <QSettings>

#include <algorithm>

namespace {

const char kGroup[] = "Main Window";

QString accountName()
{
    return g_accountManager ? g_accountManager->currentUserName : QString();
}

} // namespace

void MainWindow::writeSettings()
{
    QSettings settings(QLatin1String(KY_SETTINGS_ORGANIZATION), settingsApplicationName(accountName()));
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("state"), saveState(0));
    settings.setValue(QStringLiteral("menuBar"), true);
    settings.setValue(QStringLiteral("statusBar"), true);
    const VideoWindow *live = g_videoWindows[VIDEO_WINDOW_MAIN];
    settings.setValue(QStringLiteral("Division"), live ? live->division : KY_DEFAULT_DIVISION);
    settings.setValue(QStringLiteral("subVisible"), ui->actionLiveSubWindow->isChecked());
    settings.endGroup();
}

void MainWindow::readSettings(bool keepDivision)
{
    QSettings settings(QLatin1String(KY_SETTINGS_ORGANIZATION), settingsApplicationName(accountName()));
    settings.beginGroup(QLatin1String(kGroup));
    const bool geometryRestored = restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    const bool stateRestored = restoreState(settings.value(QStringLiteral("state")).toByteArray(), 0);
    if (geometryRestored)
        fitRestoredPlace();
    else if (!isVisible())
        fitFirstShow();
    if (stateRestored) {
        for (QDockWidget *dock : findChildren<QDockWidget *>()) {
            if (dock->isFloating())
                ScreenFit::fitRestoredWindow(dock);
        }
    }
    menuBar()->setVisible(settings.value(QStringLiteral("menuBar"), true).toBool());
    statusBar()->setVisible(settings.value(QStringLiteral("statusBar"), true).toBool());
    if (!keepDivision) {
        // Only a division the video window can show is taken; anything else
        // (a hand-edited or damaged store) falls back to the default.
        bool ok = false;
        int division = settings.value(QStringLiteral("Division"), KY_DEFAULT_DIVISION).toInt(&ok);
        if (!ok || !isValidDivision(division)) {
            KY_WARN << "stored division not valid:" << settings.value(QStringLiteral("Division")).toString();
            division = KY_DEFAULT_DIVISION;
        }
        // The window's next layout arranges its tiles by it.
        if (VideoWindow *live = g_videoWindows[VIDEO_WINDOW_MAIN])
            live->division = division;
    }
    // The action's state only (setChecked does not trigger it): the live sub
    // window is opened by its own code.
    ui->actionLiveSubWindow->setChecked(settings.value(QStringLiteral("subVisible"), false).toBool());
    settings.endGroup();
    settingsRestored = geometryRestored && stateRestored;
}

void MainWindow::fitRestoredPlace()
{
    if (isMaximized() || isFullScreen())
        return;
    // Tool bars that shared one row of a wider window would hide actions
    // behind their extension buttons here: they take the rows this screen's
    // width needs.
    if (const QScreen *shown = screen()) {
        const int frameWidth = frameGeometry().width() - geometry().width();
        const int width = std::min(this->width(), shown->availableGeometry().width() - frameWidth);
        if (!topToolBarsFit(width))
            wrapTopToolBars(width);
    }
    ScreenFit::fitRestoredWindow(this);
}

void MainWindow::restoreLayout()
{
    readSettings(true);
}
