/*
 * Draws the live state of each site into one table row, as texts and as pictures composed from
 * small icons. Public calls only emit signals; queued connections bring them to the private slots,
 * which look up row and record afresh and replace the cells. Two pieces of state tie this
 * together: m_rows holds the uuids in table row order, and m_columns maps a logical column to its
 * table section, or to -1 while hidden. slotClearSiteStatusTable() resets both, so sites have to
 * be added again after it.
 */
#include "client/events/kystatusviewcontrol.h"

#include "platform/log/tracelog.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>

namespace {

const char kIconFolder[] = ":/img/status view/";
// These names are also the keys of m_icons. A name used for drawing but absent here yields an
// empty pixmap, so nothing is drawn for it.
const char *const kIconNames[] = {
    "relayon.png", "relayoff.png", "videonormal.png", "videoloss.png", "alarmdetect.png", "motiondetect.png",
    "recordon.png", "recordoff.png", "diskactive.png", "diskexist.png", "diskfail.png", "diskidle1.png",
    "diskidle2.png", "diskidle3.png", "diskfull.png", "disknone.png", "diskempty.png",
};

struct ColumnSpec
{
    const char *header;
    int width;
    bool fixed;
};
// Indexed by the Column enum, so the order has to match it. The headers are only marked for
// translation here; tr() translates them when the table is cleared.
const ColumnSpec kColumnSpecs[KYStatusViewControl::ColumnCount] = {
    {QT_TRANSLATE_NOOP("KYStatusViewControl", "Site Name"), 150, true},
    {QT_TRANSLATE_NOOP("KYStatusViewControl", "MAC Address"), 150, false},
    {QT_TRANSLATE_NOOP("KYStatusViewControl", "Event"), 192, true},
    {QT_TRANSLATE_NOOP("KYStatusViewControl", "Relay"), 96, true},
    {QT_TRANSLATE_NOOP("KYStatusViewControl", "Rec"), 40, true},
    {QT_TRANSLATE_NOOP("KYStatusViewControl", "HDD"), 144, true},
    {QT_TRANSLATE_NOOP("KYStatusViewControl", "Date/Time"), 210, false},
};

// Picture widths and the widths their cells ask for.
constexpr int kEventPictureWidth = 192;
constexpr int kEventHintWidth = 190;
constexpr int kRelayPictureWidth = 120;
constexpr int kRelayHintWidth = 96;
constexpr int kRecordPictureWidth = 50;
constexpr int kRecordX = 8;
// Room for 32 icons at a step of 24 pixels.
constexpr int kHddPictureWidth = 768;
constexpr int kIconStep = 24;
// Eight cameras at 24 pixels each fill the 192 pixels of the event picture exactly.
constexpr int kCamerasPerLine = 8;
constexpr int kNameMargin = 20;
// The channel numbers of the event picture (the original face is not
// shipped by Debian).
const char kNumberFontFamily[] = "DejaVu Sans";
constexpr int kNumberFontPoints = 6;

// Disk state word: high byte the state, low byte the fill of an idle disk.
constexpr int kDiskExists = 0x01;
// The one state for which the low byte matters; see diskIconName().
constexpr int kDiskIdle = 0x08;
constexpr int kDiskNone = 0x10;
constexpr int kDiskFail = 0x20;
constexpr int kDiskFailToo = 0x40;
constexpr int kDiskActive = 0x80;

QTableWidgetItem *enabledItem(QTableWidgetItem *item)
{
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

KYStatusViewControl::KYStatusViewControl(KYSiteManager *sites, QTableWidget *table, QObject *parent)
    : QObject(parent)
    , m_sites(sites)
    , m_table(table)
    , m_numberFont(QLatin1String(kNumberFontFamily), kNumberFontPoints)
{
    // Until the first clear, each column maps to the section of the same number and counts as
    // shown.
    for (int c = 0; c < ColumnCount; ++c)
        m_columns[c] = c;
    for (const char *name : kIconNames)
        m_icons.insert(QLatin1String(name), QPixmap(QLatin1String(kIconFolder) + QLatin1String(name)));
    // Queued even within one thread: an emit returns before its slot runs, and requests from one
    // thread are served in the order they were made.
    constexpr Qt::ConnectionType queued = Qt::QueuedConnection;
    connect(this, &KYStatusViewControl::sigAddSiteStatusTable, this, &KYStatusViewControl::slotAddSiteStatusTable,
            queued);
    connect(this, &KYStatusViewControl::sigEditSiteStatusTable, this, &KYStatusViewControl::slotEditSiteStatusTable,
            queued);
    connect(this, &KYStatusViewControl::sigUpdateSiteStatusTable, this,
            &KYStatusViewControl::slotUpdateSiteStatusTable, queued);
    connect(this, &KYStatusViewControl::sigUpdateSiteRecordStatusTable, this,
            &KYStatusViewControl::slotUpdateSiteRecordStatusTable, queued);
    connect(this, &KYStatusViewControl::sigClearSiteStatusTable, this,
            &KYStatusViewControl::slotClearSiteStatusTable, queued);
}

// Only stores the actions. Checking or unchecking one changes the columns at the next clear, when
// m_columns is worked out again.
void KYStatusViewControl::setColumnActions(const QList<QAction *> &actions)
{
    m_actions = actions;
}

// Ask this before setTextCell() or setPictureCell(), which use the mapped section as it is, even
// when it is -1.
bool KYStatusViewControl::shown(Column column) const
{
    return m_columns[column] >= 0;
}

// ---- public slots: one queued hop more -------------------------------------------------

void KYStatusViewControl::addSiteStatusTable(const QString &uuid)
{
    emit sigAddSiteStatusTable(uuid);
}

void KYStatusViewControl::editSiteStatusTable(const QString &uuid, bool info, bool edit)
{
    emit sigEditSiteStatusTable(uuid, info, edit);
}

void KYStatusViewControl::updateSiteStatusTable(const QString &uuid)
{
    emit sigUpdateSiteStatusTable(uuid);
}

void KYStatusViewControl::updateSiteRecordStatusTable(const QString &uuid)
{
    emit sigUpdateSiteRecordStatusTable(uuid);
}

void KYStatusViewControl::clearSiteStatusTable()
{
    emit sigClearSiteStatusTable();
}

// ---- the work ----------------------------------------------------------------------------

bool KYStatusViewControl::findRow(const QString &uuid, int *row, const siteInfo **site) const
{
    *row = m_rows.indexOf(uuid);
    *site = m_sites ? m_sites->findSite(uuid) : nullptr;
    // The row can be gone by the time a queued request is served, for instance after a clear, so a
    // miss is logged and the request dropped.
    if (*row < 0 || !*site) {
        KY_LOG << "no item was found";
        return false;
    }
    return true;
}

void KYStatusViewControl::slotClearSiteStatusTable()
{
    // clear() removes the cells and headers but leaves the row count, which is why that is set
    // separately. m_rows has to be emptied along with it, or rows and uuids would no longer match.
    m_table->clear();
    m_table->setRowCount(0);
    m_rows.clear();
    // Columns skipped below keep this -1. With only the MAC action unchecked, the name gets
    // section 0, the MAC address -1, the event picture 1 and the relays 2.
    std::fill(std::begin(m_columns), std::end(m_columns), -1);
    QHeaderView *header = m_table->horizontalHeader();
    int n = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        // Without actions every column is shown.
        if (c < m_actions.size() && m_actions.at(c) && !m_actions.at(c)->isChecked())
            continue;
        // Columns that find no section left in the table stay hidden.
        if (n >= m_table->columnCount())
            break;
        m_table->setHorizontalHeaderItem(n, new QTableWidgetItem(tr(kColumnSpecs[c].header)));
        header->resizeSection(n, kColumnSpecs[c].width);
        header->setSectionResizeMode(n, kColumnSpecs[c].fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
        m_columns[c] = n++;
    }
    // Sections left over lose their title and shrink to no width, so hidden columns leave no gap.
    for (; n < m_table->columnCount() && n < kSections; ++n) {
        m_table->setHorizontalHeaderItem(n, new QTableWidgetItem(QString()));
        header->setSectionResizeMode(n, QHeaderView::Interactive);
        header->resizeSection(n, 0);
    }
}

void KYStatusViewControl::slotAddSiteStatusTable(const QString &uuid)
{
    const siteInfo *site = m_sites ? m_sites->findSite(uuid) : nullptr;
    if (!site) {
        KY_LOG << "no item was found";
        return;
    }
    // The old row count is the new row's index, and the uuid goes to the same index in m_rows. The
    // two have to grow together, as findRow() relies on it.
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_rows.append(uuid);
    if (shown(ColumnName))
        setTextCell(row, ColumnName, siteText(site->name));
    if (shown(ColumnMac))
        setTextCell(row, ColumnMac, siteText(site->mac));
    // Blank cells hold the place until the queued update draws the pictures.
    if (shown(ColumnEvent))
        setTextCell(row, ColumnEvent, QString());
    if (shown(ColumnRelay))
        setTextCell(row, ColumnRelay, QString());
    // Both signals are queued, so their slots run after this one has returned and find the
    // finished row.
    emit sigUpdateSiteStatusTable(uuid);
    emit sigUpdateSiteRecordStatusTable(uuid);
    fitNameColumn(*site);
}

void KYStatusViewControl::slotEditSiteStatusTable(const QString &uuid, bool info, bool /*edit*/)
{
    int row = -1;
    const siteInfo *site = nullptr;
    if (!findRow(uuid, &row, &site))
        return;
    // `info` selects the cell to renew: the MAC address when true, the name when false.
    if (info && shown(ColumnMac))
        setTextCell(row, ColumnMac, siteText(site->mac));
    else if (!info && shown(ColumnName))
        setTextCell(row, ColumnName, siteText(site->name));
    fitNameColumn(*site);
}

// Renews the relay and camera pictures. Recording and disks have a request of their own, so a
// change in one group does not redraw the other; both renew the clock.
void KYStatusViewControl::slotUpdateSiteStatusTable(const QString &uuid)
{
    int row = -1;
    const siteInfo *site = nullptr;
    if (!findRow(uuid, &row, &site))
        return;
    if (shown(ColumnRelay))
        setPictureCell(row, ColumnRelay, relayPicture(*site), kRelayHintWidth);
    if (shown(ColumnEvent))
        setPictureCell(row, ColumnEvent, eventPicture(*site), kEventHintWidth);
    updateClock(row, *site);
}

void KYStatusViewControl::slotUpdateSiteRecordStatusTable(const QString &uuid)
{
    int row = -1;
    const siteInfo *site = nullptr;
    if (!findRow(uuid, &row, &site))
        return;
    if (shown(ColumnRecord))
        setPictureCell(row, ColumnRecord, recordPicture(*site), kRecordPictureWidth);
    // The cell asks only for the width its disks take, though the picture is always 768 wide: 4
    // disks ask for 96 pixels. The limit is the same as in hddPicture().
    if (shown(ColumnHdd))
        setPictureCell(row, ColumnHdd, hddPicture(*site), std::min<int>(site->hddCount, KY_MAX_DISKS) * kIconStep);
    updateClock(row, *site);
}

void KYStatusViewControl::setTextCell(int row, Column column, const QString &text)
{
    // setItem() deletes the item it replaces, so repeated updates do not pile up.
    m_table->setItem(row, m_columns[column], enabledItem(new QTableWidgetItem(text)));
}

void KYStatusViewControl::setPictureCell(int row, Column column, const QPixmap &picture, int hintWidth)
{
    const int col = m_columns[column];
    // A widget set on the cell would cover the item's background, where the picture is.
    m_table->removeCellWidget(row, col);
    auto *item = enabledItem(new QTableWidgetItem(kPictureItemType));
    // The item type tells a picture cell from a text cell, whose items have the default type.
    item->setBackground(QBrush(picture));
    item->setSizeHint(QSize(hintWidth, picture.height()));
    m_table->setItem(row, col, item);
}

void KYStatusViewControl::updateClock(int row, const siteInfo &site)
{
    // The time is taken at the moment of the update, so the cell stands still until the site's
    // next one.
    if (shown(ColumnTime))
        setTextCell(row, ColumnTime, clockText(site, m_dateTimeFormat, QDateTime::currentSecsSinceEpoch()));
}

// Widens the name section for long names. A name shorter than the manager's maxSiteNameLength()
// leaves the width alone, so short names do not undo the fit made for a longer one.
void KYStatusViewControl::fitNameColumn(const siteInfo &site)
{
    const QString name = siteText(site.name);
    const bool nameShown = m_actions.isEmpty() || (m_actions.at(ColumnName) && m_actions.at(ColumnName)->isChecked());
    if (!nameShown || !m_sites || name.size() < m_sites->maxSiteNameLength())
        return;
    // The name is the first column, so whenever it is shown it has section 0. Its Fixed mode stops
    // the operator from dragging it, not this call.
    m_table->horizontalHeader()->resizeSection(0, QFontMetrics(QApplication::font()).horizontalAdvance(name) +
                                                      kNameMargin);
}

// ---- pictures ------------------------------------------------------------------------------

int KYStatusViewControl::pictureLines(int cameras)
{
    // The division rounds up: a clamped count of 8 gives 15 / 8 = 1 line, 9 gives 16 / 8 = 2, and
    // 0 is raised to 1.
    const int count = siteClampCameraCount(cameras);
    // A unit that reports no camera still shows its relays, recording and disks.
    return std::max(1, (count + kCamerasPerLine - 1) / kCamerasPerLine);
}

// The disk in use gets the active icon whatever its state word says. Otherwise the high byte
// decides, and an unknown state looks like no disk.
QString KYStatusViewControl::diskIconName(uint16_t state, bool active)
{
    if (active)
        return QStringLiteral("diskactive.png");
    const int high = state >> 8;
    const int fill = state & 0xFF;
    switch (high) {
    case kDiskExists:
        return QStringLiteral("diskexist.png");
    case kDiskIdle:
        // The steps are decimal: 0 is empty, 1 to 32, 33 to 65 and 66 to 98 are the three fill
        // levels, and 99 upward is full. State 0x0820 has fill 32 and gives diskidle1.png, 0x0821
        // gives diskidle2.png.
        if (fill == 0)
            return QStringLiteral("diskempty.png");
        if (fill <= 32)
            return QStringLiteral("diskidle1.png");
        if (fill <= 65)
            return QStringLiteral("diskidle2.png");
        if (fill <= 98)
            return QStringLiteral("diskidle3.png");
        return QStringLiteral("diskfull.png");
    case kDiskFail:
    case kDiskFailToo:
        return QStringLiteral("diskfail.png");
    case kDiskActive:
        return QStringLiteral("diskactive.png");
    case kDiskNone:
    default:
        return QStringLiteral("disknone.png");
    }
}

const QPixmap &KYStatusViewControl::icon(const QString &name) const
{
    // Static because the function returns a reference, which has to outlive the call when the name
    // is not found.
    static const QPixmap none;
    const auto it = m_icons.constFind(name);
    return it != m_icons.cend() ? *it : none;
}

// The height depends on the camera count alone, so all pictures of a site's row are equally high.
// The fill is needed because a new pixmap starts with undefined contents.
QPixmap KYStatusViewControl::blankPicture(int width, const siteInfo &site) const
{
    QPixmap picture(width, pictureLines(site.camera) * kLineHeight);
    picture.fill(Qt::white);
    return picture;
}

QPixmap KYStatusViewControl::eventPicture(const siteInfo &site) const
{
    QPixmap picture = blankPicture(kEventPictureWidth, site);
    QPainter painter(&picture);
    painter.setFont(m_numberFont);
    painter.setPen(Qt::darkGray);
    const int cameras = siteClampCameraCount(site.camera);
    for (int c = 0; c < cameras; ++c) {
        // Cameras run left to right, eight to a line. Camera 10 has index 9 and lands at x = 24, y
        // = 22, the second place on the second line.
        const QRect cell((c % kCamerasPerLine) * kIconStep, (c / kCamerasPerLine) * kLineHeight, kIconWidth,
                         kIconHeight);
        const char *name = "videonormal.png";
        // One icon has to stand for several conditions, so the order is the priority: sensor or
        // panic alarm, then video loss, then motion.
        if (site.sensorOn[c] || site.panicOn[c])
            name = "alarmdetect.png";
        else if (site.noVideo[c])
            name = "videoloss.png";
        else if (site.motionOn[c])
            name = "motiondetect.png";
        painter.drawPixmap(cell, icon(QLatin1String(name)));
        // Drawn after the icon so that the number lies on top; indexes start at 0, the displayed
        // numbers at 1.
        painter.drawText(cell, QString::number(c + 1));
    }
    return picture;
}

QPixmap KYStatusViewControl::relayPicture(const siteInfo &site) const
{
    QPixmap picture = blankPicture(kRelayPictureWidth, site);
    QPainter painter(&picture);
    // Centres the single line of icons in the row's height: y is 0 for one camera line, 11 for two
    // and 22 for three. The recording and disk pictures do the same, so their icons line up.
    const int y = (pictureLines(site.camera) - 1) * kLineHeight / 2;
    for (int i = 0; i < siteClampRelayCount(site.relay); ++i)
        painter.drawPixmap(QRect(kIconStep * i, y, kIconWidth, kIconHeight),
                           icon(QLatin1String(site.relayOn[i] ? "relayon.png" : "relayoff.png")));
    return picture;
}

QPixmap KYStatusViewControl::recordPicture(const siteInfo &site) const
{
    QPixmap picture = blankPicture(kRecordPictureWidth, site);
    QPainter painter(&picture);
    const int y = (pictureLines(site.camera) - 1) * kLineHeight / 2;
    painter.drawPixmap(QRect(kRecordX, y, kIconWidth, kIconHeight),
                       icon(QLatin1String(site.recording ? "recordon.png" : "recordoff.png")));
    return picture;
}

QPixmap KYStatusViewControl::hddPicture(const siteInfo &site) const
{
    QPixmap picture = blankPicture(kHddPictureWidth, site);
    QPainter painter(&picture);
    const int y = (pictureLines(site.camera) - 1) * kLineHeight / 2;
    const int disks = std::min<int>(site.hddCount, KY_MAX_DISKS);
    // The index is compared with hddActive to find the disk in use. If none matches, a disk can
    // still appear active through its own state word.
    for (int i = 0; i < disks; ++i)
        painter.drawPixmap(QRect(kIconStep * i, y, kIconWidth, kIconHeight),
                           icon(diskIconName(site.hddStatus[i], i == site.hddActive)));
    return picture;
}

QString KYStatusViewControl::clockText(const siteInfo &site, const QString &format, qint64 nowUtc)
{
    // The offset, in seconds, is added to the UTC time and the sum formatted as UTC, which keeps
    // the PC's time zone out of the result. At 12:00 UTC an offset of 3600 shows 13:00.
    QString text = site.clockReported
        ? QDateTime::fromSecsSinceEpoch(nowUtc + site.timeOffset, Qt::UTC).toString(format)
        : QDateTime::fromSecsSinceEpoch(nowUtc).toLocalTime().toString(format);
    // Only a mark on the text; no hour is added for it here.
    if (site.dst)
        text += QLatin1String(" DST");
    return text;
}
