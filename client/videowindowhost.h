#pragma once

#include <QList>
#include <QString>

class ZarimCanvas;
struct favoriteInfo;
struct siteInfo;

// What a video window asks of the main window: camera assignment and
// release, closing the alarm pop-up, the trees and docks, the one-site paging flag
// and the registries. The main window's adapter (mainwindow_videowindows.cpp)
// answers for the program; tests answer with their own.
class VideoWindowHost
{
public:
    virtual ~VideoWindowHost() = default;
    virtual void assignCanvas(ZarimCanvas *canvas, siteInfo *site, int channel) = 0;
    virtual void releaseCanvas(ZarimCanvas *canvas, siteInfo *site) = 0;
    virtual int currentTabIndex() const = 0;
    virtual QString getSeqStartUuid(bool favorite) = 0;
    virtual void favoriteEditEnable(bool on) = 0;
    virtual void raiseSiteDock(bool favorite) = 0;
    virtual void showFavorite(favoriteInfo *group, bool selectItem) = 0;
    virtual bool sitePaging() const = 0;
    virtual void setSitePaging(bool on) = 0;
    virtual bool singleSiteMode() const = 0;
    virtual const QList<siteInfo *> *siteList() const = 0;
    virtual siteInfo *findSite(const QString &uuid) const = 0;
    virtual const QList<favoriteInfo *> *favoriteGroups() const = 0;
    // An alarm window was closed by its operator: the normal window of its
    // role comes back (init: the alarm window emptied).
    virtual void closeAlarmPopup(int role, bool init) = 0;
};

// The host every video window talks to; set by the main window (or a test)
// before the windows are used. Null: the windows act on their own tiles only.
extern VideoWindowHost *g_videoWindowHost;
