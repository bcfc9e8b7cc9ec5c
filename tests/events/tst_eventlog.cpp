// The event and system views: the row store's limits (also below 1 and on a
// smaller limit), the category masks, the tables under filters, pinning and
// refills, and the export's bytes and write failures.
#include "client/events/kyeventlogview.h"
#include "common/events/kyeventlog.h"
#include "common/events/kyeventlogexport.h"
#include "common/unit/zarimevents.h"
#include "tests/sites/filesizelimit.h"

#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The default time is in mid-November 2023, far enough from New Year that a "yyyy" text reads 2023
// in any time zone. Channels count from 0, so channel 0 is shown as "Motion 1 On".
eventRow row(const char *site, uint32_t bit, int channel = 0, uint32_t time = 1700000000)
{
    eventRow r;
    // Takes one character per byte, so a name with UTF-8 bytes has to be set again by the caller,
    // as exportBytes does.
    r.siteName = QString::fromLatin1(site);
    r.mac = QStringLiteral("00:1a:2b:3c:4d:5e");
    r.time = time;
    r.event = bit;
    r.channel = channel;
    return r;
}

// Reads the cells from top to bottom; each of them must hold an item.
QStringList column(const QTableWidget &table, int col)
{
    QStringList texts;
    for (int r = 0; r < table.rowCount(); ++r)
        texts << table.item(r, col)->text();
    return texts;
}

// The view's append with the texts an event makes on arrival.
void add(KYEventLogView &view, eventRow r, const QString &text)
{
    // The two texts are shown as given until a refill, which builds new ones from the row's
    // fields. Tests use that difference to tell an untouched table from a refilled one.
    view.append(std::move(r), QStringLiteral("date"), text);
}

} // namespace

// Two layers are tested. The log stores rows up to its limit whether or not they are shown, and
// the view puts those that pass the site filter and the mask into a table the test owns. Hidden
// rows therefore use up the limit too, and dropping the oldest row changes the table only if that
// row was shown.
class TestEventLog : public QObject
{
    Q_OBJECT

private slots:
    void limits_data();
    void limits();
    void smallerLimitTrims();
    void categoryMasks_data();
    void categoryMasks();
    void siteFilter();
    void categoryFilterAndHiddenDrop();
    void refillOnlyWhenAsked();
    void pinnedKeepsCurrentCell();
    void panicTextsAfterRefill();
    void exportBytes();
    void exportFailures();
};

void TestEventLog::limits_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("appends");
    QTest::addColumn<int>("kept");
    QTest::addColumn<uint>("oldestTime");
    // Times run from 1 to 10001. With 10000 kept, the row with time 1 is gone and 2 is the oldest.
    QTest::newRow("event view, 10,001st row") << KYEventLogView::kEventViewLimit << 10001 << 10000 << 2u;
    QTest::newRow("system view default") << 1000 << 1000 << 1000 << 1u;
    // A limit below 1 counts as 1, so of the times 1, 2, 3 only 3 is left.
    QTest::newRow("limit 0 keeps the newest row") << 0 << 3 << 1 << 3u;
    QTest::newRow("negative limit") << -7 << 2 << 1 << 2u;
}

void TestEventLog::limits()
{
    QFETCH(int, limit);
    QFETCH(int, appends);
    QFETCH(int, kept);
    QFETCH(uint, oldestTime);
    KYEventLog log(limit);
    // The time doubles as a sequence number, so the front and back rows tell which ones were
    // dropped.
    for (int i = 1; i <= appends; ++i)
        log.append(row("A", ZARIM_EVENT_MOTION_ON, 0, uint32_t(i)));
    QCOMPARE(log.count(), kept);
    QCOMPARE(log.rows().front().time, oldestTime);
    QCOMPARE(log.rows().back().time, uint32_t(appends));
}

void TestEventLog::smallerLimitTrims()
{
    QTableWidget table(0, 4);
    KYEventLogView view(KYEventLogView::Kind::System, &table, 10);
    view.setMask(ZARIM_EVENT_LOGIN);
    // Logins (shown) and disk rows (hidden) alternate.
    for (int i = 0; i < 10; ++i)
        add(view, row("A", i % 2 ? ZARIM_EVENT_DISK_FAIL : ZARIM_EVENT_LOGIN, i, uint32_t(100 + i)), QString::number(i));
    // The even numbers 0, 2, 4, 6 and 8 are logins; the five disk rows are stored but hidden.
    QCOMPARE(table.rowCount(), 5);
    view.setLimit(3);
    // Rows 0..6 go: four of them were shown.
    QCOMPARE(view.log().count(), 3);
    QCOMPARE(view.log().rows().front().time, 107u);
    // The rows left have times 107 to 109, and only number 8 among them is a login. Its text is
    // still the one given on arrival, so trimming takes rows off the table without a refill.
    QCOMPARE(column(table, 3), (QStringList{"8"}));
    // A larger limit keeps what is there; the next rows are not dropped early.
    view.setLimit(5);
    add(view, row("A", ZARIM_EVENT_LOGIN, 0, 200), "x");
    add(view, row("A", ZARIM_EVENT_LOGIN, 0, 201), "y");
    // Three kept rows and two new ones just fill the limit of 5, so 107 is still the oldest.
    QCOMPARE(view.log().count(), 5);
    QCOMPARE(view.log().rows().front().time, 107u);
    view.setLimit(0);
    QCOMPARE(view.log().count(), 1);
    // The limit reads back as the value in force, 1, not the 0 that was asked for.
    QCOMPARE(view.log().limit(), 1);
}

void TestEventLog::categoryMasks_data()
{
    QTest::addColumn<bool>("system");
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("mask");
    QTest::newRow("event All") << false << 0 << 0xFFFFFFFFu;
    // Both the on and the off event of a category belong to its mask, here bits 0 and 1.
    QTest::newRow("event Motion") << false << 1 << 0x00000003u;
    QTest::newRow("event Alarm") << false << 2 << 0x0000000Cu;
    QTest::newRow("event Video Loss") << false << 3 << 0x00000180u;
    // Bit 6 lies below the two Video Loss bits (7 and 8), so the category order is not the bit
    // order and a mask can't be worked out from the index.
    QTest::newRow("event Text-In") << false << 4 << 0x00000040u;
    QTest::newRow("event other") << false << 5 << 0xFFFFFFFFu;
    // -1 is what a Qt combo box reports with nothing chosen. Like an index past the last category,
    // it hides nothing.
    QTest::newRow("event none chosen") << false << -1 << 0xFFFFFFFFu;
    QTest::newRow("system All") << true << 0 << 0xFFFFFFFFu;
    QTest::newRow("system Current Login") << true << 1 << 0x06000000u;
    // Bits 14 to 24, right below the two login bits 25 and 26.
    QTest::newRow("system HDD Failure") << true << 2 << 0x01FFC000u;
    QTest::newRow("system Offline") << true << 3 << 0x30000000u;
    QTest::newRow("system other") << true << 4 << 0xFFFFFFFFu;
}

void TestEventLog::categoryMasks()
{
    QFETCH(bool, system);
    QFETCH(int, index);
    QFETCH(uint, mask);
    QCOMPARE(system ? kySystemCategoryMask(index) : kyEventCategoryMask(index), mask);
}

void TestEventLog::siteFilter()
{
    QTableWidget table(0, 4);
    KYEventLogView view(KYEventLogView::Kind::Events, &table, KYEventLogView::kEventViewLimit);
    view.dateTimeFormat = QStringLiteral("yyyy");
    add(view, row("A", ZARIM_EVENT_MOTION_ON, 0), "Motion 1 On");
    // True means the filter changed and the table was refilled.
    QVERIFY(view.setSiteFilter(QStringLiteral("A")));
    add(view, row("B", ZARIM_EVENT_ALARM_ON, 1), "Alarm 2 On");
    add(view, row("A", ZARIM_EVENT_MOTION_OFF, 0), "Motion 1 Off");
    // B's alarm is stored but not shown.
    QCOMPARE(column(table, 0), (QStringList{"A", "A"}));
    // "All": every row in arrival order, texts rebuilt from the rows.
    QVERIFY(view.setSiteFilter(QString()));
    QCOMPARE(column(table, 3), (QStringList{"Motion 1 On", "Alarm 2 On", "Motion 1 Off"}));
    // The rows arrived with the text "date"; the year shows that the refill formatted the stored
    // time with dateTimeFormat.
    QCOMPARE(column(table, 2), (QStringList{"2023", "2023", "2023"}));
    QCOMPARE(table.currentRow(), 2);
    // Cells are neither selectable nor editable.
    QCOMPARE(table.item(0, 0)->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));
}

void TestEventLog::categoryFilterAndHiddenDrop()
{
    QTableWidget table(0, 4);
    KYEventLogView view(KYEventLogView::Kind::Events, &table, 3);
    view.setMask(kyEventCategoryMask(1)); // Motion
    // Hidden by the mask, yet it takes one of the three places.
    add(view, row("A", ZARIM_EVENT_ALARM_ON, 0, 1), "Alarm 1 On");
    add(view, row("A", ZARIM_EVENT_MOTION_ON, 0, 2), "Motion 1 On");
    add(view, row("A", ZARIM_EVENT_MOTION_OFF, 0, 3), "Motion 1 Off");
    QCOMPARE(column(table, 3), (QStringList{"Motion 1 On", "Motion 1 Off"}));
    // The hidden alarm row is the oldest: dropping it leaves the table's first row.
    add(view, row("A", ZARIM_EVENT_MOTION_ON, 0, 4), "Motion 1 On");
    // The log now holds times 2, 3 and 4, all of them motion rows.
    QCOMPARE(column(table, 3), (QStringList{"Motion 1 On", "Motion 1 Off", "Motion 1 On"}));
    // Now a shown row is the oldest: it leaves the table too.
    add(view, row("A", ZARIM_EVENT_ALARM_OFF, 0, 5), "Alarm 1 Off");
    // Time 2 was the table's first row and goes; the new alarm is stored but hidden, which leaves
    // two rows.
    QCOMPARE(column(table, 3), (QStringList{"Motion 1 Off", "Motion 1 On"}));
}

void TestEventLog::refillOnlyWhenAsked()
{
    QTableWidget table(0, 4);
    KYEventLogView view(KYEventLogView::Kind::Events, &table, 10);
    add(view, row("A", ZARIM_EVENT_MOTION_ON), "Motion 1 On");
    // Kept only to compare addresses: a refill makes new items, so this one must not be
    // dereferenced afterwards.
    QTableWidgetItem *first = table.item(0, 0);
    // The same site again: no refill (the items stay).
    QVERIFY(!view.setSiteFilter(QString()));
    QCOMPARE(table.item(0, 0), first);
    // The same category again: refilled.
    view.setMask(KYEventLog::kAllBits);
    QVERIFY(table.item(0, 0) != first);
    QCOMPARE(table.rowCount(), 1);
}

void TestEventLog::pinnedKeepsCurrentCell()
{
    QTableWidget table(0, 4);
    KYEventLogView view(KYEventLogView::Kind::Events, &table, 10);
    for (int i = 0; i < 3; ++i)
        add(view, row("A", ZARIM_EVENT_MOTION_ON, i), "m");
    QCOMPARE(table.currentRow(), 2);
    // Unpinned, the current cell follows each new row; pinned, it stays where the operator put it.
    view.pinned = true;
    table.setCurrentCell(0, 0);
    add(view, row("A", ZARIM_EVENT_MOTION_ON), "m");
    QCOMPARE(table.currentRow(), 0);
    // A refill still goes to the newest row.
    view.refill();
    // Four rows are shown, so the newest is row 3, although the view is still pinned.
    QCOMPARE(table.currentRow(), 3);
}

void TestEventLog::panicTextsAfterRefill()
{
    QTableWidget table(0, 4);
    KYEventLogView view(KYEventLogView::Kind::System, &table, 10);
    eventRow login = row("A", ZARIM_EVENT_LOGIN);
    login.login = "bob";
    add(view, row("A", ZARIM_EVENT_PANIC_ON, 2), "Panic 3 On");
    add(view, std::move(login), "Login bob");
    QCOMPARE(column(table, 3), (QStringList{"Panic 3 On", "Login bob"}));
    view.refill();
    // The rebuilt panic text has no channel number, unlike the "Panic 3 On" given on arrival. The
    // login text comes back the same because the name is stored in the row.
    QCOMPARE(column(table, 3), (QStringList{"Panic On", "Login bob"}));
}

void TestEventLog::exportBytes()
{
    // The same header for both views, ending "Event".
    QCOMPARE(KYEventLogExport::header(), QByteArray("Site Name\tMAC Address\tDate/Time\tEvent\n"));
    // With no rows the file is still the header line.
    QCOMPARE(KYEventLogExport::bytes({}), KYEventLogExport::header());
    QTableWidget table(0, 4);
    KYEventLogView view(KYEventLogView::Kind::System, &table, 10);
    view.dateTimeFormat = QStringLiteral("yyyy-MM-dd");
    // A unit-sent login name with a tab, a CR and an LF.
    eventRow login = row("Gate \xc3\xa9", ZARIM_EVENT_LOGIN);
    // row() would have turned the two bytes of the accented letter into two characters.
    login.siteName = QString::fromUtf8("Gate \xc3\xa9");
    login.login = "ev\til\r\nx";
    view.append(std::move(login), QStringLiteral("2023-11-14"), QStringLiteral("Login ev\til\r\nx"));
    const QByteArray bytes = KYEventLogExport::bytes(view.tableTexts());
    // Tab, CR and LF each become one space, hence the two spaces before "x". Left as they are, a
    // tab would start a new column and a line break a new row.
    QCOMPARE(bytes, QByteArray("Site Name\tMAC Address\tDate/Time\tEvent\n"
                               "Gate \xc3\xa9\t00:1a:2b:3c:4d:5e\t2023-11-14\tLogin ev il  x\n"));
    QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));
}

void TestEventLog::exportFailures()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("events.xls"));
    QList<QStringList> rows;
    // Each row takes at least 55 bytes, so the 2000 rows come to over 100,000, far past the 4096
    // limit.
    for (int i = 0; i < 2000; ++i)
        rows << QStringList{"Site", "00:00:00:00:00:00", "2023-11-14 10:00:00", QStringLiteral("Motion %1 On").arg(i)};
    QVERIFY(KYEventLogExport::save(path, {{"a", "b", "c", "d"}}));
    // The lambda closes the file again before the next save writes to the same path.
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        // Writes past 4 KiB fail for real: the export fails and the old file stays whole.
        FileSizeLimit limit(4096);
        // Without a working limit the save below would succeed and the test would prove nothing.
        QVERIFY(limit.active());
        QVERIFY(!KYEventLogExport::save(path, rows));
    }
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), before);
    // The failed save must not leave a partial or temporary file beside the old one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"events.xls"});
    // A folder in the way.
    QVERIFY(!KYEventLogExport::save(dir.path(), rows));
}

QTEST_MAIN(TestEventLog)
#include "tst_eventlog.moc"
