// The words and names of downloads: copy status texts, the remaining time,
// split and channel file names, generated names and their folder, and the
// span a daily entry copies.

#include "common/backup/backupinfo.h"
#include "common/backup/kybackupnames.h"
#include "common/backup/kycopystatustext.h"
#include "common/unit/zarimbackup.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

// Qt Test runs each private slot as a test. One with a partner of the same name ending in _data
// runs once for each row made there, and QFETCH reads the row's columns by name.
class TestBackupTexts : public QObject
{
    Q_OBJECT

private slots:
    // Only the error word's low byte is the code.
    void errorWordsGiveTheirTexts_data()
    {
        // The values of each row must follow the columns in order and type, hence the u suffix on
        // the numbers.
        QTest::addColumn<quint32>("word");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("runner");
        // 0x104 & 0xFF is 4, the code for missing space. The dialog's texts end in a space and the
        // runner's do not; the comparison is exact, so that space counts.
        QTest::newRow("0x104") << 0x104u << "Not Enough Space " << "Not Enough Space";
        // The low byte is 0, which is no error, although the word itself is not zero.
        QTest::newRow("0x100") << 0x100u << "" << "";
        QTest::newRow("1") << 1u << "System Error " << "System Error";
        // The one code here whose wording differs between the two, beyond the trailing space.
        QTest::newRow("7") << 7u << "In progress " << "Progress Error";
        QTest::newRow("11") << 11u << "Invalid Request " << "Invalid Request";
        // 12 and 0xC are the same value in two spellings; a code without a text gives an empty
        // string, not a placeholder.
        QTest::newRow("12") << 12u << "" << "";
        QTest::newRow("0xC") << 0xCu << "" << "";
        QTest::newRow("0xFF") << 0xFFu << "" << "";
    }
    void errorWordsGiveTheirTexts()
    {
        QFETCH(quint32, word);
        QFETCH(QString, dialog);
        QFETCH(QString, runner);
        zarimResponseCopy status;
        status.errorCode = word;
        // The word takes the way through the response's error() to both lookups, so the rows above
        // 0xFF pass only if the upper bytes are dropped along that way.
        QCOMPARE(KYCopyStatusText::dialogError(status.error()), dialog);
        QCOMPARE(KYCopyStatusText::runnerError(status.error()), runner);
    }

    void statesGiveTheDialogsTexts()
    {
        QCOMPARE(KYCopyStatusText::dialogState(ZARIM_COPY_STATE_COMPLETE), QStringLiteral("Download completed "));
        QCOMPARE(KYCopyStatusText::dialogState(ZARIM_COPY_STATE_NEXT_DISK), QStringLiteral("Put the next disk.... "));
        QCOMPARE(KYCopyStatusText::dialogState(ZARIM_COPY_STATE_TIMEOUT), QStringLiteral("Time out "));
        // A copy in progress has no state text, and neither has the number 12: both give an empty
        // string.
        QVERIFY(KYCopyStatusText::dialogState(ZARIM_COPY_STATE_PROGRESS).isEmpty());
        QVERIFY(KYCopyStatusText::dialogState(12).isEmpty());
    }

    void remainingTimeInBothWordings_data()
    {
        QTest::addColumn<quint32>("seconds");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("runner");
        // No time left gives no text at all, rather than "0second".
        QTest::newRow("0") << 0u << "" << "";
        QTest::newRow("1") << 1u << "1second remaining.... " << "1second remaining...";
        QTest::newRow("45") << 45u << "45seconds remaining.... " << "45seconds remaining...";
        // 60 is still told in seconds; minutes begin at 61, which is 1 minute and 1 second.
        QTest::newRow("60") << 60u << "60seconds remaining.... " << "60seconds remaining...";
        QTest::newRow("61") << 61u << "1minute 1second remaining.... " << "1minute 1second remaining...";
        QTest::newRow("75") << 75u << "1minute 15seconds remaining.... " << "1minute 15seconds remaining...";
        // 120 is 2 x 60 + 0: the seconds are kept even when they are 0, and 0 takes the singular,
        // as the plural starts at 2. The dialog ends in four dots and a space, the runner in three
        // dots.
        QTest::newRow("120") << 120u << "2minutes 0second remaining.... " << "2minutes 0second remaining...";
        QTest::newRow("125") << 125u << "2minutes 5seconds remaining.... " << "2minutes 5seconds remaining...";
    }
    void remainingTimeInBothWordings()
    {
        QFETCH(quint32, seconds);
        QFETCH(QString, dialog);
        QFETCH(QString, runner);
        QCOMPARE(KYCopyStatusText::dialogRemaining(seconds), dialog);
        QCOMPARE(KYCopyStatusText::runnerRemaining(seconds), runner);
    }

    void splitNames_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("parts");
        // Part 0 is the target unchanged; from part 1 on the number goes before the extension.
        QTest::newRow("site.qbv") << "/rec/site.qbv" << QStringList{"/rec/site.qbv", "/rec/site_1.qbv", "/rec/site_2.qbv"};
        // An extension all in capitals is recognised too, and keeps its case.
        QTest::newRow("site.EXE") << "/rec/site.EXE" << QStringList{"/rec/site.EXE", "/rec/site_1.EXE", "/rec/site_2.EXE"};
        // Mixed case is not recognised as an extension, so the number goes to the very end, as it
        // does for a name without one.
        QTest::newRow("site.Qbv") << "/rec/site.Qbv" << QStringList{"/rec/site.Qbv", "/rec/site.Qbv_1", "/rec/site.Qbv_2"};
        QTest::newRow("no extension") << "/rec/site" << QStringList{"/rec/site", "/rec/site_1", "/rec/site_2"};
    }
    void splitNames()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, parts);
        for (int i = 0; i < parts.size(); ++i)
            QCOMPARE(KYBackupNames::splitName(target, i), parts.at(i));
    }

    void formatChangesTheExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("result");
        // The int casts match the column's type. A known extension in capitals is replaced, and
        // the new one is in small letters.
        QTest::newRow("clip.QBV to EXE") << "clip.QBV" << int(BACKUP_FORMAT_EXE) << "clip.exe";
        // Mixed case does not count as an extension here either: it stays part of the name and the
        // new one is appended.
        QTest::newRow("clip.Qbv to EXE") << "clip.Qbv" << int(BACKUP_FORMAT_EXE) << "clip.Qbv.exe";
        // An empty name must not turn into a bare ".exe".
        QTest::newRow("empty stays") << "" << int(BACKUP_FORMAT_EXE) << "";
        QTest::newRow("clip.exe to QBV") << "clip.exe" << int(BACKUP_FORMAT_QBV) << "clip.qbv";
    }
    void formatChangesTheExtension()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(QString, result);
        QCOMPARE(KYBackupNames::withExtension(name, format), result);
    }

    void channelAndUnitNames()
    {
        // Channel 0 gets its suffix like the others, unlike part 0 of a split name.
        QCOMPARE(KYBackupNames::withChannel(QStringLiteral("/d/a.mp4"), 0), QStringLiteral("/d/a_CH0.mp4"));
        QCOMPARE(KYBackupNames::withChannel(QStringLiteral("/d/a.MP4"), 3), QStringLiteral("/d/a_CH3.MP4"));
        QCOMPARE(KYBackupNames::withChannel(QStringLiteral("/d/a"), 3), QStringLiteral("/d/a_CH3"));
        // Here the extension is matched in whatever case, unlike in splitName and withExtension;
        // extensions other than qbv stay.
        QCOMPARE(KYBackupNames::unitMediaName(QStringLiteral("clip.QbV")), QStringLiteral("clip"));
        QCOMPARE(KYBackupNames::unitMediaName(QStringLiteral("clip.avi")), QStringLiteral("clip.avi"));
    }

    // The dialog's example: Lobby Cam, 3/5/2013 10:00:00 AM to 11:00:00 AM.
    void generatedNames()
    {
        // UTC keeps the expected name independent of the machine's time zone.
        const QDateTime from(QDate(2013, 3, 5), QTime(10, 0), Qt::UTC);
        const QDateTime to(QDate(2013, 3, 5), QTime(11, 0), Qt::UTC);
        const QString span = KYBackupNames::spanName(QStringLiteral("Lobby Cam"), from, to, QStringLiteral("M/d/yyyy"),
                                                     QStringLiteral("h:mm:ss AP"), QStringLiteral("qbv"));
        // Taking out the slashes turns 3/5/2013 into 352013, and taking out the colons and the
        // space turns 10:00:00 AM into 100000AM. The sanitizer below must reach the same name from
        // the same raw span.
        QCOMPARE(KYBackupNames::removeCharacters(span, QLatin1String(KYBackupNames::kDialogNameCharacters)),
                 QStringLiteral("LobbyCam_352013-100000AM_352013-110000AM.qbv"));
        QCOMPARE(KYBackupNames::sanitizedLocalName(span), QStringLiteral("LobbyCam_352013-100000AM_352013-110000AM.qbv"));
        // A unit's site name cannot lead out of the folder nor hide in it.
        QCOMPARE(KYBackupNames::sanitizedLocalName(QStringLiteral("../../etc/x:y*\"\n")), QStringLiteral("....etcxy"));
        // Left as they are, such names would mean the parent folder or a hidden entry, so nothing
        // remains of them and the caller gets an empty name.
        QVERIFY(KYBackupNames::sanitizedLocalName(QStringLiteral("..")).isEmpty());
        QVERIFY(KYBackupNames::sanitizedLocalName(QStringLiteral(" . ")).isEmpty());
    }

    void localTargetsStayInTheirFolder()
    {
        QTemporaryDir home;
        // The order matters: without a Downloads folder the file goes straight into the home
        // folder, and once the folder exists the same call leads into it.
        QCOMPARE(KYBackupNames::localTargetPath(home.path(), QStringLiteral("a.qbv")), home.path() + "/a.qbv");
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Downloads")));
        QCOMPARE(KYBackupNames::localTargetPath(home.path(), QStringLiteral("a.qbv")),
                 home.path() + "/Downloads/a.qbv");
        // An empty path is the refusal, given for a name that climbs out as well as for one that
        // is empty.
        QVERIFY(KYBackupNames::localTargetPath(home.path(), QStringLiteral("../a.qbv")).isEmpty());
        QVERIFY(KYBackupNames::localTargetPath(home.path(), QStringLiteral("..")).isEmpty());
        QVERIFY(KYBackupNames::localTargetPath(home.path(), QString()).isEmpty());
    }

    // 22:00 to 02:00: started at 03:00 it copies last night, at 01:00 the
    // night before; To at the start's time of day is today's.
    void dailySpans_data()
    {
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<QTime>("start");
        // Both day columns are offsets from today, the date on which the copy starts.
        QTest::addColumn<int>("fromDays");
        QTest::addColumn<int>("toDays");
        // 02:00 has passed by 03:00, so To is today's; From is later in the day than To, so it
        // belongs to the day before.
        QTest::newRow("22-02 at 03") << QTime(22, 0) << QTime(2, 0) << QTime(3, 0) << -1 << 0;
        // 02:00 is still ahead at 01:00, so To falls back to yesterday and From to the day before
        // that.
        QTest::newRow("22-02 at 01") << QTime(22, 0) << QTime(2, 0) << QTime(1, 0) << -2 << -1;
        QTest::newRow("to at start") << QTime(1, 0) << QTime(3, 0) << QTime(3, 0) << 0 << 0;
        // From is earlier than To and both have passed, so the whole span lies within today.
        QTest::newRow("10-11 at 12") << QTime(10, 0) << QTime(11, 0) << QTime(12, 0) << 0 << 0;
    }
    void dailySpans()
    {
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        QFETCH(QTime, start);
        QFETCH(int, fromDays);
        QFETCH(int, toDays);
        // The day after a leap day: offsets of -1 and -2 give 29 and 28 February, so the rows also
        // cross a month's end.
        const QDate today(2024, 3, 1);
        backupInfo info;
        info.everyday = true;
        // Only the times of day matter in these three values; their old dates must not show in the
        // result.
        info.from = QDateTime(QDate(2020, 1, 1), from, Qt::UTC);
        info.to = QDateTime(QDate(2020, 1, 1), to, Qt::UTC);
        info.startDl = QDateTime(QDate(2020, 1, 2), start, Qt::UTC);
        backupEverydaySpan(&info, today);
        QCOMPARE(info.from, QDateTime(today.addDays(fromDays), from, Qt::UTC));
        QCOMPARE(info.to, QDateTime(today.addDays(toDays), to, Qt::UTC));
    }

    // Midnight of 2 January in Kolkata is 5 h 30 min earlier in UTC, which would give 66600; by
    // its fields it is one full day, 86400.
    void unitSecondsAreWallClock()
    {
        QCOMPARE(backupUnitSeconds(QDateTime(QDate(1970, 1, 1), QTime(0, 1), Qt::UTC)), 60u);
        // A local date-time counts by its fields, not by the moment it denotes.
        QCOMPARE(backupUnitSeconds(QDateTime(QDate(1970, 1, 2), QTime(0, 0), QTimeZone("Asia/Kolkata"))), 86400u);
        // An invalid date-time counts as 0, the same value as the start of 1970.
        QCOMPARE(backupUnitSeconds(QDateTime()), 0u);
    }
};

QTEST_GUILESS_MAIN(TestBackupTexts)
#include "tst_backuptexts.moc"
