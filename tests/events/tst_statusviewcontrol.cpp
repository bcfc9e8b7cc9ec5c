// The status view's table: the columns rebuilt from the checked actions, the
// picture geometry of a 9-camera site compared pixel by pixel with the icons
// at their places, the disk-state table, the unit's clock, and requests for a
// site without a row.
#include "client/events/kystatusviewcontrol.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "tests/support/messagecapture.h"
#include "tests/support/statusicons.h"
#include "tests/support/sitelistfixture.h"

#include <QAction>
#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The only unit in the list. The tests use it to look up the record and to ask for the row.
const QString kUuid = QStringLiteral("{nine}");

// Cell pictures are read back from the texture of the item's background brush. A missing item
// gives a null image, so the comparison fails instead of the test crashing. The fixed format
// matters because QImage calls two images of different formats unequal even when they look alike.
QImage cellPicture(const QTableWidget &table, int row, int column)
{
    const QTableWidgetItem *item = table.item(row, column);
    return item ? item->background().texture().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Exact comparison of the icon's rectangle with its left top corner at x, y. An icon shifted by
// one pixel counts as missing.
bool iconAt(const QImage &picture, const char *name, int x, int y)
{
    const QImage icon = statusIconOnWhite(name);
    return picture.copy(x, y, icon.width(), icon.height()) == icon;
}

// The event picture writes the channel number over the icon's top: the part
// below it is compared.
constexpr int kNumberHeight = 12;
// x and y are the corner of the whole icon, not of the compared part: rows 12 and below are cut
// from both images at the same offset.
bool cameraIconAt(const QImage &picture, const char *name, int x, int y)
{
    const QImage icon = statusIconOnWhite(name);
    const QRect lower(0, kNumberHeight, icon.width(), icon.height() - kNumberHeight);
    return picture.copy(lower.translated(x, y)) == icon.copy(lower);
}

} // namespace

// Qt Test runs the slots in the order of their declaration, with init() before each one. The
// registry and its record are shared by all tests, while table, control and actions are new each
// time. The control does its table work through the event loop, so results are awaited with the
// QTRY macros.
class TestStatusViewControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void columnsFollowActions();
    void nineCameraPictures();
    void diskStates_data();
    void diskStates();
    void eventIconPriority();
    void unitClock();
    void siteWithoutRow();

private:
    siteInfo *site() const { return m_sites->findSite(kUuid); }
    void addRow();

    QTemporaryDir m_dir;
    // Members are destroyed from the bottom up. The control holds plain pointers to the registry
    // and the table, so it has to stay declared after both.
    std::unique_ptr<KYSiteManager> m_sites;
    std::unique_ptr<QTableWidget> m_table;
    std::unique_ptr<KYStatusViewControl> m_control;
    // Indexed by the control's column numbers. The actions have no parent, so this class deletes
    // them.
    QList<QAction *> m_actions;
};

void TestStatusViewControl::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves; without this the
    // icons could not be loaded.
    Q_INIT_RESOURCE(img);
    QVERIFY(m_dir.isValid());
    m_sites = std::make_unique<KYSiteManager>();
    m_sites->setSitePath(writeSiteList(m_dir.path(), {{"F", siteUnitXml(kUuid, "Nine", 256, 1, 9)}}));
    QVERIFY(m_sites->loadXML());
    // The tests dereference site() without a check and rely on this one.
    QVERIFY(site());
}

// The control goes first because it was given the actions that are deleted next.
void TestStatusViewControl::cleanupTestCase()
{
    m_control.reset();
    qDeleteAll(m_actions);
}

void TestStatusViewControl::init()
{
    // The old control must be gone before its actions are deleted and before the assignment below
    // destroys its table.
    m_control.reset();
    qDeleteAll(m_actions);
    m_actions.clear();
    m_table = std::make_unique<QTableWidget>(0, KYStatusViewControl::kSections);
    m_control = std::make_unique<KYStatusViewControl>(m_sites.get(), m_table.get(), nullptr);
    // One checked action for each column, in column order, so a test starts with all columns shown
    // and hides one by unchecking its action.
    for (int i = 0; i < KYStatusViewControl::ColumnCount; ++i) {
        auto *action = new QAction(nullptr);
        action->setCheckable(true);
        action->setChecked(true);
        m_actions << action;
    }
    m_control->setColumnActions(m_actions);
    m_control->setDateTimeFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_control->clearSiteStatusTable();
    // The columns are rebuilt later, from the event loop. Waiting here lets a test start with a
    // finished header; with all seven columns shown, the time is the last, at index 6.
    QTRY_COMPARE(m_control->columnIndex(KYStatusViewControl::ColumnTime), 6);
}

void TestStatusViewControl::addRow()
{
    m_control->addSiteStatusTable(kUuid);
    // Two queued hops for the row, one more for its pictures.
    QCOMPARE(m_table->rowCount(), 0);
    // The row appears before its pictures, so the wait also asks for the HDD cell. Callers may
    // then read the picture cells directly.
    QTRY_VERIFY(m_table->rowCount() == 1 && m_table->item(0, m_control->columnIndex(KYStatusViewControl::ColumnHdd)));
}

void TestStatusViewControl::columnsFollowActions()
{
    m_actions[KYStatusViewControl::ColumnMac]->setChecked(false);
    m_control->clearSiteStatusTable();
    // A hidden column has index -1.
    QTRY_COMPARE(m_control->columnIndex(KYStatusViewControl::ColumnMac), -1);
    QStringList headers;
    for (int i = 0; i < KYStatusViewControl::kSections; ++i)
        headers << m_table->horizontalHeaderItem(i)->text();
    // The table keeps its eight sections. Without the MAC column Date/Time moves from 6 to 5, and
    // the two sections left over have empty titles.
    QCOMPARE(headers, (QStringList{"Site Name", "Event", "Relay", "Rec", "HDD", "Date/Time", "", ""}));
    QCOMPARE(m_control->columnIndex(KYStatusViewControl::ColumnEvent), 1);
    const QHeaderView *header = m_table->horizontalHeader();
    // Eight camera icons of 24 pixels each: 8 * 24 = 192.
    QCOMPARE(header->sectionSize(1), 192);
    QCOMPARE(header->sectionResizeMode(1), QHeaderView::Fixed);
    QCOMPARE(header->sectionSize(5), 210);
    // A section left over is closed by its width of 0.
    QCOMPARE(header->sectionSize(6), 0);
    addRow();
    QCOMPARE(m_table->item(0, 0)->text(), QStringLiteral("Nine"));
    QCOMPARE(m_table->item(0, 0)->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));
}

void TestStatusViewControl::nineCameraPictures()
{
    // This is the registry's own record, not a copy, so the values set here also stay for later
    // tests. They are set before addRow() because the pictures are drawn from them.
    siteInfo *s = site();
    s->relay = 2;
    s->relayOn[1] = 1;
    s->recording = 1;
    s->hddCount = 2;
    // Counted from 0: the second disk is the active one, and the first shows the icon of its
    // state.
    s->hddActive = 1;
    s->hddStatus[0] = 0x0821;
    addRow();
    // Two lines of cameras: every picture 44 pixels high.
    const int event = m_control->columnIndex(KYStatusViewControl::ColumnEvent);
    const int relay = m_control->columnIndex(KYStatusViewControl::ColumnRelay);
    const int rec = m_control->columnIndex(KYStatusViewControl::ColumnRecord);
    const int hdd = m_control->columnIndex(KYStatusViewControl::ColumnHdd);
    for (int col : {event, relay, rec, hdd}) {
        QCOMPARE(m_table->item(0, col)->type(), KYStatusViewControl::kPictureItemType);
        QCOMPARE(cellPicture(*m_table, 0, col).height(), 44);
    }
    // The hint covers the two disks present, 2 * 24 = 48, although the picture itself is wider.
    QCOMPARE(m_table->item(0, hdd)->sizeHint(), QSize(48, 44));
    QCOMPARE(m_table->item(0, relay)->sizeHint(), QSize(96, 44));
    // Camera 9 starts the second line; the others sit at y = 11.
    const QImage events = cellPicture(*m_table, 0, event);
    QCOMPARE(events.width(), 192);
    // Camera 8 has the last place of the first line, at x = 168.
    QVERIFY(cameraIconAt(events, "videonormal.png", 24 * 7, 0));
    QVERIFY(cameraIconAt(events, "videonormal.png", 0, 22));
    // The point 36, 37 lies inside the second place of the second line.
    QCOMPARE(events.pixel(24 + 12, 22 + 15), QColor(Qt::white).rgb()); // no camera 10
    const QImage relays = cellPicture(*m_table, 0, relay);
    QVERIFY(iconAt(relays, "relayoff.png", 0, 11));
    QVERIFY(iconAt(relays, "relayon.png", 24, 11));
    QVERIFY(iconAt(cellPicture(*m_table, 0, rec), "recordon.png", 8, 11));
    const QImage disks = cellPicture(*m_table, 0, hdd);
    // The disk picture has room for 32 icons of 24 pixels, however many disks there are.
    QCOMPARE(disks.width(), 768);
    QVERIFY(iconAt(disks, "diskidle2.png", 0, 11));
    QVERIFY(iconAt(disks, "diskactive.png", 24, 11));
    // Past the last disk the picture stays white.
    QCOMPARE(disks.pixel(60, 20), QColor(Qt::white).rgb());
}

void TestStatusViewControl::diskStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("icon");
    QTest::newRow("0x0820") << 0x0820 << false << "diskidle1.png";
    QTest::newRow("0x0821") << 0x0821 << false << "diskidle2.png";
    QTest::newRow("0x0842") << 0x0842 << false << "diskidle3.png";
    QTest::newRow("0x0863") << 0x0863 << false << "diskfull.png";
    QTest::newRow("0x0800") << 0x0800 << false << "diskempty.png";
    QTest::newRow("0x0001") << 0x0001 << false << "disknone.png";
    QTest::newRow("0x0100") << 0x0100 << false << "diskexist.png";
    QTest::newRow("0x1000") << 0x1000 << false << "disknone.png";
    QTest::newRow("0x2000") << 0x2000 << false << "diskfail.png";
    QTest::newRow("0x4000") << 0x4000 << false << "diskfail.png";
    QTest::newRow("0x8000") << 0x8000 << false << "diskactive.png";
    // 0x0100 alone gives diskexist.png, but with 0x0200 added the state matches no icon of its own
    // and falls back to disknone.png.
    QTest::newRow("0x0300") << 0x0300 << false << "disknone.png";
    // Being active outranks the state: 0x2000 alone gives diskfail.png.
    QTest::newRow("active disk, failed") << 0x2000 << true << "diskactive.png";
}

void TestStatusViewControl::diskStates()
{
    QFETCH(int, state);
    QFETCH(bool, active);
    QFETCH(QString, icon);
    QCOMPARE(KYStatusViewControl::diskIconName(uint16_t(state), active), icon);
}

void TestStatusViewControl::eventIconPriority()
{
    // A copy, so that the flags set here do not reach the shared record.
    siteInfo copy = *site();
    copy.camName = nullptr;
    copy.camera = 5;
    copy.motionOn[0] = copy.sensorOn[0] = 1; // alarm wins over motion
    // A panic shows the same icon as an alarm.
    copy.panicOn[1] = 1;
    // Video loss wins over motion.
    copy.noVideo[2] = copy.motionOn[2] = 1;
    copy.motionOn[3] = 1;
    const QImage picture = m_control->eventPicture(copy).toImage().convertToFormat(QImage::Format_RGB32);
    // Five cameras fit in one line of eight, so the picture is 22 high.
    QCOMPARE(picture.height(), 22);
    const char *expected[] = {"alarmdetect.png", "alarmdetect.png", "videoloss.png", "motiondetect.png",
                              "videonormal.png"};
    for (int c = 0; c < 5; ++c)
        QVERIFY2(cameraIconAt(picture, expected[c], 24 * c, 0), expected[c]);
    // A site without cameras still gets one line.
    copy.camera = 0;
    // The relay picture takes its height from the number of cameras, which is why zero needs a
    // minimum.
    QCOMPARE(m_control->relayPicture(copy).height(), 22);
}

void TestStatusViewControl::unitClock()
{
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const qint64 now = 1700000000; // 22:13:20 UTC
    siteInfo s{};
    // No clock report: the PC's local time.
    QCOMPARE(KYStatusViewControl::clockText(s, format, now),
             QDateTime::fromSecsSinceEpoch(now).toLocalTime().toString(format));
    // A unit clock equal to the PC's UTC time still shows the unit's clock.
    s.clockReported = 1;
    QCOMPARE(KYStatusViewControl::clockText(s, format, now), QStringLiteral("2023-11-14 22:13:20"));
    // The offset is added to the PC's time: 22:13:20 plus 3600 seconds is 23:13:20. The dst flag
    // only appends the suffix and moves the time no further.
    s.timeOffset = 3600;
    s.dst = 1;
    QCOMPARE(KYStatusViewControl::clockText(s, format, now), QStringLiteral("2023-11-14 23:13:20 DST"));
}

void TestStatusViewControl::siteWithoutRow()
{
    captureMessages();
    // The first unit is in the registry but addRow() was not called for it; the second is unknown
    // altogether. Both must end in the message and neither may create a row.
    m_control->updateSiteStatusTable(kUuid);
    m_control->updateSiteRecordStatusTable(QStringLiteral("{gone}"));
    QTRY_COMPARE(capturedMessages().filter(QStringLiteral("no item was found")).size(), 2);
    restoreMessages();
    QCOMPARE(m_table->rowCount(), 0);
}

// Widgets and pixmaps need a full QApplication, which this macro creates.
QTEST_MAIN(TestStatusViewControl)
#include "tst_statusviewcontrol.moc"
