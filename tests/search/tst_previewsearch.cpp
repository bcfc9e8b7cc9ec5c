/*
 * Drives the preview search dialog through its whole run: the check of the recorded span, the
 * editors, the login, the thumbnail request, the arriving pictures, and then playback, saving and
 * printing. FakeWebUnit plays the unit where exact bytes or the moment of an answer matter; an
 * emulator process does where a table of recordings or a faulty reply is wanted. Message boxes are
 * answered and kept by a ModalBoxes made anew for each test. Captured log lines add up over the
 * run, so tests that repeat a message compare counts before and after. The site is declared before
 * the dialog, which is handed a pointer to it.
 */
#include "client/search/kypreviewer.h"
#include "client/search/kypreviewsearch.h"
#include "common/search/kyrawconnect.h"
#include "searchfixture.h"
#include "tests/support/dialogactions.h"
#include "tests/support/messagecapture.h"
#include "tests/support/modalanswer.h"
#include "tests/support/pdfpages.h"
#include "tests/support/modalboxes.h"
#include "tests/support/testpart.h"
#include "thumbnailreply.h"

#include "ui_kypreviewsearch.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace searchfixture;

namespace {

const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
// The head of a reply and its parts must carry the same id, as it is part of the boundary between
// them.
const QByteArray kId = "P0q1R2s3T4";

// How the dialog's waits are timed: as the program has them, or short, for
// the tests of a wait that runs out. A run that ends on the unit's answer
// keeps the program's waits: on a busy machine a short one could run out
// before the answer is in.
enum class Waits { Program, Short };
// Length of one "second" of the dialog's waits, in milliseconds: a wait of 30 of them would be
// over after 1.2 s.
constexpr int kShortSecondMs = 40;

// The dialog as the main window makes it.
KYPreviewSearch *openDialog(siteInfo &site, Waits waits = Waits::Program)
{
    // The dialog has no parent and is deleted when it closes. Tests in which it stays open hold it
    // in a unique_ptr; where it may close by itself they use a QPointer, because a unique_ptr
    // would delete it a second time.
    auto *dialog = new KYPreviewSearch(&site, kDateTimeFormat, kDateFormat, kTimeFormat);
    if (waits == Waits::Short)
        dialog->setWaitSecondLength(kShortSecondMs);
    return dialog;
}

// Sets the start editors, then the level (as an operator types them).
void setStart(KYPreviewSearch *dialog, const QDateTime &start, int level)
{
    dialog->form()->comboBoxInterval->setCurrentIndex(level);
    dialog->form()->dateEdit->setDate(start.date());
    // The date goes first because the time is held against the recorded span on the day shown.
    // With the editor still on a last day that ends at 17:59, a 20:00 meant for the day before
    // would be cut to 17:59.
    dialog->form()->timeEdit->setTime(start.time());
}

QDateTime editorStart(KYPreviewSearch *dialog)
{
    // Built as UTC, like the values of wall(), so that a comparison does not depend on the time
    // zone of the machine.
    return wall(dialog->form()->dateEdit->date().year(), dialog->form()->dateEdit->date().month(),
                dialog->form()->dateEdit->date().day(), dialog->form()->timeEdit->time().hour(),
                dialog->form()->timeEdit->time().minute(), dialog->form()->timeEdit->time().second());
}

QDateTime editorEnd(KYPreviewSearch *dialog)
{
    return QDateTime(dialog->form()->intervalEndDate->date(), dialog->form()->intervalEndTime->time(), Qt::UTC);
}

// A reply of pictures at the given times (the unit's file-name form).
QByteArray replyOf(const QList<QDateTime> &times, const QByteArray &picture)
{
    // Head, one part per time and the closing boundary follow each other without a gap. The time
    // travels in the part's file name, which is where the dialog has to read it from.
    QByteArray reply = thumbnailreply::head(kId);
    for (const QDateTime &t : times)
        reply += thumbnailreply::part(kId, t.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")).toLatin1(), picture);
    return reply + thumbnailreply::end(kId);
}

// Chooses a thumbnail of the given time as the operator would: it arrives in
// the grid and is clicked.
void choose(KYPreviewSearch *dialog, const QDateTime &time, bool dst = false)
{
    // The "true" asks the grid to choose the picture on arrival, which it does as long as no other
    // is chosen. No login or request is involved.
    dialog->grid()->addItem(jpeg(Qt::red), time, time.toString(kDateTimeFormat), true, dialog->contextMenu(), dst,
                            false);
}

bool logged(const QString &text)
{
    // Looks through the lines captured so far, earlier tests included. Where a line may already be
    // there from before, loggedCount() is the one to use.
    for (const QString &line : capturedMessages())
        if (line.contains(text))
            return true;
    return false;
}

int loggedCount(const QString &text)
{
    // Counts lines, not occurrences. Taken before and after an action, the difference is what the
    // action added.
    int n = 0;
    for (const QString &line : capturedMessages())
        n += line.contains(text) ? 1 : 0;
    return n;
}

} // namespace

class TestPreviewSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test and each data row, so "seen" starts out empty and a test can compare
    // the full list of boxes.
    void init() { m_boxes = std::make_unique<ModalBoxes>(); }
    // Runs after the test function has returned, so a box that appears while its dialog is being
    // destroyed is still answered.
    void cleanup() { m_boxes.reset(); }
    void spanChecksWhenShown_data();
    void spanChecksWhenShown();
    void firstState();
    void editorsStayInTheRecordedSpan();
    void requestByteForByteAndNoSecretInTheTrace();
    void dstStartSendsStimeDst();
    void playbackOffset_data();
    void playbackOffset();
    void zoomDownAndUp();
    void upToTheDayLevel();
    void imageLossIsLoggedNotFilled();
    void pictureInsideTheStartCutIsDropped();
    void waitsRunningOut_data();
    void waitsRunningOut();
    void connectionErrorKeepsTheDialog();
    void pictureOfAnEarlierSearchIsDropped();
    void channelChangeClearsAndStartsNothing();
    void saveSuggestsTheNameAndKeepsTheBytes();
    void printsTimeSiteChannelAndPicture();
    void emulatorDayLevelAndNoVideo();
    void emulatorFaults_data();
    void emulatorFaults();
    void refusedLoginClosesTheDialog();

private:
    // Shared by the tests for the files they write. The recording table has one fixed name in it,
    // so each emulator test overwrites the table of the one before.
    QTemporaryDir m_dir;
    // Every message box of a test is answered and kept.
    std::unique_ptr<ModalBoxes> m_boxes;
};

void TestPreviewSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // From here on log lines are kept for logged() and loggedCount().
    captureMessages();
}

void TestPreviewSearch::spanChecksWhenShown_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("message");
    QTest::newRow("no recording") << QDateTime::fromSecsSinceEpoch(0, Qt::UTC)
                                  << QDateTime::fromSecsSinceEpoch(0, Qt::UTC)
                                  << "No recording data.\nRetry after recording.";
    // The dialog starts 5 s after the recorded start and ends 60 s before the recorded end. 60 s
    // of recording would leave 10:00:05 to 10:00:00, a start after the end.
    QTest::newRow("60 s") << wall(2012, 5, 1, 10) << wall(2012, 5, 1, 10, 1)
                          << "Abnoraml recording data.\nRetry after recording.";
    QTest::newRow("a day") << wall(2012, 5, 1, 10) << wall(2012, 5, 2, 10) << QString();
}

void TestPreviewSearch::spanChecksWhenShown()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QString, message);
    // Port 1 stands in wherever a test starts no search, as nothing connects to it.
    siteInfo s = site(1, start, end);
    ModalBoxes &boxes = *m_boxes;
    QPointer<KYPreviewSearch> dialog = openDialog(s);
    dialog->show();
    if (message.isEmpty()) {
        // Leaves time for a box that would come up late, so that the empty list below means
        // something.
        QTest::qWait(100);
        QVERIFY(dialog);
        QVERIFY(boxes.seen.isEmpty());
        // This dialog was not closed, and a QPointer does not own what it points to.
        delete dialog;
        return;
    }
    QTRY_VERIFY(dialog.isNull()); // closing deletes it
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(boxes.seen.first().title, QStringLiteral("Dravik Lumoran Tessiv Pro"));
}

void TestPreviewSearch::firstState()
{
    siteInfo s = site(1, wall(2012, 5, 1, 9, 30), wall(2012, 5, 3, 18));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    Ui_KYPreviewSearch *ui = dialog->form();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Preview Search - Lobby"));
    QCOMPARE(dialog->width(), 1000);
    QCOMPARE(ui->comboBoxCh->count(), 4);
    QCOMPARE(ui->comboBoxCh->itemText(3), QStringLiteral("4"));
    QCOMPARE(ui->comboBoxInterval->currentText(), QStringLiteral("1 day"));
    // The last recorded day from midnight; the end at the recorded end less 60 s.
    QCOMPARE(editorStart(dialog.get()), wall(2012, 5, 3));
    QCOMPARE(editorEnd(dialog.get()), wall(2012, 5, 3, 17, 59));
    // The recorded start is 09:30:00; the dialog shows it, and uses it as the earliest start, 5 s
    // later.
    QCOMPARE(ui->recStart->text(), QStringLiteral("2012-05-01 09:30:05"));
    QVERIFY(ui->checkBoxDST->isHidden());
    // These buttons all work on a chosen picture, and none is chosen yet.
    for (QPushButton *b : {ui->pushBtnUp, ui->pushBtnDown, ui->pushBtnPlayback, ui->pushBtnSave, ui->pushBtnPrint})
        QVERIFY(!b->isEnabled());
    QVERIFY(ui->labelSeletedDateTime->text().isEmpty());

    // Recorded only on one day: the start is the recorded start.
    siteInfo one = site(1, wall(2012, 5, 1, 9, 30), wall(2012, 5, 1, 18));
    std::unique_ptr<KYPreviewSearch> sameDay(openDialog(one));
    // Midnight of 1 May lies before anything was recorded, so the first usable moment takes its
    // place.
    QCOMPARE(editorStart(sameDay.get()), wall(2012, 5, 1, 9, 30, 5));
}

void TestPreviewSearch::editorsStayInTheRecordedSpan()
{
    siteInfo s = site(1, wall(2012, 5, 1, 9, 30), wall(2012, 5, 3, 18));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    Ui_KYPreviewSearch *ui = dialog->form();
    // After the recorded end: back to its day, and on that day to its time.
    ui->dateEdit->setDate(QDate(2012, 5, 9));
    // Only the day is pulled back. The midnight set on opening stays, because 3 May 00:00 is
    // inside the span.
    QCOMPARE(editorStart(dialog.get()), wall(2012, 5, 3));
    ui->timeEdit->setTime(QTime(20, 0));
    QCOMPARE(editorStart(dialog.get()), wall(2012, 5, 3, 17, 59));
    // Before the recorded start: up to its day, and on that day to its time.
    ui->dateEdit->setDate(QDate(2012, 4, 20));
    // The 17:59 left by the step before stays as well, being later than 09:30:05 on 1 May. The
    // steps here build on each other, so their order matters.
    QCOMPARE(editorStart(dialog.get()), wall(2012, 5, 1, 17, 59));
    ui->timeEdit->setTime(QTime(6, 0));
    QCOMPARE(editorStart(dialog.get()), wall(2012, 5, 1, 9, 30, 5));
    // "1 hour" 10 hours before the end: the end editors show the recorded end, disabled.
    setStart(dialog.get(), wall(2012, 5, 3, 7, 59), KYPreviewSearch::LevelHour);
    // The "1 hour" level covers 48 hours. From 3 May 07:59 that would reach 5 May, so the recorded
    // end less 60 s is shown instead.
    QCOMPARE(editorEnd(dialog.get()), wall(2012, 5, 3, 17, 59));
    QVERIFY(!ui->intervalEndDate->isEnabled());
    // "1 day": an end before the start is raised to it, one after the end lowered.
    setStart(dialog.get(), wall(2012, 5, 2, 8), KYPreviewSearch::LevelDay);
    // At the day level the end belongs to the operator, while the finer levels work it out from
    // the start.
    QVERIFY(ui->intervalEndDate->isEnabled());
    ui->intervalEndDate->setDate(QDate(2012, 5, 1));
    QCOMPARE(ui->intervalEndDate->date(), QDate(2012, 5, 2));
    ui->intervalEndDate->setDate(QDate(2012, 6, 1));
    QCOMPARE(editorEnd(dialog.get()), wall(2012, 5, 3, 17, 59));
}

void TestPreviewSearch::requestByteForByteAndNoSecretInTheTrace()
{
    FakeWebUnit unit;
    const QByteArray picture = jpeg(Qt::green);
    // The lambda keeps references to locals of the test, which is fine because they live until the
    // test returns. The three pictures go out in one write, as complete parts.
    unit.onThumbnail = [&](QTcpSocket *socket, const QByteArray &) {
        socket->write(replyOf({wall(2012, 2, 22, 10), wall(2012, 2, 22, 11), wall(2012, 2, 22, 12)}, picture));
    };
    // A password unlike the default one, which is the same word as the user name and would turn up
    // in the log for other reasons.
    siteInfo s = site(unit.port(), wall(2012, 2, 20), wall(2012, 2, 25), "Lobby", "s3cr3t-Pw");
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    ModalBoxes &boxes = *m_boxes;
    dialog->form()->comboBoxCh->setCurrentIndex(1);
    setStart(dialog.get(), wall(2012, 2, 22, 10), KYPreviewSearch::LevelHour);
    // Marks where this search's lines begin, so the lines of earlier tests are left out of the
    // check for secrets.
    const int before = capturedMessages().size();
    dialog->form()->pushBtnSearch->click();
    QTRY_COMPARE(dialog->grid()->count(), 3);
    // The channel is counted from 1, so index 1 gives ch=2. The end is 48 hours after the start,
    // and count takes in both ends: 48 hours at 3600 s make 48 steps and 49 pictures.
    const QByteArray expected =
        "GET /getthumbnail.cgi?tok-7f3a9c51&ch=2&stime=y2012m02d22h10m00s00&etime=y2012m02d24h10m00s00"
        "&interval=3600&count=49 HTTP/1.1\r\nHost: 127.0.0.1:" +
        QByteArray::number(unit.port()) + "\r\nConnnection: keep-alive\r\n\r\n";
    QCOMPARE(unit.thumbnailRequests, QList<QByteArray>{expected});
    // The third picture can be in the grid before the end of the reply has been handled, hence a
    // wait here and not a plain check.
    QTRY_VERIFY(!dialog->waiting());
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(dialog->grid()->itemAt(2)->caption(), QStringLiteral("2012-02-22 12:00:00"));

    // Neither the password, its Base64, nor the session token reached the log.
    const QStringList lines = capturedMessages().mid(before);
    // Without any line the loop below would pass and prove nothing.
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines) {
        for (const char *secret : {"s3cr3t-Pw", "czNjcjN0LVB3", "tok-7f3a9c51"})
            QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
    }
    // The commands are still logged, so the secrets are not missing just because the lines are.
    QVERIFY(logged(QStringLiteral("CGI Login cmd:")));
    QVERIFY(logged(QStringLiteral("send command:")));
}

void TestPreviewSearch::dstStartSendsStimeDst()
{
    FakeWebUnit unit;
    siteInfo s = site(unit.port(), wall(2012, 10, 20), wall(2012, 10, 30));
    // Summer time ends on 28 October at 02:00, given in seconds of the day, and the clock goes
    // back by 3600 s. The hour from 02:00 to 03:00 therefore comes twice.
    s.dstBias = 3600;
    s.dstEndMonth = 10;
    s.dstEndDay = 28;
    s.dstEndTime = 2 * 3600;
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    setStart(dialog.get(), wall(2012, 10, 28, 2, 30), KYPreviewSearch::LevelHour);
    // The dialog is not shown in this test, so isVisible() is false for its children. isHidden()
    // tells whether the box itself was hidden.
    QVERIFY(dialog->form()->checkBoxDST->isVisible() || !dialog->form()->checkBoxDST->isHidden());
    QVERIFY(dialog->form()->checkBoxDST->isChecked());
    dialog->form()->pushBtnSearch->click();
    QTRY_COMPARE(unit.thumbnailRequests.size(), 1);
    // The start goes out as "stime.dst" instead of "stime". 48 hours would end on 30 October
    // 02:30, past the recorded end at midnight, so the end is cut to 60 s before it: 29 October
    // 23:59.
    QVERIFY(unit.thumbnailRequests.first().contains(
        "&ch=1&stime.dst=y2012m10d28h02m30s00&etime=y2012m10d29h23m59s00&interval=3600"));
    // An hour outside the repeated one hides the box again.
    setStart(dialog.get(), wall(2012, 10, 28, 4, 0), KYPreviewSearch::LevelHour);
    QVERIFY(dialog->form()->checkBoxDST->isHidden());
    QVERIFY(!dialog->form()->checkBoxDST->isChecked());
}

void TestPreviewSearch::playbackOffset_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<int>("offset");
    // The 59 seconds make no difference: the time still counts as the end time.
    QTest::newRow("the end time") << wall(2012, 10, 28, 2, 0, 59) << 0;
    QTest::newRow("the end time plus the bias") << wall(2012, 10, 28, 3, 0, 0) << 0;
    QTest::newRow("inside the repeated hour") << wall(2012, 10, 28, 2, 30) << -1;
    // The right time of day on the wrong date gives -1 as well.
    QTest::newRow("another day") << wall(2012, 10, 27, 2, 0) << -1;
}

void TestPreviewSearch::playbackOffset()
{
    QFETCH(QDateTime, time);
    QFETCH(int, offset);
    siteInfo s = site(1, wall(2012, 10, 20), wall(2012, 10, 30));
    s.dstBias = 3600;
    s.dstEndMonth = 10;
    s.dstEndDay = 28;
    s.dstEndTime = 2 * 3600;
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    // Set before the picture is chosen, since a change of channel empties the grid and the choice
    // with it.
    dialog->form()->comboBoxCh->setCurrentIndex(2);
    QSignalSpy playback(dialog.get(), &KYPreviewSearch::sigSetPlayback);
    choose(dialog.get(), time, true);
    dialog->form()->pushBtnPlayback->click();
    QCOMPARE(playback.count(), 1);
    // Playback gets the channel counted from 0, unlike the "ch" of a thumbnail request.
    QCOMPARE(playback.first().at(0).toInt(), 2);
    QCOMPARE(playback.first().at(1).toDateTime(), time);
    QCOMPARE(playback.first().at(2).toBool(), true);
    QCOMPARE(playback.first().at(3).toInt(), offset);
}

void TestPreviewSearch::zoomDownAndUp()
{
    FakeWebUnit unit;
    siteInfo s = site(unit.port(), wall(2012, 5, 1), wall(2012, 5, 9));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    setStart(dialog.get(), wall(2012, 5, 3, 0), KYPreviewSearch::LevelHour);
    choose(dialog.get(), wall(2012, 5, 3, 12));
    QCOMPARE(dialog->form()->labelSeletedDateTime->text(), QStringLiteral("2012-05-03 12:00:00"));
    dialog->form()->pushBtnDown->click();
    QCOMPARE(dialog->form()->comboBoxInterval->currentText(), QStringLiteral("10 mins"));
    // The "10 mins" level covers two hours, and the chosen time is put in the middle: 12:00 less
    // one hour to 12:00 plus one hour.
    QCOMPARE(editorStart(dialog.get()), wall(2012, 5, 3, 11));
    QCOMPARE(editorEnd(dialog.get()), wall(2012, 5, 3, 13));
    // The choice survives: Up goes from 12:00 again, a day back at "1 hour".
    QCOMPARE(dialog->chosenTime(), wall(2012, 5, 3, 12));
    dialog->form()->pushBtnUp->click();
    QCOMPARE(dialog->form()->comboBoxInterval->currentText(), QStringLiteral("1 hour"));
    // Again the chosen time is the middle, now of 48 hours, so the start lies 24 hours before 3
    // May 12:00.
    QCOMPARE(editorStart(dialog.get()), wall(2012, 5, 2, 12));
    // The second login was still queued when the first came back: the token
    // serves the request of the last step.
    QTRY_COMPARE(unit.thumbnailRequests.size(), 1);
    QVERIFY(unit.thumbnailRequests.first().contains("&stime=y2012m05d02h12m00s00&"));
}

void TestPreviewSearch::upToTheDayLevel()
{
    FakeWebUnit unit;
    siteInfo s = site(unit.port(), wall(2012, 5, 1), wall(2012, 5, 9));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    setStart(dialog.get(), wall(2012, 5, 1, 8), KYPreviewSearch::LevelDay);
    // The end can be edited at the day level only, so it is set before the switch to "1 hour".
    // Going up later has to bring this end back.
    dialog->form()->intervalEndDate->setDate(QDate(2012, 5, 6));
    dialog->form()->intervalEndTime->setTime(QTime(20, 0));
    dialog->form()->comboBoxInterval->setCurrentIndex(KYPreviewSearch::LevelHour);
    choose(dialog.get(), wall(2012, 5, 3, 14));
    dialog->form()->pushBtnUp->click();
    QCOMPARE(dialog->level(), int(KYPreviewSearch::LevelDay));
    // The start takes its time of day, 14:00, from the chosen picture, while its date is 1 May.
    QCOMPARE(editorStart(dialog.get()), wall(2012, 5, 1, 14));
    QCOMPARE(editorEnd(dialog.get()), wall(2012, 5, 6, 20));
    QVERIFY(dialog->form()->intervalEndDate->isEnabled());
    // The request of the day level: one picture per day, start to end.
    QTRY_COMPARE(unit.thumbnailRequests.size(), 1);
    // From 1 May 14:00 to 6 May 20:00 there are 5 whole days, which makes 6 pictures. The space
    // after the number keeps a count such as 60 from matching.
    QVERIFY(unit.thumbnailRequests.first().contains("&interval=86400&count=6 "));
}

void TestPreviewSearch::imageLossIsLoggedNotFilled()
{
    FakeWebUnit unit;
    unit.onThumbnail = [](QTcpSocket *socket, const QByteArray &) {
        // At one picture every 10 minutes, those of 10:10 and 10:20 are missing between the two
        // sent here.
        socket->write(replyOf({wall(2012, 5, 2, 10), wall(2012, 5, 2, 10, 30)}, jpeg(Qt::blue)));
    };
    siteInfo s = site(unit.port(), wall(2012, 5, 1), wall(2012, 5, 9));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    setStart(dialog.get(), wall(2012, 5, 2, 10), KYPreviewSearch::LevelTenMinutes);
    const int before = loggedCount(QStringLiteral("Image loss. Expecting Time:"));
    dialog->form()->pushBtnSearch->click();
    QTRY_COMPARE(dialog->grid()->count(), 2);
    // One line for each missing time in the gap. The grid count above shows that nothing was put
    // in their places.
    QCOMPARE(loggedCount(QStringLiteral("Image loss. Expecting Time:")) - before, 2);
    // Two hours at 600 s are 12 steps, so 13 pictures.
    QVERIFY(unit.thumbnailRequests.first().contains("&interval=600&count=13 "));
}

void TestPreviewSearch::pictureInsideTheStartCutIsDropped()
{
    FakeWebUnit unit;
    const QDateTime first = wall(2012, 5, 1, 8);
    unit.onThumbnail = [first](QTcpSocket *socket, const QByteArray &) {
        // The earliest usable time is 5 s after the recorded start. The picture at 3 s falls
        // before it and is dropped, the one at 6 s stays.
        socket->write(replyOf({first.addSecs(3), first.addSecs(6)}, jpeg(Qt::blue)));
    };
    siteInfo s = site(unit.port(), first, wall(2012, 5, 9));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    setStart(dialog.get(), first, KYPreviewSearch::LevelSecond);
    dialog->form()->pushBtnSearch->click();
    // There is no connection before the request either, so both conditions are needed to tell that
    // the reply is over.
    QTRY_VERIFY(unit.thumbnailRequests.size() == 1 && !dialog->thumbnailConnection());
    QCOMPARE(dialog->grid()->count(), 1);
    QCOMPARE(dialog->grid()->itemAt(0)->time(), first.addSecs(6));
    QVERIFY(logged(QStringLiteral("No Video jpeg img.")));
}

void TestPreviewSearch::waitsRunningOut_data()
{
    QTest::addColumn<bool>("loginAnswered");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    // Without a login answer there is no token and no thumbnail request, so the wait that runs out
    // is the login's.
    QTest::newRow("login unanswered") << false << QByteArray() << "No response from DVR(Login fail).\nRetry searching.";
    QTest::newRow("request unanswered") << true << QByteArray() << "No response from DVR.\nRetry searching.";
    QByteArray stalled = replyOf({wall(2012, 5, 2, 10)}, jpeg(Qt::blue));
    // The closing boundary takes 25 of the 40 bytes and the CR LF before it 2, so 13 bytes of the
    // picture are missing and the announced length is not reached.
    stalled.chop(40); // in the middle of the picture
    // No message is expected here: once a reply has begun, the wait ends the search without a box.
    QTest::newRow("picture stalls") << true << stalled << QString();
}

void TestPreviewSearch::waitsRunningOut()
{
    QFETCH(bool, loginAnswered);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    FakeWebUnit unit;
    unit.answerLogin = loginAnswered;
    // In the row with an empty reply this write sends nothing, so the request stays unanswered
    // with its connection open.
    unit.onThumbnail = [reply](QTcpSocket *socket, const QByteArray &) { socket->write(reply); };
    siteInfo s = site(unit.port(), wall(2012, 5, 1), wall(2012, 5, 9));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s, Waits::Short));
    ModalBoxes &boxes = *m_boxes;
    setStart(dialog.get(), wall(2012, 5, 2, 10), KYPreviewSearch::LevelHour);
    // Each row of this test logs the same line, so it is the increase that counts.
    const int closes = loggedCount(QStringLiteral("Close searching by timer."));
    dialog->form()->pushBtnSearch->click();
    QTRY_COMPARE_WITH_TIMEOUT(loggedCount(QStringLiteral("Close searching by timer.")), closes + 1, 10000);
    QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(!dialog->thumbnailConnection());
    QVERIFY(!dialog->waiting());
    // The search must not leave a wait cursor behind for the whole application.
    QVERIFY(!QApplication::overrideCursor());
}

void TestPreviewSearch::connectionErrorKeepsTheDialog()
{
    FakeWebUnit unit;
    siteInfo s = site(unit.port(), wall(2012, 5, 1), wall(2012, 5, 9));
    QPointer<KYPreviewSearch> dialog = openDialog(s);
    ModalBoxes &boxes = *m_boxes;
    setStart(dialog, wall(2012, 5, 2, 10), KYPreviewSearch::LevelHour);
    // The unit answers the login, then takes no connection any more.
    connect(&unit.server, &QTcpServer::newConnection, this, [&unit] { unit.server.close(); });
    // Slots run in the order they were connected, so the unit takes the login's socket before the
    // server closes. The login can still be answered, and the thumbnail connection that follows is
    // refused.
    dialog->form()->pushBtnSearch->click();
    QTRY_COMPARE(boxes.texts(), QStringList{QStringLiteral("Connection failed.\nRetry searching.")});
    // A failed connection leaves the dialog open for another try, unlike a refused login.
    QVERIFY(dialog);
    QVERIFY(!dialog->thumbnailConnection());
    QTRY_VERIFY(!dialog->waiting());
    delete dialog;
}

void TestPreviewSearch::pictureOfAnEarlierSearchIsDropped()
{
    FakeWebUnit unit;
    const QByteArray old = jpeg(Qt::red), fresh = jpeg(Qt::green);
    unit.onThumbnail = [&unit, &old, &fresh](QTcpSocket *socket, const QByteArray &) {
        // The unit adds a request to its list before it calls this function, so the first search
        // sees a size of 1.
        if (unit.thumbnailRequests.size() == 1) {
            // The first search gets one part, then the rest only after the
            // operator searched again.
            QByteArray reply = replyOf({wall(2012, 5, 2, 10), wall(2012, 5, 2, 11)}, old);
            // The second boundary begins the second part. Everything before it is the head and one
            // whole part, which is enough for a picture to reach the grid.
            const int second = reply.indexOf("--thumbnail" + kId, reply.indexOf("--thumbnail" + kId) + 1);
            socket->write(reply.left(second));
            // The socket carries the held-back bytes itself, so the test can send them later
            // without a variable of its own.
            socket->setProperty("rest", reply.mid(second));
        } else {
            socket->write(replyOf({wall(2012, 5, 3, 10)}, fresh));
        }
    };
    siteInfo s = site(unit.port(), wall(2012, 5, 1), wall(2012, 5, 9));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    setStart(dialog.get(), wall(2012, 5, 2, 10), KYPreviewSearch::LevelHour);
    dialog->form()->pushBtnSearch->click();
    // The first search must have delivered its picture before the second one starts, or there
    // would be no earlier connection in the middle of a reply.
    QTRY_COMPARE(dialog->grid()->count(), 1);
    setStart(dialog.get(), wall(2012, 5, 3, 10), KYPreviewSearch::LevelHour);
    dialog->form()->pushBtnSearch->click();
    // The grid is empty as soon as the click returns, before any answer can have arrived.
    QCOMPARE(dialog->grid()->count(), 0);
    // The earlier connection goes on sending after the new search began.
    QTcpSocket *first = unit.thumbnailSockets.first();
    first->write(first->property("rest").toByteArray());
    // Sends the old bytes right away, ahead of the second search's reply.
    first->flush();
    QTRY_COMPARE(unit.thumbnailRequests.size(), 2);
    QTRY_VERIFY(!dialog->thumbnailConnection());
    // The old reply's picture of 11:00 must not be added, so the new search's single picture stays
    // alone.
    QCOMPARE(dialog->grid()->count(), 1);
    QCOMPARE(dialog->grid()->itemAt(0)->time(), wall(2012, 5, 3, 10));
}

void TestPreviewSearch::channelChangeClearsAndStartsNothing()
{
    FakeWebUnit unit;
    unit.onThumbnail = [](QTcpSocket *socket, const QByteArray &) {
        socket->write(replyOf({wall(2012, 5, 2, 10)}, jpeg(Qt::blue)));
    };
    siteInfo s = site(unit.port(), wall(2012, 5, 1), wall(2012, 5, 9));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    setStart(dialog.get(), wall(2012, 5, 2, 10), KYPreviewSearch::LevelHour);
    dialog->form()->pushBtnSearch->click();
    QTRY_COMPARE(dialog->grid()->count(), 1);
    // A picture from a search arrives unchosen, so it takes a real click to fill the label and
    // enable the buttons.
    QTest::mouseClick(dialog->grid()->viewport(), Qt::LeftButton, {},
                      dialog->grid()->mapFromScene(dialog->grid()->itemAt(0)->sceneBoundingRect().center()));
    QVERIFY(!dialog->form()->labelSeletedDateTime->text().isEmpty());
    dialog->form()->comboBoxCh->setCurrentIndex(3);
    QCOMPARE(dialog->grid()->count(), 0);
    QVERIFY(dialog->form()->labelSeletedDateTime->text().isEmpty());
    QVERIFY(!dialog->form()->pushBtnSave->isEnabled());
    // Gives a login that the channel change might have started time to reach the unit. The one
    // counted below belongs to the search above.
    QTest::qWait(200);
    QCOMPARE(unit.logins, 1);
}

void TestPreviewSearch::saveSuggestsTheNameAndKeepsTheBytes()
{
    // The suggested path lies in this folder, which a machine that runs tests may not have.
    QVERIFY(QDir::home().mkpath(QStringLiteral("Downloads")));
    siteInfo s = site(1, wall(2012, 2, 20), wall(2012, 2, 25));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    dialog->form()->comboBoxCh->setCurrentIndex(2);
    const QByteArray picture = jpeg(Qt::darkCyan);
    dialog->grid()->addItem(picture, wall(2012, 2, 22, 10, 59, 59), QStringLiteral("2012-02-22 10:59:59"), true,
                            dialog->contextMenu(), true, false);
    QString suggested;
    const QString target = m_dir.filePath(QStringLiteral("saved.jpg"));
    // The click does not return while the file dialog is open, so the second function reads the
    // suggestion and answers from inside that dialog.
    QVERIFY(withModalDialog<QFileDialog>([&] { dialog->form()->pushBtnSave->click(); },
                                         [&](QFileDialog *files) {
                                             suggested = files->selectedFiles().value(0);
                                             chooseFile(files, target);
                                         }));
    // Site name, channel counted from 1 (index 2 gives CH3), date, time and the DST mark make up
    // the name.
    QCOMPARE(suggested, QDir::homePath() + QStringLiteral("/Downloads/Lobby_CH3_20120222_105959DST.jpg"));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The bytes are compared and not the image: decoding the JPEG and encoding it again would lose
    // quality and change them.
    QCOMPARE(saved.readAll(), picture);

    // Nothing chosen: the operator is told.
    dialog->grid()->clear();
    ModalBoxes &boxes = *m_boxes;
    // click() does nothing on a disabled button, so it is enabled by hand to reach the message.
    dialog->form()->pushBtnSave->setEnabled(true);
    dialog->form()->pushBtnSave->click();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Please, select a image.")});
}

void TestPreviewSearch::printsTimeSiteChannelAndPicture()
{
    const double dpi = screenPrinterDpi();
    siteInfo s = site(1, wall(2012, 2, 20), wall(2012, 2, 25));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    // Two helpers answering the same dialog would get in each other's way, so the one made by
    // init() goes first.
    m_boxes.reset(); // the print dialog is answered below
    dialog->form()->comboBoxCh->setCurrentIndex(2);
    dialog->grid()->addItem(jpeg(Qt::red), wall(2012, 2, 22, 10, 59, 59), QStringLiteral("2012-02-22 10:59:59"),
                            true, dialog->contextMenu(), true, false);
    const QString pdf = m_dir.filePath(QStringLiteral("thumbnail.pdf"));
    bool printed = false;
    ModalAnswer answers;
    answers.setDialogHandler([&](QDialog *shown) {
        if (auto *print = qobject_cast<QPrintDialog *>(shown))
            printed = printToPdf(print, pdf, QSize(600, 800), dpi);
    });
    dialog->form()->pushBtnPrint->click();
    QVERIFY(printed);
    QString error;
    // Rendered at the resolution used for printing, so a pixel of the page image stands for a
    // pixel of the print and the positions below can be compared directly.
    const QList<QImage> pages = renderPdfPages(pdf, dpi, &error);
    QVERIFY2(pages.size() == 1, qPrintable(error));
    const QImage &page = pages.first();
    // The time (with its DST mark) on the line of 40, site and channel on 60.
    const QRect time = inkBounds(page, QRect(0, 20, 600, 24));
    // The strip begins at 45, just below the one searched for the time (20 to 43), so the ink of
    // one line does not count for the other.
    const QRect where = inkBounds(page, QRect(0, 45, 600, 18));
    QVERIFY2(qAbs(time.left() - 10) <= 2 && time.bottom() <= 42, qPrintable(QDebug::toString(time)));
    QVERIFY2(qAbs(where.left() - 10) <= 2 && where.bottom() <= 62, qPrintable(QDebug::toString(where)));
    QVERIFY(time.width() > where.width() / 2);
    // The picture from (10, 80), at its own size.
    const QRect picture = inkBounds(page, QRect(0, 70, 600, 400));
    QVERIFY2(qAbs(picture.left() - 10) <= 1 && qAbs(picture.top() - 80) <= 1, qPrintable(QDebug::toString(picture)));
    QVERIFY2(qAbs(picture.width() - 352) <= 1 && qAbs(picture.height() - 240) <= 1,
             qPrintable(QDebug::toString(picture)));
    // The middle of a 352 by 240 picture that begins at (10, 80). The limits are loose because
    // JPEG does not keep a colour exactly.
    const QColor centre = page.pixelColor(10 + 176, 80 + 120);
    QVERIFY(centre.red() > 200 && centre.green() < 60 && centre.blue() < 60);
    QVERIFY(answers.texts().isEmpty());
}

void TestPreviewSearch::emulatorDayLevelAndNoVideo()
{
    // Written before the emulator starts, since its path is one of the arguments. Channel 0 of the
    // table is the dialog's first channel.
    const QString table = writeTable(
        m_dir.path(),
        R"({"days": [{"date": "2012-05-01", "recordings": [{"channel": 0, "from": "00:00", "to": "24:00"}]},
                     {"date": "2012-05-02", "recordings": [{"channel": 0, "from": "00:00", "to": "24:00"}]},
                     {"date": "2012-05-03", "dst": 1, "recordings": [{"channel": 0, "from": "10:00", "to": "11:00"}]}]})");
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({QStringLiteral("--cameras"), QStringLiteral("4"), QStringLiteral("--search-table"), table}),
             qPrintable(emulator.errorString()));
    siteInfo s = site(emulator.port(), wall(2012, 5, 1), wall(2012, 5, 3, 23));
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s));
    ModalBoxes &boxes = *m_boxes;
    setStart(dialog.get(), wall(2012, 5, 1, 8), KYPreviewSearch::LevelDay);
    // From 1 May 08:00 to 3 May 20:00 there are 2 whole days, so 3 pictures are asked for, each at
    // 08:00.
    dialog->form()->intervalEndDate->setDate(QDate(2012, 5, 3));
    dialog->form()->intervalEndTime->setTime(QTime(20, 0));
    dialog->form()->pushBtnSearch->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialog->grid()->count(), 3, 10000);
    QVERIFY(emulator.log().contains(QStringLiteral("&interval=86400&count=3 HTTP/1.1")));
    QVERIFY(!emulator.log().contains(QStringLiteral("REJECT")));
    // 1 and 2 May were recorded at 08:00, 3 May not: the unit's no-video picture.
    QVERIFY(dialog->grid()->itemAt(0)->size != KYPreviewer::kNoVideoJpegSize);
    // The no-video picture is known by its exact size in bytes. 08:00 on 3 May lies outside the
    // recording from 10:00 to 11:00.
    QCOMPARE(dialog->grid()->itemAt(2)->size, KYPreviewer::kNoVideoJpegSize);
    QVERIFY(dialog->grid()->itemAt(2)->dst());
    QCOMPARE(dialog->grid()->itemAt(2)->time(), wall(2012, 5, 3, 8));
    QTRY_VERIFY(!dialog->thumbnailConnection());
    QVERIFY(boxes.seen.isEmpty());
}

void TestPreviewSearch::emulatorFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("message");
    // "10 mins" asks for 13 pictures.
    QTest::newRow("split writes") << "split" << 13 << QString();
    QTest::newRow("CR LF split") << "crlf-split" << 13 << QString();
    // A part with a length that cannot be used costs one picture of the 13. The parts after it
    // must still be found by their boundary.
    QTest::newRow("Content-Length 0") << "length0" << 12 << QString();
    QTest::newRow("Content-Length -1") << "length-1" << 12 << QString();
    QTest::newRow("Content-Length huge") << "length-huge" << 12 << QString();
    QTest::newRow("Content-Length missing") << "length-missing" << 12 << QString();
    QTest::newRow("wrong id") << "wrong-id" << 12 << QString();
    QTest::newRow("no CR LF after a picture") << "no-crlf" << 13 << QString();
    // The surplus must not reach the grid, so the count stays at the 13 asked for.
    QTest::newRow("more parts than asked") << "extra-parts" << 13 << QString();
    // The one picture received before the close stays, and no message appears.
    QTest::newRow("early close") << "early-close" << 1 << QString();
    QTest::newRow("silence") << "silence" << 0 << "No response from DVR.\nRetry searching.";
}

void TestPreviewSearch::emulatorFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, pictures);
    QFETCH(QString, message);
    // The recording covers the two hours asked for, so a missing picture comes from the fault and
    // not from the table.
    const QString table = writeTable(
        m_dir.path(), R"({"days": [{"date": "2012-05-02", "recordings": [{"channel": 0, "from": "09:00", "to": "12:00"}]}]})");
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({QStringLiteral("--search-table"), table, QStringLiteral("--thumbnail-fault"), fault}),
             qPrintable(emulator.errorString()));
    siteInfo s = site(emulator.port(), wall(2012, 5, 1), wall(2012, 5, 3));
    // Only silence ends the run by the wait.
    std::unique_ptr<KYPreviewSearch> dialog(openDialog(s, fault == QLatin1String("silence") ? Waits::Short
                                                                                          : Waits::Program));
    ModalBoxes &boxes = *m_boxes;
    setStart(dialog.get(), wall(2012, 5, 2, 10), KYPreviewSearch::LevelTenMinutes);
    dialog->form()->pushBtnSearch->click();
    // The end of the run is looked for only after the request is out, because no thumbnail
    // connection exists before that.
    QTRY_VERIFY_WITH_TIMEOUT(emulator.log().contains(QStringLiteral("GET /getthumbnail.cgi")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->thumbnailConnection() && !dialog->waiting(), 15000);
    // Checked once the connection is gone and the wait is over, so late or surplus parts have had
    // their chance to show.
    QCOMPARE(dialog->grid()->count(), pictures);
    QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
}

void TestPreviewSearch::refusedLoginClosesTheDialog()
{
    EmulatorProcess emulator;
    QVERIFY2(emulator.start({}), qPrintable(emulator.errorString()));
    siteInfo s = site(emulator.port(), wall(2012, 5, 1), wall(2012, 5, 3), "Lobby", "wrong");
    // A refused login makes the dialog close and delete itself; the QPointer turns null when that
    // happens.
    QPointer<KYPreviewSearch> dialog = openDialog(s);
    ModalBoxes &boxes = *m_boxes;
    dialog->form()->pushBtnSearch->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 10000);
    // The boxes belong to the test object and not to the dialog, so the message can be read after
    // the dialog is gone.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Login failed.\nRetry preview creation.")});
}

TESSIV_TEST_MAIN(TestPreviewSearch)
#include "tst_previewsearch.moc"
