// The scheduler list and its 10-second check driven by a clock of the test's:
// wall-clock comparisons in any zone, windows that neither skip nor repeat a
// start, midnight, gaps, and what a reload keeps.

#include "common/backup/kyscheduledispatcher.h"

#include <QTimeZone>
#include <QTest>

namespace {

backupInfo entry(const QString &name, const QDateTime &start, bool everyday = false, bool run = true)
{
    backupInfo b;
    b.run = run;
    b.siteName = name;
    b.everyday = everyday;
    b.startDl = QDateTime(start.date(), start.time(), Qt::UTC);
    b.channels = {QStringLiteral("0")};
    return b;
}

QStringList names(const QList<backupInfo> &list)
{
    QStringList out;
    for (const backupInfo &b : list)
        out << b.siteName;
    return out;
}

// A clock the test moves, in a zone of its choice.
struct TestClock
{
    QDateTime now;
    KYScheduleDispatcher::Clock clock()
    {
        return [this] { return now; };
    }
};

} // namespace

class TestScheduleDispatcher : public QObject
{
    Q_OBJECT

private slots:
    // Entries are wall-clock times: the zone the PC runs in changes nothing.
    void startAtNowIsDueTenSecondsLaterIsNot_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("Kolkata +5:30") << QByteArray("Asia/Kolkata");
        QTest::newRow("New York in summer") << QByteArray("America/New_York");
    }
    void startAtNowIsDueTenSecondsLaterIsNot()
    {
        QFETCH(QByteArray, zone);
        TestClock clock;
        clock.now = QDateTime(QDate(2024, 7, 1), QTime(8, 0), QTimeZone(zone));
        KYScheduleDispatcher dispatcher(clock.clock());
        const QDateTime wall(QDate(2024, 7, 1), QTime(8, 0));
        dispatcher.reload({entry("now", wall), entry("ten later", wall.addSecs(10)),
                           entry("nine later", wall.addMSecs(9999))});
        QCOMPARE(names(dispatcher.list()), (QStringList{"now", "ten later", "nine later"}));
        QCOMPARE(names(dispatcher.takeDue()), (QStringList{"now", "nine later"}));
        QCOMPARE(names(dispatcher.list()), QStringList{"ten later"});
        clock.now = clock.now.addSecs(10);
        QCOMPARE(names(dispatcher.takeDue()), QStringList{"ten later"});
        QVERIFY(dispatcher.isEmpty());
    }

    // Late and early timers: each start fires exactly once.
    void windowsNeitherSkipNorRepeat()
    {
        TestClock clock;
        const QDateTime base(QDate(2024, 3, 1), QTime(12, 0));
        clock.now = base;
        KYScheduleDispatcher dispatcher(clock.clock());
        QList<backupInfo> entries;
        for (int s = 0; s < 60; ++s)
            entries << entry(QString::number(s), base.addSecs(s));
        dispatcher.reload(entries);
        QStringList fired;
        for (int step : {0, 13, 7, 10, 12, 8}) {
            clock.now = clock.now.addSecs(step);
            fired += names(dispatcher.takeDue());
        }
        QStringList expected;
        for (int s = 0; s < 60; ++s)
            expected << QString::number(s);
        QCOMPARE(fired, expected);
    }

    void dailyEntriesAcrossMidnight()
    {
        TestClock clock;
        clock.now = QDateTime(QDate(2024, 3, 1), QTime(23, 59, 55));
        KYScheduleDispatcher dispatcher(clock.clock());
        const QDate old(2020, 1, 1);
        dispatcher.reload({entry("00:00:02", QDateTime(old, QTime(0, 0, 2)), true),
                           entry("23:59:58", QDateTime(old, QTime(23, 59, 58)), true),
                           entry("08:00", QDateTime(old, QTime(8, 0)), true)});
        QCOMPARE(names(dispatcher.takeDue()), (QStringList{"00:00:02", "23:59:58"}));
        clock.now = clock.now.addSecs(10);
        QVERIFY(dispatcher.takeDue().isEmpty());
        QCOMPARE(dispatcher.list().size(), 3);  // daily entries stay
        // Once a day, whatever date the entry holds.
        clock.now = QDateTime(QDate(2024, 3, 2), QTime(7, 59, 51));
        dispatcher.reload(dispatcher.list());
        QCOMPARE(names(dispatcher.takeDue()), QStringList{"08:00"});
        clock.now = clock.now.addSecs(10);
        QVERIFY(dispatcher.takeDue().isEmpty());
    }

    // The timer's first check after a reload comes some seconds later: a
    // start between the reload and that check is not skipped.
    void firstCheckCoversFromTheReload()
    {
        TestClock clock;
        const QDateTime base(QDate(2024, 3, 1), QTime(12, 0));
        clock.now = base;
        KYScheduleDispatcher dispatcher(clock.clock());
        dispatcher.reload({entry("three seconds after", base.addSecs(3))});
        clock.now = base.addSecs(8);
        QCOMPARE(names(dispatcher.takeDue()), QStringList{"three seconds after"});
    }

    // Suspend or a clock set forward: the gap is not fired entry by entry.
    void longGapsRestartAtNow()
    {
        TestClock clock;
        const QDateTime base(QDate(2024, 3, 1), QTime(12, 0));
        clock.now = base;
        KYScheduleDispatcher dispatcher(clock.clock());
        dispatcher.reload({entry("in the gap", base.addSecs(60)), entry("after", base.addSecs(3605))});
        QVERIFY(dispatcher.takeDue().isEmpty());
        clock.now = base.addSecs(3600);
        QCOMPARE(names(dispatcher.takeDue()), QStringList{"after"});
        QCOMPARE(names(dispatcher.list()), QStringList{"in the gap"});
        // The clock set back: the span starts at the new now.
        clock.now = base.addSecs(55);
        QCOMPARE(names(dispatcher.takeDue()), QStringList{"in the gap"});
    }

    void reloadKeepsWhatMayStillRun()
    {
        TestClock clock;
        clock.now = QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone("Asia/Kolkata"));
        KYScheduleDispatcher dispatcher(clock.clock());
        const QDateTime wall(QDate(2024, 3, 1), QTime(12, 0));
        dispatcher.reload({entry("past", wall.addSecs(-1)), entry("now", wall), entry("later", wall.addSecs(3600)),
                           entry("disabled", wall.addSecs(60), false, false),
                           entry("daily in the past", wall.addDays(-30), true),
                           entry("disabled daily", wall, true, false), entry("no start", QDateTime())});
        QCOMPARE(names(dispatcher.list()), (QStringList{"now", "later", "daily in the past"}));
    }
};

QTEST_GUILESS_MAIN(TestScheduleDispatcher)
#include "tst_scheduledispatcher.moc"
