// A unit's reports reach the main window here: the event word bit by bit
// (record state, tree icons, status row, tiles, alarms, log rows), the relay
// states and the recording state.
#include "client/clientglobals.h"
#include "client/events/kyeventlogview.h"
#include "client/events/kystatusviewcontrol.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/playback/kytextlist.h"
#include "client/videowindow.h"

#include "common/events/kyeventword.h"
#include "common/events/kyunitevent.h"
#include "common/maps/kymapstates.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "common/unit/zarimevents.h"
#include "platform/log/tracelog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QPushButton>

#include <algorithm>

namespace {

const char kBellFile[] = "/bell.wav";

} // namespace

void MainWindow::createEventViews()
{
    eventView = new KYEventLogView(KYEventLogView::Kind::Events, ui->tableEventView, KYEventLogView::kEventViewLimit);
    systemView = new KYEventLogView(KYEventLogView::Kind::System, ui->tableSystemView, optionCopy.sysViewCount);
    for (KYEventLogView *view : {eventView, systemView})
        view->dateTimeFormat = g_dateTimeFormat;

    statusViewControl = new KYStatusViewControl(siteManager, ui->tableSiteStatusWidget, this);
    statusViewControl->setColumnActions(
        {actionStatusName, actionStatusMac, actionStatusEvent, actionStatusRelay, actionStatusRec, actionStatusHdd,
         actionStatusTime});
    statusViewControl->setDateTimeFormat(g_dateTimeFormat);

    bellPath = QCoreApplication::applicationDirPath() + QLatin1String(kBellFile);
}

void MainWindow::deleteEventViews()
{
    // Top-level windows without a parent: they go with the main window.
    qDeleteAll(textLists);
    textLists.clear();
    delete eventView;
    eventView = nullptr;
    delete systemView;
    systemView = nullptr;
}

void MainWindow::connectEventSignals()
{
    constexpr Qt::ConnectionType queued = Qt::QueuedConnection;
    // The registry's reports, handled on this thread after the registry returned.
    connect(siteManager, &KYSiteManager::unitEvent, this, &MainWindow::unitEventReceived, queued);
    connect(siteManager, &KYSiteManager::unitRelayEvent, this, &MainWindow::unitRelayEventReceived, queued);
    connect(siteManager, &KYSiteManager::unitRecordEvent, this, &MainWindow::unitRecordEventReceived, queued);
    connect(siteManager, &KYSiteManager::unitTextIn, this, &MainWindow::unitTextIn, queued);

    // The status table: rows by the registry, updates by the handlers.
    KYStatusViewControl *control = statusViewControl;
    connect(siteManager, &KYSiteManager::clearSiteStatusTable, control, &KYStatusViewControl::clearSiteStatusTable,
            queued);
    connect(siteManager, &KYSiteManager::addSiteStatusTable, this, &MainWindow::addSiteStatusTable, queued);
    connect(siteManager, &KYSiteManager::editSiteStatusTable, this, &MainWindow::editSiteStatusTable, queued);
    connect(this, &MainWindow::sigAddSiteStatusTable, control, &KYStatusViewControl::addSiteStatusTable, queued);
    connect(this, &MainWindow::sigEditSiteStatusTable, control, &KYStatusViewControl::editSiteStatusTable, queued);
    connect(this, &MainWindow::sigUpdateSiteStatusTable, control, &KYStatusViewControl::updateSiteStatusTable,
            queued);
    connect(this, &MainWindow::sigUpdateSiteRecordStatusTable, control,
            &KYStatusViewControl::updateSiteRecordStatusTable, queued);
    connect(this, &MainWindow::sigClearSiteStatusTable, control, &KYStatusViewControl::clearSiteStatusTable, queued);
    const struct { QAction *action; void (MainWindow::*slot)(); } columns[] = {
        {actionStatusName, &MainWindow::statusName}, {actionStatusMac, &MainWindow::statusMac},
        {actionStatusEvent, &MainWindow::statusEvent}, {actionStatusRelay, &MainWindow::statusRelay},
        {actionStatusRec, &MainWindow::statusRec}, {actionStatusHdd, &MainWindow::statusHdd},
        {actionStatusTime, &MainWindow::statusTime},
    };
    for (const auto &column : columns)
        connect(column.action, &QAction::triggered, this, column.slot);

    // The log views' filters, export and print buttons.
    // Entry 0 is "All": no filter, whatever its translated text.
    connect(ui->comboUnit, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        applySiteFilter(eventView, &eventSiteFilter, index > 0 ? ui->comboUnit->itemText(index) : QString());
    });
    connect(ui->comboSUnit, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        applySiteFilter(systemView, &systemSiteFilter, index > 0 ? ui->comboSUnit->itemText(index) : QString());
    });
    connect(ui->comboEvent, qOverload<int>(&QComboBox::currentIndexChanged), this, &MainWindow::eventFilterChanged);
    connect(ui->comboSystem, qOverload<int>(&QComboBox::currentIndexChanged), this, &MainWindow::systemFilterChanged);
    connect(ui->btnSaveEvent, &QPushButton::clicked, this, &MainWindow::eventSave, queued);
    connect(ui->btnSaveSystem, &QPushButton::clicked, this, &MainWindow::systemSave, queued);
    connect(ui->btnPrintEvent, &QPushButton::clicked, this, &MainWindow::eventPrint, queued);
    connect(ui->btnPrintSystem, &QPushButton::clicked, this, &MainWindow::systemPrint, queued);

    // Alarm pop-ups and text-in windows.
    connect(ui->actionTbAlarmAck, &QAction::triggered, this, &MainWindow::alarmAck);
    connect(ui->actionTextPopup, &QAction::triggered, this, &MainWindow::doTextPopup);
    for (VideoWindow *window : alarmWindows)
        connectAlarmWindow(window);
}

void MainWindow::unitEventReceived(const QString &uuid, int channel, uint time, unsigned char dst, uint event,
                                   const QByteArray &login)
{
    siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    if (!site || KYUnitEvent::isDroppedTime(time))
        return;
    const QString date = KYUnitEvent::dateText(time, dst, g_dateTimeFormat);
    const KYEventAlarmOptions options{optionCopy.alarmMotion, optionCopy.alarmSensor, optionCopy.alarmText};
    const qint64 nowUtc = QDateTime::currentSecsSinceEpoch();
    // Ascending, each bit done before the next.
    for (int i = 0; i < KYEventWord::kBits; ++i) {
        const uint bit = 1u << i;
        if (!(event & bit))
            continue;
        const KYEventBitResult result =
            KYUnitEvent::applyBit(*site, bit, channel, time, dst, login, options, nowUtc);
        if (result.tileEvent)
            applyTileEvent(site, channel, bit);
        // The camera's items on the maps; the link icons see them at their next poll.
        KYMapStates::applyCameraEvent(mapCanvases, uuid, channel, bit);
        if (result.cameraChanged)
            cameraStateChanged(site, channel);
        if (result.alarmKind)
            raiseAlarm(site, channel, result.alarmKind, result.alarmStart);
        if (!result.eventText.isEmpty())
            appendEventRow(site, time, bit, channel, dst, date, result.eventText);
        if (!result.systemText.isEmpty())
            appendSystemRow(site, time, bit, channel, dst, login, date, result.systemText);
    }
}

void MainWindow::cameraStateChanged(siteInfo *site, int channel)
{
    setSiteIcon(site, channel);
    updateSiteStatusTable(site);
}

void MainWindow::applyTileEvent(const siteInfo *site, int channel, uint event)
{
    const QByteArray uuid = siteTextBytes(site->uuid);
    for (VideoWindow *window : {g_videoWindows[VIDEO_WINDOW_MAIN], g_videoWindows[VIDEO_WINDOW_SUB]}) {
        if (!window)
            continue;
        for (ZarimCanvas *tile : window->ring()) {
            if (tile->hasSite() && tile->channel() == channel && siteTextBytes(tile->site()->uuid) == uuid)
                tile->applyUnitEvent(event);
        }
    }
}

void MainWindow::unitRelayEventReceived(const QString &uuid, const QByteArray &relayStates)
{
    if (relayStates.isNull())
        return;
    siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    if (!site)
        return;
    // Bytes past the relays the record holds are not read.
    const int relays = std::min(siteClampRelayCount(site->relay), int(relayStates.size()));
    for (int i = 0; i < relays; ++i)
        site->relayOn[i] = uint8_t(relayStates.at(i));
    updateSiteStatusTable(site);
}

void MainWindow::unitRecordEventReceived(const QString &uuid, unsigned char recording, unsigned char diskCount,
                                         unsigned char activeDisk, const QList<quint16> &diskStates, uint recStart,
                                         uint recEnd, uint recFlags)
{
    siteInfo *site = siteManager ? siteManager->findSite(uuid) : nullptr;
    if (!site)
        return;
    site->recording = recording;
    // Disk states past the record's 64 are not kept.
    site->hddCount = uint8_t(siteClampDiskCount(diskCount));
    site->hddActive = activeDisk;
    const int disks = std::min(int(site->hddCount), int(diskStates.size()));
    for (int i = 0; i < disks; ++i)
        site->hddStatus[i] = diskStates.at(i);
    site->recStart = recStart;
    site->recEnd = recEnd;
    // Its recordings can be played from now on: before this a playback is
    // refused ("DVR is not ready to play recording.").
    if ((recFlags & ZARIM_RECORD_PLAYBACK_READY) && !(site->recFlags & ZARIM_RECORD_PLAYBACK_READY))
        KY_LOG << "recording ready to play:" << siteText(site->name);
    site->recFlags = recFlags;
    updateSiteRecordStatusTable(site);
}
