// The schedule table: rows made from records and read back whole, the
// schedule identity, the daily re-dating, replacing, deleting and gestures.

#include "client/download/kyschedulebackuptable.h"
#include "common/sites/siteinfo.h"
#include "tests/support/messagecapture.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Dates are UTC with non-zero seconds, and scheduleUuid is left for addBackupInfo to fill in.
backupInfo record(bool everyday = false)
{
    backupInfo b;
    b.run = true;
    b.uuid = QStringLiteral("{site}");
    b.siteName = QStringLiteral("Lobby Cam");
    b.deviceType = KY_UNIT_TYPE_NVR;
    b.from = QDateTime(QDate(2013, 3, 5), QTime(10, 15, 30), Qt::UTC);
    b.to = QDateTime(QDate(2013, 3, 5), QTime(11, 0, 45), Qt::UTC);
    b.startDl = QDateTime(QDate(2013, 3, 6), QTime(1, 2, 3), Qt::UTC);
    b.everyday = everyday;
    // Channel indexes count from 0. The table shows each one plus one, so 0, 2, 3 appear as "1 3 4
    // ".
    b.channels = {QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3")};
    b.fileName = QStringLiteral("/home/op/Downloads/a.qbv");
    b.fileFormat = BACKUP_FORMAT_EXE;
    b.toLocal = false;
    b.split = true;
    b.splitSize = 700;
    b.deviceIndex = 3;
    // Above the signed 32-bit range, so the round trip also covers an id with its top bit set.
    b.diskId0 = 0xFFFFFFFE;
    b.diskId1 = 9;
    b.dstFlags = 0x83;
    return b;
}

// A substring match over the captured messages. Call captureMessages() before the step whose
// message is looked for.
bool logged(const QString &text)
{
    for (const QString &message : capturedMessages())
        if (message.contains(text))
            return true;
    return false;
}

// model is declared before view, so the view is destroyed first and never outlives the model it
// points to.
struct Table
{
    QStandardItemModel model;
    KYScheduleBackupTable view;
    Table()
    {
        view.model = &model;
        view.dateTimeFormat = QStringLiteral("M/d/yy h:mm AP");  // no seconds, two-digit year
        view.timeFormat = QStringLiteral("h:mm AP");
        view.setHeaderLabels();
        view.setModel(&model);
    }
    // Only for cells that have been filled: item() returns null for an empty one.
    QString text(int row, int column) const { return model.item(row, column)->text(); }
};

} // namespace

class TestScheduleBackupTable : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, also one that failed midway, so a capture
    // started in one test does not reach the next.
    void cleanup() { restoreMessages(); }

    void rowShowsTheRecord()
    {
        Table t;
        backupInfo b = record();
        t.view.addBackupInfo(&b, false, QStringLiteral("OK"));
        QCOMPARE(t.model.columnCount(), 8);
        QCOMPARE(t.model.horizontalHeaderItem(7)->text(), QStringLiteral("Result"));
        QCOMPARE(t.model.item(0, 0)->checkState(), Qt::Checked);
        QCOMPARE(t.text(0, 1), QStringLiteral("Lobby Cam"));
        QVERIFY(!t.model.item(0, 1)->icon().isNull());
        // startDl is 01:02:03 on 6 March 2013; "M/d/yy h:mm AP" drops the 3 seconds and the
        // century.
        QCOMPARE(t.text(0, 2), QStringLiteral("3/6/13 1:02 AM"));
        QCOMPARE(t.text(0, 6), QStringLiteral("1 3 4 "));
        QCOMPARE(t.text(0, 7), QStringLiteral("OK"));
        QCOMPARE(t.view.rowHeight(0), 22);
        // The added row becomes the current one, which getBackupInfo() relies on when it is given
        // no row.
        QCOMPARE(t.view.currentIndex(), t.model.index(0, 0));
    }

    // Read back from the row's data, not from its texts: seconds and the
    // year survive a format that shows neither.
    void rowReadsBackWhole()
    {
        Table t;
        backupInfo b = record();
        // The record is passed by pointer because the call writes the new scheduleUuid back into
        // it.
        t.view.addBackupInfo(&b, false, QString());
        QVERIFY(b.scheduleUuid.startsWith(QLatin1Char('{')) && b.scheduleUuid.endsWith(QLatin1Char('}')));
        backupInfo read;
        QVERIFY(t.view.getBackupInfo(&read));
        // Copied after the add, so the expected values include the identity the table has just
        // given.
        const backupInfo expected = b;
        QCOMPARE(read.from, expected.from);
        QCOMPARE(read.to, expected.to);
        QCOMPARE(read.startDl, expected.startDl);
        QCOMPARE(read.channels, expected.channels);
        QCOMPARE(read.fileName, expected.fileName);
        QCOMPARE(read.fileFormat, expected.fileFormat);
        QCOMPARE(read.toLocal, expected.toLocal);
        QCOMPARE(read.split, expected.split);
        QCOMPARE(read.splitSize, expected.splitSize);
        QCOMPARE(read.deviceIndex, expected.deviceIndex);
        QCOMPARE(read.diskId0, expected.diskId0);
        QCOMPARE(read.diskId1, expected.diskId1);
        QCOMPARE(read.dstFlags, expected.dstFlags);
        QCOMPARE(read.scheduleUuid, expected.scheduleUuid);
        QCOMPARE(read.uuid, expected.uuid);
        QCOMPARE(read.deviceType, expected.deviceType);
        QVERIFY(read.run);
        // The identity stays when the entry is added again.
        const QString identity = b.scheduleUuid;
        t.view.addBackupInfo(&b, false, QString());
        QCOMPARE(b.scheduleUuid, identity);
        // The Run box as the operator leaves it.
        t.model.item(0, 0)->setCheckState(Qt::Unchecked);
        // The row is named here because the second add made its own row current, while the box was
        // cleared in row 0.
        QVERIFY(t.view.getBackupInfo(&read, 0));
        QVERIFY(!read.run);
    }

    void dailyRowsTakeTodaysSpan()
    {
        Table t;
        backupInfo b = record(true);
        t.view.addBackupInfo(&b, false, QString());
        // A daily row shows only the time, in timeFormat: 10:15:30 becomes "10:15 AM".
        QCOMPARE(t.text(0, 3), QStringLiteral("10:15 AM"));
        backupInfo read;
        QVERIFY(t.view.getBackupInfo(&read));
        const QDate today = QDate::currentDate();
        QCOMPARE(read.from, QDateTime(today, QTime(10, 15, 30), Qt::UTC));
        QCOMPARE(read.to, QDateTime(today, QTime(11, 0, 45), Qt::UTC));
        // The record starts its download the day after its span (6 March against 5 March), so with
        // the span moved to today the start falls on tomorrow.
        QCOMPARE(read.startDl, QDateTime(today.addDays(1), QTime(1, 2, 3), Qt::UTC));
    }

    void replaceDeleteAndMissingRows()
    {
        Table t;
        for (const QString &name : {"A", "B", "C"}) {
            backupInfo b = record();
            b.siteName = name;
            t.view.addBackupInfo(&b, false, QString());
        }
        // The adds left C current. Replacing acts on the current row, so B has to be selected
        // first.
        t.view.setCurrentIndex(t.model.index(1, 0));
        backupInfo b = record();
        b.siteName = QStringLiteral("B2");
        t.view.addBackupInfo(&b, true, QStringLiteral(""));
        QCOMPARE(t.model.rowCount(), 3);
        QCOMPARE(t.text(1, 1), QStringLiteral("B2"));
        QCOMPARE(t.view.currentIndex().row(), 1);
        QCOMPARE(t.view.rowHeight(1), 22);

        captureMessages();
        backupInfo read;
        // Rows 0 to 2 exist, so 3 is the first index past the end.
        QVERIFY(!t.view.getBackupInfo(&read, 3));
        QVERIFY(logged(QStringLiteral("Not existed row: 3")));

        // Deletes the current row, still B2 at row 1, and C moves up into its place.
        t.view.delBackupInfo();
        QCOMPARE(t.model.rowCount(), 2);
        QCOMPARE(t.text(1, 1), QStringLiteral("C"));
        // With no current row, deleting changes nothing and reading without a row number fails.
        t.view.setCurrentIndex(QModelIndex());
        t.view.delBackupInfo();
        QCOMPARE(t.model.rowCount(), 2);
        QVERIFY(!t.view.getBackupInfo(&read));
        QVERIFY(logged(QStringLiteral("Invalied index")));
    }

    void unknownUnitTypeHasNoIcon()
    {
        Table t;
        captureMessages();
        backupInfo b = record();
        // 2048 is 0x800, the form the message shows. The row is still added, just without an icon.
        b.deviceType = 2048;
        t.view.addBackupInfo(&b, false, QString());
        QVERIFY(t.model.item(0, 1)->icon().isNull());
        QVERIFY(logged(QStringLiteral("Not found device type: 0x800")));
    }

    // A drop is a real drag from the editor's site tree (the editor's test).
    void gestures()
    {
        Table t;
        backupInfo b = record();
        t.view.addBackupInfo(&b, false, QString());
        t.view.show();
        // The clicks need a window that is on screen, and visualRect() needs a laid-out table.
        QVERIFY(QTest::qWaitForWindowExposed(&t.view));
        QSignalSpy modify(&t.view, &KYScheduleBackupTable::sigDoubleClickedTable);
        const QPoint cell = t.view.visualRect(t.model.index(0, 1)).center();
        // Mouse events go to the viewport, since that is the widget in which an item view receives
        // them. The right button must not emit the signal, so the later count of 1 comes from the
        // left double click alone.
        QTest::mouseDClick(t.view.viewport(), Qt::RightButton, {}, cell);
        QCOMPARE(modify.count(), 0);
        QTest::mouseDClick(t.view.viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(modify.count(), 1);

    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestScheduleBackupTable)
#include "tst_schedulebackuptable.moc"
