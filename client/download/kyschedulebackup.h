#pragma once

#include "common/backup/backupinfo.h"
#include "common/backup/kybackupfilewriter.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimbackup.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QModelIndex>
#include <QMutex>
#include <QPointer>
#include <QString>

#include <memory>

class KYScheduleBackupTable;
class KYScheduleResults;
class KYSingleControl;
class KYSiteManager;
class QStandardItemModel;
class QStatusBar;
class QTimer;
class QTreeWidgetItem;
class Ui_KYScheduleBackup;

// Time constants of a scheduled download; tests inject shorter ones.
struct KYScheduleBackupTiming
{
    int watchdogMs = 60000;   // no sign of the unit for this long: the copy is asked again
    int reRequestMs = 20000;  // pause between giving a stalled copy up and asking again
};

// The site registry the editor and the runners look sites up in (the main
// window's unless one is set, as tests do).
KYSiteManager *scheduleSiteRegistry();
void setScheduleSiteRegistry(KYSiteManager *registry);
// The per-user data folder holding the schedule and results files.
QString scheduleDataFolder();

// Scheduled downloads, in two modes: the modal editor of the schedule list
// (first constructor), and the hidden runner of one due entry (second
// constructor), which downloads without a dialog, asks again after a stall,
// stores its result and deletes itself.
//
// Runner threads: the copy status and data blocks are handled on the
// connection thread (direct connections) where the files are written; the
// state both threads use (the request's channels and target, the writer,
// whether replies are still wanted) is under one lock, `m_lock`. Everything
// else, the watchdog included, lives on the GUI thread.
class KYScheduleBackup : public QDialog
{
    Q_OBJECT

public:
    // The editor.
    KYScheduleBackup(const QString &dateTimeFormat, const QString &dateFormat, const QString &timeFormat,
                     QWidget *parent = nullptr);
    // The runner of one entry; starts by itself once the event loop runs.
    KYScheduleBackup(const QString &dateTimeFormat, const QString &dateFormat, const QString &timeFormat,
                     const backupInfo &entry, QStatusBar *statusBar,
                     const KYScheduleBackupTiming &timing = KYScheduleBackupTiming());
    ~KYScheduleBackup() override;

    // Editor.
    void fillSiteTree();
    void saveTable();
    QString getSchResult(const QString &scheduleUuid) const;
    Ui_KYScheduleBackup *ui = nullptr;
    KYScheduleBackupTable *schTable = nullptr;
    QStandardItemModel *model = nullptr;

    // Runner.
    QString siteUuid() const { return siteText(site.uuid); }
    QString scheduleUuid() const { return info.scheduleUuid; }
    bool isRunner() const { return !ui; }
    KYSingleControl *connectionThread() const { return control; }

    // Result texts a run may end with (context "KYScheduleBackup").
    static QString resultOk();
    static QString resultUnknownSite();

signals:
    void sigShowStatus(QString text, int seconds);
    void sigReqSchBackup(bool isStart);
    void sigDeleteLaterSchDownload(QString result);
    void sigFinishedSchDownload(QString scheduleUuid);
    void sigProgressTimerRun(bool run);

public slots:
    // Editor.
    void slotClickedSite(QTreeWidgetItem *item);
    void loadTable();
    void slotAddSchDl();
    void slotModSchDl();
    void slotDelSchDl();
    void slotClickedSchTable(const QModelIndex &index);
    // Runner: ends the run with this result (the first end wins).
    void slotDeleteLaterSchDownload(QString result);
    void slotNetReadError();

private slots:
    void slotShowStatus(QString text, int seconds);
    void startScheduleBackup();
    void reqSchBackup(bool isStart);
    void reqSchBackup();
    void reReq();
    void slotResBackupStatus(const zarimResponseCopy &status);
    void slotResBackupToFile(const QByteArray &data, uint size, uint offset, uint seq);
    void slotProgressTimerRun(bool run);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool setNetwork(bool on);
    // The copy request of this entry (start or stop) into the connection's mailbox.
    void sendCopyRequest(bool isStart, uint32_t channelMask, const QString &name);
    // Editor: the entry through the download dialog in its schedule mode.
    bool editEntry(const siteInfo *site, backupInfo *entry);
    void updateEditButtons();
    // Runner, connection thread, with m_lock held.
    void closeFileLocked();
    void initFileLocked();
    // The end of one channel's copy (or of the whole copy): the next MP4
    // channel, or the end of the run. The first failure of an MP4 entry is
    // its result.
    void channelEndedLocked(const QString &text, bool failed);
    void endRunLocked(const QString &result);
    void fileFailureLocked(const QString &text);
    void touchLocked() { m_activity.restart(); }

    QString dateFormat;
    QString timeFormat;
    std::unique_ptr<KYScheduleResults> results;
    backupInfo info;
    QPointer<QStatusBar> statusBar;
    siteInfo site{};
    KYSingleControl *control = nullptr;
    QString targetFile;
    QTimer *progressTimer = nullptr;
    KYScheduleBackupTiming m_timing;

    // Shared with the connection thread.
    mutable QMutex m_lock;
    KYBackupFileWriter m_writer;   // outFile, splitCount
    bool m_live = false;           // replies of the current request are wanted
    bool m_copyLive = false;       // the unit is copying for us: a stop is due on giving up
    bool m_stopAnswerDue = false;  // a stop went out before the next channel's start
    QString m_firstFailure;        // of an MP4 entry's channels
    bool m_endRequested = false;
    QString m_endText;
    bool m_ended = false;
    QElapsedTimer m_activity;      // last status or block of the request
};
