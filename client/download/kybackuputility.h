#pragma once

#include "common/backup/backupinfo.h"
#include "common/backup/kybackupfilewriter.h"
#include "common/sites/siteinfo.h"
#include "common/unit/zarimbackup.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>

class KYSingleControl;
class QLabel;
class Ui_KYBackupUtility;

// The download dialog of one site, and, built on a schedule record, the
// editor of one schedule entry.
//
// Threads: every widget is used on the GUI thread only. The copy status and
// the data blocks are handled on the connection thread (direct connections),
// where the local files are opened, written and closed; what they change on
// screen goes through the dialog's own signals, queued to the GUI thread.
// The state both threads use (the copy-running flag, the target choice, the
// file writer and the MP4 sequence) lives under one lock, `copyMutex`.
class KYBackupUtility : public QDialog
{
    Q_OBJECT

public:
    struct DiskIds
    {
        uint32_t diskId0 = 0;
        uint32_t diskId1 = 0;
    };
    struct DiskSize
    {
        uint32_t sizeMB = 0;
        uint32_t second = 0;
    };

    KYBackupUtility(const siteInfo *site, const QString &dateFormat, const QString &timeFormat, bool scheduleMode,
                    backupInfo *record, QWidget *parent = nullptr);
    ~KYBackupUtility() override;

    Ui_KYBackupUtility *ui;

    // Starts and connects the connection thread, or disconnects, stops and
    // deletes it.
    void setNetwork(bool on);
    // The site's event connection dropped: ends a running estimate or copy
    // as a lost connection.
    void disconnectUnit();

    bool isValidTime(const QDateTime &from, const QDateTime &to, QString *error);
    bool isValidChannel(uint *channelMask, QString *error);

    // Schedule mode: the controls into the record; throws the message text
    // (QString) when the input is invalid.
    void saveBackupInfo();
    void loadBackupInfo();
    void getChannelList(QStringList *list);
    void setCheckedChannels(const QStringList &channels);
    static bool containsChannel(const QStringList &list, int n);

    void setRecordRange(uint recStart, uint recEnd, bool preset);
    void setChannelDisabled(int cameraCount);
    // Channel mask of the checked boxes (bit N-1 for box N); their number.
    int getCheckedChannels(uint *mask);
    void resetProgressBar(bool show);

    // The one-channel-at-a-time MP4 copy: the next channel's mask, or 0 when
    // the copy is not an MP4 sequence (on); ends the sequence (off).
    uint setMp4Copy(bool on);
    void nextMp4Copy();
    void initBackupToFile();
    void closeBackupToFile();

    // For the main window and tests.
    bool scheduleMode() const { return m_scheduleMode; }
    KYSingleControl *connectionThread() const { return worker; }
    QString siteUuid() const { return siteText(site.uuid); }
    QString filePath;
    QString lastDir;

    // Shown from the connection thread's handlers, on the GUI thread.
    static const char kFileOpenErrorTitle[];
    static const char kFileWriteErrorTitle[];

signals:
    void sigClose(QString uuid);
    void sigSetUiDisabled(bool isSet);
    void sigSetProgressBar(bool show, int value);
    void sigSetTextStatus(QString text);
    void sigSetCopy();

public slots:
    // Escape: the closing steps run as for every other way of closing.
    void reject() override;
    void slotNetReadError();
    void slotSetAllChannel(bool checked);
    void slotCheckedChannel(bool checked);
    void slotClickedRadioToUnit();
    void slotClickedRadioToLocal();
    void slotClickedEject();
    void slotClickedEstimate();
    void slotClickedStart();
    void slotChangedStorage(int index);
    void slotChangedDevice(int index);
    void slotChangedFileFormat(int index);
    void slotSaveAs();
    void slotFinishedFileName();
    void slotResBackupQuery(const zarimDiskList &disk);
    void slotResBackupEstimate(uint sizeMB);
    void slotResBackupStart(const zarimResponseCopy &status);
    void slotResBackupToFile(const QByteArray &data, uint size, uint offset, uint seq);
    void slotSetUiDisabled(bool isSet, bool isStart);
    void slotSetUiDisabled(bool isSet);
    void slotSetProgressBar(bool show, int value);
    void slotSetTextStatus(QString text);
    void slotCheckedEveryday(bool on);
    void slotCheckDST();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Both texts cleared, From and To built, they and the channels checked;
    // a failure's text goes into `errorLabel`.
    bool checkedRequest(QDateTime *from, QDateTime *to, uint *channelMask, QLabel *errorLabel);
    QDateTime fromMoment() const;
    QDateTime toMoment() const;
    uint8_t dstFlags() const;
    bool isRunning() const;
    // The ids of the chosen device; false (logged) past the ones kept.
    bool currentDevice(DiskIds *ids) const;
    // The channel boxes that stand for cameras of the unit: the camera count,
    // or all 32 when the unit reported none.
    int channelLimit() const;
    // One of the repeated hour's clock times at the end of daylight saving.
    bool inRepeatedHour(const QDate &date, const QTime &time) const;
    QString everydayPattern(int fileFormat) const;
    void fileFormatItems(bool withMp4);
    // Connection-thread handlers, with copyMutex held.
    void endOfCopyLocked();
    void closeFileLocked();
    void initFileLocked();
    void nextMp4CopyLocked();
    uint setMp4CopyLocked(bool on);
    void fileFailureLocked(const QString &title, const QString &text);
    // A message box shown on the GUI thread.
    void warnLater(const QString &title, const QString &text);

    siteInfo site;
    bool m_scheduleMode = false;
    bool applied = false;
    backupInfo *record = nullptr;
    KYSingleControl *worker = nullptr;
    QString dateFormat;
    QString timeFormat;
    DiskIds diskIds[BACKUP_MAX_DEVICES];
    DiskSize diskSizes[BACKUP_MAX_DEVICES];
    bool queried = false;
    bool m_closed = false;       // the closing steps ran
    bool m_netErrorShown = false;

    // Shared with the connection thread.
    mutable QMutex copyMutex;
    bool m_copying = false;      // a copy of this dialog runs
    bool m_toLocal = true;       // its target, taken when it started
    bool m_progressShown = false;
    bool m_fileFailed = false;   // a file error stopped it: later blocks are dropped quietly
    KYBackupFileWriter m_writer; // filePath, fileIndex and outFile
    QList<int> mp4Channels;
    int mp4Next = -1;
};
