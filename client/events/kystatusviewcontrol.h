#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdint>

class KYSiteManager;
class QAction;
class QTableWidget;
struct siteInfo;

// The status view's table: one row per site with its name, MAC address, the
// state of every camera, its relays, recording, disks and the unit's clock.
// Requests name the site by uuid and reach the private slots through two
// queued hops, so one caller's requests are served in order after it
// returned; the record is looked up when a request is served.
class KYStatusViewControl : public QObject
{
    Q_OBJECT

public:
    // The columns in the order they are shown (each only while its action is checked).
    enum Column { ColumnName, ColumnMac, ColumnEvent, ColumnRelay, ColumnRecord, ColumnHdd, ColumnTime, ColumnCount };
    // The form's table has eight sections; those past the shown columns are empty.
    static constexpr int kSections = 8;
    // Picture cells: a table item of this type whose background is the picture.
    static constexpr int kPictureItemType = 1000;
    static constexpr int kIconWidth = 23;
    static constexpr int kIconHeight = 21;
    static constexpr int kLineHeight = 22;

    KYStatusViewControl(KYSiteManager *sites, QTableWidget *table, QObject *parent);

    // The seven checkable column actions, in column order.
    void setColumnActions(const QList<QAction *> &actions);
    void setDateTimeFormat(const QString &format) { m_dateTimeFormat = format; }
    QString dateTimeFormat() const { return m_dateTimeFormat; }

    // The table column of a column, -1 while it is not shown.
    int columnIndex(Column column) const { return m_columns[column]; }
    // The table row of a site, -1 when it has none.
    int rowOf(const QString &uuid) const { return m_rows.indexOf(uuid); }

    // Picture geometry: lines of eight cameras (at least one); the pictures.
    static int pictureLines(int cameras);
    static QString diskIconName(uint16_t state, bool active);
    QPixmap eventPicture(const siteInfo &site) const;
    QPixmap relayPicture(const siteInfo &site) const;
    QPixmap recordPicture(const siteInfo &site) const;
    QPixmap hddPicture(const siteInfo &site) const;
    // The unit's clock as the table shows it at `nowUtc`: the reported
    // offset applied to the PC's UTC time, else the PC's local time.
    static QString clockText(const siteInfo &site, const QString &format, qint64 nowUtc);

public slots:
    void addSiteStatusTable(const QString &uuid);
    void editSiteStatusTable(const QString &uuid, bool info, bool edit);
    void updateSiteStatusTable(const QString &uuid);
    void updateSiteRecordStatusTable(const QString &uuid);
    void clearSiteStatusTable();

signals:
    void sigAddSiteStatusTable(const QString &uuid);
    void sigEditSiteStatusTable(const QString &uuid, bool info, bool edit);
    void sigUpdateSiteStatusTable(const QString &uuid);
    void sigUpdateSiteRecordStatusTable(const QString &uuid);
    void sigClearSiteStatusTable();

private slots:
    void slotAddSiteStatusTable(const QString &uuid);
    void slotEditSiteStatusTable(const QString &uuid, bool info, bool edit);
    void slotUpdateSiteStatusTable(const QString &uuid);
    void slotUpdateSiteRecordStatusTable(const QString &uuid);
    void slotClearSiteStatusTable();

private:
    bool shown(Column column) const;
    // The row and record of a request; logs "no item was found" when the
    // table has no row for the site (or the site is gone).
    bool findRow(const QString &uuid, int *row, const siteInfo **site) const;
    void setTextCell(int row, Column column, const QString &text);
    void setPictureCell(int row, Column column, const QPixmap &picture, int hintWidth);
    void updateClock(int row, const siteInfo &site);
    void fitNameColumn(const siteInfo &site);
    QPixmap blankPicture(int width, const siteInfo &site) const;
    const QPixmap &icon(const QString &name) const;

    KYSiteManager *m_sites;
    QTableWidget *m_table;
    QList<QAction *> m_actions;
    QString m_dateTimeFormat;
    QStringList m_rows;
    int m_columns[ColumnCount];
    QFont m_numberFont;
    QHash<QString, QPixmap> m_icons;
};
