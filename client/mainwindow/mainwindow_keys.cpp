// Keyboard commands of the main window and its event filter on the pages,
// the playback dock, the trees, the status table and the calendar combos.
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/videowindow.h"
#include "platform/log/tracelog.h"
#include "common/sites/kyitemroles.h"
#include "common/sites/kysitemanager.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>


namespace {

// Counts from the press of Alt. The release is not looked at, so Alt may be let go before the
// second key.
constexpr int kAltWindowMs = 1000;

} // namespace

// Runs from the timer that the Alt key starts, and closes the time in which a digit, Insert or
// Enter counts as combined with Alt.
void MainWindow::setDisableAlt()
{
    altKeyDown = false;
}

// Shared by Escape and Alt with Enter. The window leaves full screen before restoreLayout() runs,
// so the layout is put back into the maximized window.
void MainWindow::leaveFullScreen()
{
    ui->actionFullScreen->setEnabled(true);
    showMaximized();
    restoreLayout();
}

// Camera commands are looked up first and do not end the handler, so their keys still reach the
// base class. Leaving full screen is the one case that returns early and keeps the key from
// QMainWindow.
void MainWindow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Shift and a digit on a US keyboard: scans, tours and patterns 1 to 3.
    const struct { int key; void (MainWindow::*command)(int); int number; } ptzKeys[] = {
        {Qt::Key_Exclam, &MainWindow::ptzScan, 1},     {Qt::Key_At, &MainWindow::ptzScan, 2},
        {Qt::Key_NumberSign, &MainWindow::ptzScan, 3}, {Qt::Key_Dollar, &MainWindow::ptzTour, 1},
        {Qt::Key_Percent, &MainWindow::ptzTour, 2},    {Qt::Key_AsciiCircum, &MainWindow::ptzTour, 3},
        {Qt::Key_Ampersand, &MainWindow::ptzPattern, 1}, {Qt::Key_Asterisk, &MainWindow::ptzPattern, 2},
        {Qt::Key_ParenLeft, &MainWindow::ptzPattern, 3},
    };
    for (const auto &ptzKey : ptzKeys) {
        if (key == ptzKey.key)
            (this->*ptzKey.command)(ptzKey.number);
    }
    // Qt numbers the digit keys consecutively, so the difference to Key_0 is the preset: Alt and
    // then 3 calls ptzPreset(3). Zero is outside the range and recalls nothing.
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Alt and then a digit within a second recalls that preset.
        if (altKeyDown)
            ptzPreset(key - Qt::Key_0);
        // One Alt serves one digit; the next preset needs Alt again.
        altKeyDown = false;
    } else if (key == Qt::Key_Alt) {
        altKeyDown = true;
        QTimer::singleShot(kAltWindowMs, delayedCalls(), [this] { setDisableAlt(); });
    } else if (key == Qt::Key_Insert) {
        if (altKeyDown) {
            altKeyDown = false;
            // Toggles between 0 and 1; a value other than 0 goes back to 0.
            g_infoOverlay.store(g_infoOverlay.load() ? 0 : 1);
            KY_LOG << "info overlay" << g_infoOverlay.load();
        }
    } else if (key == Qt::Key_Escape) {
        if (isFullScreen()) {
            leaveFullScreen();
            return;
        }
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Leaves full screen but never enters it: in a normal window the key goes on to the base
        // class.
        if (isFullScreen() && altKeyDown) {
            leaveFullScreen();
            altKeyDown = false;
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

// Returning true keeps the event from the watched object, false lets it through. The blocks are
// told apart by the watched object, and the event is cast only after its type has been checked.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A page's video window follows the page's size.
    const auto fitToPage = [event](VideoWindow *window) {
        if (!window)
            return;
        // The cast holds because both callers have checked for a resize. The new size comes from
        // the event, and the bounds are updated after it is applied.
        window->resize(static_cast<QResizeEvent *>(event)->size());
        if (!g_tileOptions.gdi)
            window->updateBounds(UPDATE_BOUNDS_MOVE);
    };
    if (watched == ui->videoWidget) {
        if (type != QEvent::Resize)
            return QMainWindow::eventFilter(watched, event);
        // Both windows lie on the same page, so both take its size.
        fitToPage(g_videoWindows[VIDEO_WINDOW_MAIN]);
        fitToPage(alarmWindows[0]);
        return true;
    }
    if (watched == ui->playbackWidget) {
        if (type == QEvent::Resize) {
            fitToPage(g_videoWindows[VIDEO_WINDOW_PLAYBACK]);
            return true;
        }
        if (type == QEvent::Show) {
            ui->actionMicrophone->setEnabled(false);
            actionNvrMicrophone->setEnabled(false);
            // Kept until the page is hidden, when the dock goes back to this state: a dock opened
            // while the page was up is closed again, unless it was visible before.
            playbackDockWasVisible = ui->dockPlayback->isVisible();
        } else if (type == QEvent::Hide) {
            // Usable again, but not the other action of a talk still going.
            enableTalkActions(false);
            if (dockAllowed(ui->dockPlayback))
                ui->dockPlayback->setVisible(playbackDockWasVisible);
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (watched == ui->dockPlaybackContents && type == QEvent::Resize) {
        resizePlaybackPanel(static_cast<QResizeEvent *>(event)->size());
        return true;
    }
    if (watched == ui->treeRSite->viewport()) {
        // The press is noted and passed on, so the tree still selects the item. The context menu
        // below relies on that, as it works on the current item.
        if (type == QEvent::MouseButtonPress) {
            const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
            if (button == Qt::LeftButton)
                siteTreeLeftPress = true;
            else if (button == Qt::RightButton)
                siteTreeLeftPress = false;
            return false;
        }
        if (type == QEvent::ContextMenu) {
            const QPoint at = static_cast<QContextMenuEvent *>(event)->globalPos();
            QTreeWidgetItem *item = ui->treeRSite->currentItem();
            const auto disableSearch = [this] {
                actionSiteTextSearch->setEnabled(false);
                actionSitePreviewSearch->setEnabled(false);
                actionSiteSmartSearch->setEnabled(false);
            };
            if (!item) {
                disableSearch();
                return true;
            }
            // The depth tells what was clicked: no parent is a folder, a parent without a
            // grandparent is a unit, anything deeper is a channel.
            if (!item->parent()) {
                // A single folder with no units cannot be renamed; with a second folder or one
                // unit in it, it can.
                const bool onlyEmptyFolder = ui->treeRSite->topLevelItemCount() == 1 && item->childCount() == 0;
                actionFolderRename->setEnabled(!onlyEmptyFolder);
                menuFolder->exec(at);
                siteTreeLeftPress = false;
                return true;
            }
            disableSearch();
            if (!item->parent()->parent()) {
                selectPlaybackSite();
                canDisconnecting(item);
                canDownloading(item);
                const siteInfo *site =
                    siteManager->findSite(item->data(0, KY_ITEM_ROLE_UUID).toString());
                // One menu serves all units, so the action is put in or taken out each time.
                // Adding it twice leaves a single entry.
                if (site && site->type == KY_UNIT_TYPE_NVR)
                    menuSiteContext->addAction(actionNvrMicrophone);
                else
                    menuSiteContext->removeAction(actionNvrMicrophone);
                menuSiteContext->exec(at);
                // exec() returns once the menu is closed, so these actions are enabled again
                // whatever was chosen.
                for (QAction *action : {ui->actionSiteConfig, actionGoToLive, actionGoToPlayback, ui->actionDownload,
                                        actionUpgrade})
                    action->setEnabled(true);
                siteTreeLeftPress = false;
                return true;
            }
            const siteInfo *unit = siteManager->findSite(item->parent()->data(0, KY_ITEM_ROLE_UUID).toString());
            if (!unit) {
                KY_LOG << "Not found site info.";
                return true;
            }
            // The row under the unit serves as the channel index, counted from 0, so the tree must
            // list channels in that order. The range is checked before noVideo is indexed.
            const int channel = item->parent()->indexOfChild(item);
            if (unit->type == KY_UNIT_TYPE_NVR && channel >= 0 && channel < KY_MAX_CHANNELS &&
                unit->noVideo[channel] == 0) {
                menuChannel->exec(at);
                siteTreeLeftPress = false;
            }
            return true;
        }
        return false;
    }
    if (watched == ui->treeFSite->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
            if (button == Qt::LeftButton)
                favoriteTreeLeftPress = true;
            else if (button == Qt::RightButton)
                favoriteTreeLeftPress = false;
            return false;
        }
        if (type == QEvent::ContextMenu) {
            // A group is disconnected only while a video window shows it.
            const bool shown = findFavoriteWindow(ui->treeFSite->currentItem());
            actionFavoriteDisconnect->setEnabled(shown);
            if (shown)
                menuFavorite->exec(static_cast<QContextMenuEvent *>(event)->globalPos());
            // Cleared whether or not the menu was shown.
            favoriteTreeLeftPress = false;
            return true;
        }
        return false;
    }
    if (watched == ui->tableSiteStatusWidget && type == QEvent::ContextMenu) {
        // Unlike exec(), popup() returns at once, while the menu is still open.
        menuStatusColumns->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return false;
    }
    // Marks that a change of the year comes from the user's click. The press is let through, so
    // the list still opens.
    if (watched == ui->comboYear && type == QEvent::MouseButtonPress) {
        yearComboByUser = true;
        return false;
    }
    if (watched == ui->comboMonth && type == QEvent::MouseButtonPress) {
        monthComboByUser = true;
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}
