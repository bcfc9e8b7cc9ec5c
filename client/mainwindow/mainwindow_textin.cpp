// Text-in lines a unit passes on: one window per site, made on the site's
// first line, shown or hidden together with "Live Text".
#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/playback/kytextlist.h"

#include "common/events/kyunitevent.h"
#include "platform/log/tracelog.h"
#include "common/options/kysoftwareoptions.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"

namespace {

// Collects a unit's text lines in one window per site. A line from unitTextIn is dropped if its
// site is unknown; otherwise the site's window is found or made, shown or hidden by textPopupOn,
// and given the line. The windows are kept in textLists and found there by uuid.
QString textListTitle(const siteInfo &site)
{
    return MainWindow::tr("%1 Text-In List").arg(siteText(site.name));
}

} // namespace

KYTextList *MainWindow::findTextList(const QString &uuid) const
{
    for (KYTextList *list : textLists)
        if (list->uuid() == uuid)
            return list;
    return nullptr;
}

// The windows are made without a parent, so they are deleted here, after leaving textLists so that
// no dangling pointer stays in it.
void MainWindow::deleteTextList(const QString &uuid)
{
    if (KYTextList *list = findTextList(uuid)) {
        textLists.removeOne(list);
        delete list;
    }
}

// unitTextIn sets the title only when it makes the window, so a new site name needs this call.
void MainWindow::retitleTextList(const QString &uuid)
{
    const siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    KYTextList *list = findTextList(uuid);
    if (site && list)
        list->setWindowTitle(textListTitle(*site));
}

// Plain show() would leave a minimized window minimized.
void MainWindow::showTextList(KYTextList *list)
{
    if (list->isMinimized())
        list->showNormal();
    else
        list->show();
}

void MainWindow::unitTextIn(const QString &uuid, int channel, uint time, unsigned char dst, int len,
                            const QByteArray &t)
{
    if (t.isNull())
        return;
    const siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    if (!site)
        return;
    const QString timeText = KYUnitEvent::dateText(time, dst, g_dateTimeFormat);
    KYTextList *list = findTextList(uuid);
    if (!list) {
        list = new KYTextList(uuid, nullptr);
        list->setWindowTitle(textListTitle(*site));
        textLists.append(list);
        KY_LOG << "text-in window for" << siteText(site->name);
    }
    if (textPopupOn)
        showTextList(list);
    else
        list->hide();
    // A hidden window gets the line too, so it is there when the window is shown later.
    list->addTextIn(timeText, channel, len, t);
}

void MainWindow::doTextPopup(bool on)
{
    // Stored first, since windows made later by unitTextIn go by this flag.
    textPopupOn = on;
    for (KYTextList *list : std::as_const(textLists)) {
        if (on)
            showTextList(list);
        else
            list->hide();
    }
    const bool checked = ui->actionTextPopup->isChecked();
    if (softwareOptions && softwareOptions->viewTextPopup != checked)
        softwareOptions->setViewTextPopup(checked);
}
