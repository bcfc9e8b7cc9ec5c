// The smart search dialog against the emulator. Opening it changes the
// thumbnail grids' geometry for the whole program: this test runs in a
// process of its own.

#include "client/search/chartxy.h"
#include "client/search/kypreviewer.h"
#include "client/search/kysmartsearch.h"
#include "common/search/kysearchtimes.h"
#include "common/tiles/zarimcanvas.h"
#include "searchfixture.h"
#include "tests/support/dialogactions.h"
#include "tests/support/emulatorlogin.h"
#include "tests/support/messagecapture.h"
#include "tests/support/modalanswer.h"
#include "tests/support/pdfpages.h"
#include "tests/support/modalboxes.h"
#include "tests/support/testpart.h"

#include "ui_kysmartsearch.h"

#include <QBuffer>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace searchfixture;

namespace {

const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd AP h:mm:ss");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// Motion in the cells (2, 3) every 10 minutes from 10:05, an alarm at 10:25,
// a video loss at 23:40, all on 3 May 2012 (the last recorded day).
const QByteArray kTable = R"({
  "days": [{"date": "2012-05-01", "recordings": [{"channel": 0, "from": "00:00", "to": "24:00"}]},
           {"date": "2012-05-02", "recordings": [{"channel": 0, "from": "00:00", "to": "24:00"}]},
           {"date": "2012-05-03", "recordings": [{"channel": 0, "from": "00:00", "to": "24:00"}]}],
  "events": [{"time": "2012-05-03 10:05:00", "channel": 0, "code": 1, "cells": [[2, 3]]},
             {"time": "2012-05-03 10:15:00", "channel": 0, "code": 1, "cells": [[2, 3]]},
             {"time": "2012-05-03 10:25:00", "channel": 0, "code": 1, "cells": [[2, 3]]},
             {"time": "2012-05-03 10:35:00", "channel": 0, "code": 1, "cells": [[2, 3]]},
             {"time": "2012-05-03 10:45:00", "channel": 0, "code": 1, "cells": [[5, 5]]},
             {"time": "2012-05-03 10:55:00", "channel": 0, "code": 1, "cells": [[2, 3]]},
             {"time": "2012-05-03 10:26:00", "channel": 0, "code": 4},
             {"time": "2012-05-03 23:40:00", "channel": 0, "code": 64},
             {"time": "2012-05-02 09:00:00", "channel": 0, "code": 1}]
})";

// Searches whatever the capture holds. A test that needs just its own lines notes the size of
// capturedMessages() first and looks at mid() from there.
bool logged(const QString &text)
{
    for (const QString &line : capturedMessages())
        if (line.contains(text))
            return true;
    return false;
}

// A day chosen on the calendar, as a click does it.
void clickDay(KYSmartSearch *dialog, const QDate &day)
{
    dialog->form()->cal->setSelectedDate(day);
    emit dialog->form()->cal->clicked(day);
}

} // namespace

// One emulator serves the whole run, while a test gets its own dialog and its own watcher for
// message boxes. The emulator's log keeps growing across tests, so request counts are compared
// with a number taken beforehand, not with fixed totals.
class TestSmartSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // A new watcher per test makes its list of seen boxes start empty, which the checks on seen
    // and texts() rely on.
    void init() { m_boxes = std::make_unique<ModalBoxes>(); }
    void cleanup();
    void constructionFromTheRecord_data();
    void constructionFromTheRecord();
    void dateTimeFormat_data();
    void dateTimeFormat();
    void countsOfTheLastRecordedDay();
    void valueAxisLines_data();
    void valueAxisLines();
    void categoriesRedrawWithoutARequest();
    void halfHourClicks();
    void answersOfReplacedRequests_data();
    void answersOfReplacedRequests();
    void masksAndRefusals();
    void markedCellsGiveFourPicturesAndPages();
    void dstDayAndPlaybackOffset();
    void channelChangeStartsOver();
    void savingPictures();
    void printingAPictureWithoutImage();
    void noReplyTellsTheOperator();

private:
    KYSmartSearch *open(siteInfo site);
    // The dialog on the emulated unit once the last day's counts are charted;
    // null when they never came.
    KYSmartSearch *openCharted(bool shown);
    siteInfo emulatedSite(int motionW = 0, int motionH = 0);
    // The x of a chart mark in the chart's viewport.
    int markX(KYSmartSearch *dialog, int mark);
    void clickChart(KYSmartSearch *dialog, int x);
    // Counts how often the text occurs in the emulator's log since it was started, earlier tests
    // included.
    int requestsLogged(const QString &what);

    // Holds the search table as well as the pictures and PDF files the tests write. Being declared
    // before the emulator, it is destroyed after it.
    QTemporaryDir m_dir;
    EmulatorProcess m_emulator;
    std::unique_ptr<ModalBoxes> m_boxes;
    // Turns null by itself when the dialog is deleted, so cleanup() may delete it even after a
    // test that opened none.
    QPointer<KYSmartSearch> m_dialog;
};

// The order matters: the table file has to exist before the emulator is started with its path, and
// messages are captured before the first dialog is built.
void TestSmartSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    captureMessages();
    const QString table = writeTable(m_dir.path(), kTable);
    QVERIFY2(m_emulator.start({QStringLiteral("--cameras"), QStringLiteral("4"), QStringLiteral("--fps"),
                               QStringLiteral("5"), QStringLiteral("--search-table"), table}),
             qPrintable(m_emulator.errorString()));
}

// Runs after a failed test too. The dialog goes first, so the box watcher is still in place while
// it is being destroyed.
void TestSmartSearch::cleanup()
{
    delete m_dialog;
    m_boxes.reset();
}

// Builds a record for 1 to 3 May 2012 that carries the session of a fresh login. When the login
// fails the record is returned without that session, and the failure shows up later in the test's
// own waits. Motion sizes of 0 lead the dialog to its default grid of 14 x 10.
siteInfo TestSmartSearch::emulatedSite(int motionW, int motionH)
{
    siteInfo s = site(m_emulator.port(), wall(2012, 5, 1), wall(2012, 5, 3, 23, 59, 59));
    zarim::LoginReply reply;
    if (emulatorLogin(m_emulator.port(), &reply))
        siteSetSessionId(s, reply.sessionId);
    s.motionW = uint8_t(motionW);
    s.motionH = uint8_t(motionH);
    return s;
}

// Takes the record by value, so the dialog's pointer refers to a parameter that is gone after the
// return; what counts later is the copy read through siteCopy(). Call it once per test, since a
// second call would replace m_dialog and leave the first dialog undeleted. The response wait set
// here lets noReplyTellsTheOperator() finish within its limit.
KYSmartSearch *TestSmartSearch::open(siteInfo s)
{
    m_dialog = new KYSmartSearch(&s, kDateTimeFormat, kDateFormat, kTimeFormat);
    m_dialog->setResponseWait(1500);
    return m_dialog;
}

// Tests that click on the chart or the live tile pass true, because they need a window with a real
// layout. The others call the slots directly and can leave the dialog hidden.
KYSmartSearch *TestSmartSearch::openCharted(bool shown)
{
    KYSmartSearch *dialog = open(emulatedSite());
    if (shown) {
        dialog->resize(1217, 715);
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog))
            return nullptr;
    }
    // The first cell has no valid value until the counts have been put into the model, so its
    // validity marks the arrival of the answer.
    QStandardItemModel *model = dialog->chartModel();
    return QTest::qWaitFor([model] { return model->data(model->index(0, 0)).isValid(); }, 15000) ? dialog : nullptr;
}

// Repaints at once, not through the event loop, so that the positions read from the renderer
// belong to the current layout. A mark that does not exist gives -100, which lies left of the
// viewport.
int TestSmartSearch::markX(KYSmartSearch *dialog, int mark)
{
    ChartXY *chart = dialog->form()->chart;
    chart->viewport()->repaint();
    return int(std::lround(chart->getRender()->markPositions().value(mark, -100)));
}

// Mouse events of a scroll area arrive at its viewport, so the click goes there and not to the
// chart itself. Half the height keeps it away from the upper and lower edges.
void TestSmartSearch::clickChart(KYSmartSearch *dialog, int x)
{
    QWidget *viewport = dialog->form()->chart->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(x, viewport->height() / 2));
}

int TestSmartSearch::requestsLogged(const QString &what)
{
    return m_emulator.log().count(what);
}

void TestSmartSearch::constructionFromTheRecord_data()
{
    QTest::addColumn<int>("motionW");
    QTest::addColumn<int>("motionH");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("defaults");
    QTest::newRow("0 x 0") << 0 << 0 << 14 << 10 << true;
    // Sizes above 32 columns and 16 rows are cut to those limits, without the messages about
    // defaults. The next row lies within the limits and is taken over unchanged.
    QTest::newRow("40 x 20") << 40 << 20 << 32 << 16 << false;
    QTest::newRow("16 x 12") << 16 << 12 << 16 << 12 << false;
}

void TestSmartSearch::constructionFromTheRecord()
{
    QFETCH(int, motionW);
    QFETCH(int, motionH);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(bool, defaults);
    // Earlier rows have logged the same kinds of lines, so the counts below look only at what
    // comes after this point.
    const int before = capturedMessages().size();
    // Port 1 stands in place of the emulator's port: what is checked here comes from the record
    // alone and needs no answer.
    siteInfo record = site(1, wall(2012, 5, 1, 8), wall(2012, 5, 3, 18));
    record.motionW = uint8_t(motionW);
    record.motionH = uint8_t(motionH);
    KYSmartSearch *dialog = open(record);
    QCOMPARE(dialog->tile()->gridColumns, columns);
    QCOMPARE(dialog->tile()->gridRows, rows);
    QVERIFY(!dialog->tile()->hasSearchArea());
    QVERIFY(dialog->tile()->areaMode);
    QVERIFY(dialog->tile()->gridShown); // Motion is ticked
    const QStringList lines = capturedMessages().mid(before);
    QVERIFY(lines.filter(QStringLiteral("Motion of site info. X: %1 Y: %2").arg(motionW).arg(motionH)).size() == 1);
    QCOMPARE(lines.filter(QStringLiteral("default x: 14")).size(), defaults ? 1 : 0);
    QCOMPARE(lines.filter(QStringLiteral("default y: 10")).size(), defaults ? 1 : 0);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Smart Search - Lobby"));
    QCOMPARE(dialog->form()->comboBoxInterval->currentText(), QStringLiteral("10 mins"));
    QCOMPARE(dialog->intervalSeconds(), 600);
    QCOMPARE(dialog->form()->comboBoxCh->itemText(0), QStringLiteral("CH1"));
    // The copy's span is narrowed; the record passed in is not changed.
    QCOMPARE(dialog->siteCopy().recStart, record.recStart + 5);
    QCOMPARE(dialog->siteCopy().recEnd, record.recEnd - 60);
    QCOMPARE(dialog->form()->cal->maximumDate(), QDate(2012, 5, 3));
    QCOMPARE(dialog->form()->cal->selectedDate(), QDate(2012, 5, 3));
    // The button needs a chosen picture; markedCellsGiveFourPicturesAndPages() sees it enabled
    // after a click on a thumbnail.
    QVERIFY(!dialog->form()->pushSearch->isEnabled());
    QVERIFY(dialog->form()->checkBoxVideoLoss->isChecked());
    QVERIFY(!dialog->form()->checkBoxTextIn->isChecked());
    // Every grid of the program has the smart search's geometry from now on.
    QCOMPARE(KYPreviewer::geometry().spacingX, 58);
}

void TestSmartSearch::dateTimeFormat_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("used");
    // The single h becomes hh and the blank before AP is doubled, which keeps the text the same
    // width for one-digit and two-digit hours. The second row shows that a format without this
    // pattern passes through untouched.
    QTest::newRow("short hour") << "yyyy-MM-dd AP h:mm:ss" << "yyyy-MM-dd  AP hh:mm:ss";
    QTest::newRow("other") << "dd.MM.yyyy HH:mm:ss" << "dd.MM.yyyy HH:mm:ss";
}

void TestSmartSearch::dateTimeFormat()
{
    QFETCH(QString, given);
    QFETCH(QString, used);
    siteInfo record = site(1, wall(2012, 5, 1, 8), wall(2012, 5, 3, 18));
    m_dialog = new KYSmartSearch(&record, given, kDateFormat, kTimeFormat);
    QCOMPARE(m_dialog->shownDateTimeFormat(), used);
}

// Follows the first request of a new dialog from the emulator's log into the chart model, then
// checks that the same day is not fetched twice. Row n of the model stands for the half hour that
// begins (n - 1) * 30 minutes after midnight; rows 0 and 49 are empty places at both ends of the
// 48 half hours.
void TestSmartSearch::countsOfTheLastRecordedDay()
{
    const int before = requestsLogged(QStringLiteral("smart search data:"));
    KYSmartSearch *dialog = open(emulatedSite());
    const QString day = QStringLiteral("from %1 to %2 interval 1800 dst 0")
                            .arg(unitTime(wall(2012, 5, 3)))
                            .arg(unitTime(wall(2012, 5, 4)));
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().contains(day), 15000);
    // 10:00 to 10:30 is the 21st half hour: row 21.
    QStandardItemModel *model = dialog->chartModel();
    QTRY_COMPARE_WITH_TIMEOUT(model->data(model->index(21, KYSmartSearch::ColumnMotion)).toInt(), 3, 10000);
    QCOMPARE(model->data(model->index(21, KYSmartSearch::ColumnAlarm)).toInt(), 1);
    // Row 22 covers 10:30 to 11:00, with motion at 10:35, 10:45 and 10:55. The one at 10:45 lies
    // in cell (5, 5), so the day's counts are not limited to one cell.
    QCOMPARE(model->data(model->index(22, KYSmartSearch::ColumnMotion)).toInt(), 3);
    // Row 48 is the last half hour, 23:30 to 24:00, which holds the video loss of 23:40.
    QCOMPARE(model->data(model->index(48, KYSmartSearch::ColumnVideoLoss)).toInt(), 1);
    QCOMPARE(model->data(model->index(0, KYSmartSearch::ColumnMotion)).toInt(), 0);
    QCOMPARE(model->data(model->index(49, KYSmartSearch::ColumnMotion)).toInt(), 0);
    QCOMPARE(model->data(model->index(1, KYSmartSearch::ColumnMotion), Qt::DecorationRole).value<QColor>(),
             QColor(Qt::green));
    QVERIFY(!model->data(model->index(21, KYSmartSearch::ColumnTextIn)).isValid()); // not ticked
    QCOMPARE(dialog->maximumValue(), 3);
    QCOMPARE(requestsLogged(QStringLiteral("smart search data:")), before + 1);
    // The same day once more: nothing is asked.
    clickDay(dialog, QDate(2012, 5, 3));
    QTRY_VERIFY(logged(QStringLiteral("Request same date")));
    // A request takes a moment to show up in the emulator's log. Without this pause the comparison
    // below could pass before an unwanted one had arrived.
    QTest::qWait(300);
    QCOMPARE(requestsLogged(QStringLiteral("smart search data:")), before + 1);
    QVERIFY(m_boxes->seen.isEmpty());
}

// The pairs 150 and 151, and 2000 and 2001, lie on either side of a change in line spacing: one
// more event takes the axis from 17 lines to 2, and from 21 to 6. The last row is close to the
// largest int and still gives 6 lines, so the number does not grow with the count.
void TestSmartSearch::valueAxisLines_data()
{
    QTest::addColumn<int>("largest");
    QTest::addColumn<unsigned>("lines");
    QTest::newRow("7") << 7 << 2u;
    QTest::newRow("150") << 150 << 17u;
    QTest::newRow("151") << 151 << 2u;
    QTest::newRow("2000") << 2000 << 21u;
    QTest::newRow("2001") << 2001 << 6u;
    QTest::newRow("2 000 000 000") << 2000000000 << 6u;
}

void TestSmartSearch::valueAxisLines()
{
    QFETCH(int, largest);
    QFETCH(unsigned, lines);
    siteInfo record = site(1, wall(2012, 5, 1, 8), wall(2012, 5, 3, 18));
    KYSmartSearch *dialog = open(record);
    // Calls the slot with a made-up answer, so no unit is needed. One entry holds the large count
    // and the remaining ones are 0 or 1, which leaves that entry to decide the axis.
    QStringList counts(60, QStringLiteral("0"));
    counts[10] = QString::number(largest);
    QStringList other(60, QStringLiteral("1"));
    dialog->slotResData(0, int(unitTime(wall(2012, 5, 3))), 1800, other, counts, other, other, other);
    ChartXYGridTick &ticks = dialog->form()->chart->getSetting()->getGrid()->getTickY();
    QCOMPARE(ticks.getTickCount(), lines);
    QCOMPARE(ticks.getSubTickCount(), 6u);
    // The chart shows every value: the value axis reaches the largest count.
    QVERIFY(dialog->form()->chart->getSetting()->getScale()->getLimit().getY().getMaximum().toLongLong() >= largest);
}

// Unticking a category empties its column in the model, and ticking it again fills the column from
// counts the dialog still has. The checks follow the clicks directly, so the redraw has to happen
// within the click.
void TestSmartSearch::categoriesRedrawWithoutARequest()
{
    KYSmartSearch *dialog = open(emulatedSite());
    QStandardItemModel *model = dialog->chartModel();
    QTRY_COMPARE_WITH_TIMEOUT(model->data(model->index(21, KYSmartSearch::ColumnAlarm)).toInt(), 1, 15000);
    const int requests = requestsLogged(QStringLiteral("smart search data:"));
    dialog->form()->checkBoxAlarm->click();
    QVERIFY(!model->data(model->index(21, KYSmartSearch::ColumnAlarm)).isValid());
    QCOMPARE(model->data(model->index(21, KYSmartSearch::ColumnMotion)).toInt(), 3);
    dialog->form()->checkBoxAlarm->click();
    QCOMPARE(model->data(model->index(21, KYSmartSearch::ColumnAlarm)).toInt(), 1);
    QTest::qWait(200);
    QCOMPARE(requestsLogged(QStringLiteral("smart search data:")), requests);
}

void TestSmartSearch::halfHourClicks()
{
    KYSmartSearch *dialog = openCharted(true);
    QVERIFY(dialog);
    // Moves the interval list to its first entry beforehand. The click on the chart must
    // nevertheless search with 600 seconds and leave the list on 10 mins.
    dialog->form()->comboBoxInterval->setCurrentIndex(0);
    const QString jpegRequest = QStringLiteral("smart search jpeg:");
    int before = requestsLogged(jpegRequest);
    const int messagesBefore = capturedMessages().size();
    // On the 00:00 mark: nothing.
    clickChart(dialog, markX(dialog, 0));
    QTest::qWait(200);
    QCOMPARE(requestsLogged(jpegRequest), before);
    // Between 00:00 and 00:30: pictures from 00:00:00, ten minutes apart.
    clickChart(dialog, (markX(dialog, 0) + markX(dialog, 1)) / 2);
    QTRY_COMPARE(requestsLogged(jpegRequest), before + 1);
    QVERIFY(m_emulator.log().contains(QStringLiteral("from %1 interval 600 count 4 mask 0x6")
                                          .arg(unitTime(wall(2012, 5, 3)))));
    QCOMPARE(dialog->form()->labelSelectedFromTime->text(), QStringLiteral("00:00"));
    QCOMPARE(dialog->form()->labelSelectedInTime->text(), QStringLiteral("~"));
    QCOMPARE(dialog->form()->labelSelectedToTime->text(), QStringLiteral("00:30"));
    QCOMPARE(dialog->form()->comboBoxInterval->currentText(), QStringLiteral("10 mins"));
    // Between 23:30 and 24:00: from 23:30:00.
    clickChart(dialog, (markX(dialog, 47) + markX(dialog, 48)) / 2);
    QTRY_COMPARE(requestsLogged(jpegRequest), before + 2);
    QVERIFY(m_emulator.log().contains(QStringLiteral("from %1 interval 600").arg(unitTime(wall(2012, 5, 3, 23, 30)))));
    QCOMPARE(dialog->form()->labelSelectedFromTime->text(), QStringLiteral("23:30"));
    // The end of the day is shown as a clock time, so 24:00 reads 00:00.
    QCOMPARE(dialog->form()->labelSelectedToTime->text(), QStringLiteral("00:00"));
    // Both answers come in full (two pictures, then one); the page keeps only
    // the second: the video loss of 23:40.
    const QString response = QStringLiteral("Response Jpeg.");
    // The first search, from midnight, finds the alarm of 10:26 and the video loss of 23:40; the
    // second, from 23:30, finds the video loss alone. That makes three logged pictures, although
    // the page ends with one.
    QTRY_COMPARE_WITH_TIMEOUT(capturedMessages().mid(messagesBefore).filter(response).size(), 3, 10000);
    QCOMPARE(dialog->form()->view->count(), 1);
    QCOMPARE(dialog->form()->view->itemAt(0)->time(), wall(2012, 5, 3, 23, 40));
}

void TestSmartSearch::answersOfReplacedRequests_data()
{
    // Each reply as the picture's number in its answer (0: nothing found) and
    // its hour; the hours the page shows at the end.
    QTest::addColumn<QList<int>>("indices");
    QTest::addColumn<QList<int>>("hours");
    QTest::addColumn<QList<int>>("shown");
    // Number 1 opens an answer and empties the page. Higher numbers join the page only while their
    // answer is the one on show.
    QTest::newRow("one answer") << QList<int>{1, 2, 3} << QList<int>{1, 2, 3} << QList<int>{1, 2, 3};
    QTest::newRow("a newer answer") << QList<int>{1, 2, 1} << QList<int>{1, 2, 5} << QList<int>{5};
    // Pictures 2 and 3 come without a number 1 before them, so they belong to an answer that has
    // been replaced and are dropped. The page starts with the picture of 7:00.
    QTest::newRow("the rest of a replaced answer")
        << QList<int>{2, 3, 1, 2} << QList<int>{2, 3, 7, 8} << QList<int>{7, 8};
    // Number 0 empties the page as well and puts up one message box.
    QTest::newRow("then nothing found") << QList<int>{1, 2, 0} << QList<int>{1, 2, 0} << QList<int>{};
    // The page asks for four pictures, so the fifth is not added.
    QTest::newRow("more than asked for") << QList<int>{1, 2, 3, 4, 5} << QList<int>{1, 2, 3, 4, 5}
                                         << QList<int>{1, 2, 3, 4};
}

void TestSmartSearch::answersOfReplacedRequests()
{
    QFETCH(QList<int>, indices);
    QFETCH(QList<int>, hours);
    QFETCH(QList<int>, shown);
    KYSmartSearch *dialog = open(site(1, wall(2012, 5, 1, 8), wall(2012, 5, 3, 18)));
    // A tiny but real JPEG, so that the slot gets bytes which can be decoded as a picture.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_RGB32).save(&buffer, "JPEG");
    for (int i = 0; i < indices.size(); ++i) {
        const int found = indices[i] == 0 ? 0 : 1;
        dialog->slotResJpeg(0, found, indices[i], int(unitTime(wall(2012, 5, 3, hours[i]))), 0, int(jpeg.size()),
                            jpeg);
    }
    QList<int> onPage;
    for (int i = 0; i < dialog->form()->view->count(); ++i)
        onPage << dialog->form()->view->itemAt(i)->time().time().hour();
    QCOMPARE(onPage, shown);
    // One box per reply that found nothing, and none for replies with a picture.
    QCOMPARE(m_boxes->texts().size(), indices.count(0));
}

void TestSmartSearch::masksAndRefusals()
{
    KYSmartSearch *dialog = openCharted(false);
    QVERIFY(dialog);
    const QString jpegRequest = QStringLiteral("smart search jpeg:");
    // Motion and Alarm, no cell marked: alarms only.
    dialog->form()->checkBoxVideoLoss->click();
    int before = requestsLogged(jpegRequest);
    dialog->slotClickedPointX(21);
    QTRY_COMPARE(requestsLogged(jpegRequest), before + 1);
    // The blank after 0x2 belongs to the search text: without it a mask such as 0x20 would match
    // too.
    QVERIFY(m_emulator.log().contains(QStringLiteral("count 4 mask 0x2 ")));
    // Motion alone without a cell, and nothing at all: refused with a word.
    dialog->form()->checkBoxAlarm->click();
    before = requestsLogged(jpegRequest);
    dialog->slotClickedPointX(21);
    dialog->form()->checkBoxMotion->click();
    dialog->slotClickedPointX(21);
    QTest::qWait(200);
    QCOMPARE(requestsLogged(jpegRequest), before);
    // The order of the texts shows which click got which answer: first Motion without a marked
    // cell, then no ticked category at all.
    QCOMPARE(m_boxes->texts(), (QStringList{QStringLiteral("Check motion area."), QStringLiteral("Check event.")}));
    QCOMPARE(m_boxes->seen.first().title, QStringLiteral("Motion"));
    QCOMPARE(m_boxes->seen.last().title, QStringLiteral("Event"));
}

void TestSmartSearch::markedCellsGiveFourPicturesAndPages()
{
    KYSmartSearch *dialog = openCharted(true);
    QVERIFY(dialog);
    // Motion only, and two cells marked on the live tile: (2, 3) and (5, 5).
    dialog->form()->checkBoxAlarm->click();
    dialog->form()->checkBoxVideoLoss->click();
    ZarimCanvas *tile = dialog->tile();
    // Whole-number cell sizes, as the grid has 14 columns and 10 rows here. The half cell added
    // below puts the click in the middle of a cell, away from the lines.
    const int cw = tile->width() / tile->gridColumns, rh = tile->height() / tile->gridRows;
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(2 * cw + cw / 2, 3 * rh + rh / 2));
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(5 * cw + cw / 2, 5 * rh + rh / 2));
    // The first index is the column and the second the row.
    QVERIFY(tile->gridCells[2][3] && tile->gridCells[5][5]);
    dialog->slotClickedPointX(21); // 10:00 to 10:30
    QTRY_COMPARE_WITH_TIMEOUT(dialog->form()->view->count(), 4, 10000);
    // The area is one hexadecimal number per grid row, with bit n for column n. Cell (2, 3) gives
    // 1 << 2 = 4 in the fourth number, and cell (5, 5) gives 1 << 5 = 0x20 in the sixth.
    QVERIFY(m_emulator.log().contains(QStringLiteral("mask 0x1 dst 0 dir 1 area 0 0 0 4 0 20")));
    KYPreviewer *grid = dialog->form()->view;
    // The page takes the next four matches from 10:00 on and is not cut at 10:30, so it runs from
    // 10:05 to 10:35.
    QCOMPARE(grid->itemAt(0)->time(), wall(2012, 5, 3, 10, 5));
    QCOMPARE(grid->itemAt(3)->time(), wall(2012, 5, 3, 10, 35));
    // Next: from the last picture plus the interval.
    dialog->form()->pushBtnNext->click();
    QTRY_VERIFY(m_emulator.log().contains(QStringLiteral("from %1 interval 600 count 4 mask 0x1 dst 0 dir 1")
                                              .arg(unitTime(wall(2012, 5, 3, 10, 45)))));
    QTRY_COMPARE_WITH_TIMEOUT(grid->count(), 2, 10000);
    QCOMPARE(grid->itemAt(0)->time(), wall(2012, 5, 3, 10, 45));
    // Prev: backward from the page's first picture.
    dialog->form()->pushBtnPrev->click();
    QTRY_VERIFY(m_emulator.log().contains(QStringLiteral("from %1 interval 600 count 4 mask 0x1 dst 0 dir 0")
                                              .arg(unitTime(wall(2012, 5, 3, 10, 45)))));
    QTRY_COMPARE_WITH_TIMEOUT(grid->count(), 4, 10000);
    QCOMPARE(grid->itemAt(3)->time(), wall(2012, 5, 3, 10, 35));
    // A search from a chosen picture: from its time plus the interval.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->mapFromScene(grid->itemAt(1)->sceneBoundingRect().center()));
    QVERIFY(dialog->form()->pushSearch->isEnabled());
    dialog->form()->pushSearch->click();
    QTRY_VERIFY(m_emulator.log().contains(QStringLiteral("from %1 interval 600 count 4 mask 0x1 dst 0 dir 1")
                                              .arg(unitTime(wall(2012, 5, 3, 10, 25)))));
    QVERIFY(m_boxes->seen.isEmpty());
}

void TestSmartSearch::dstDayAndPlaybackOffset()
{
    siteInfo record = emulatedSite();
    record.dstBias = 3600;
    record.dstEndMonth = 5;
    record.dstEndDay = 2;
    // Daylight saving ends on 2 May at 02:00 with a shift of one hour, so the repeated stretch is
    // 02:00 to 03:00 on that day.
    record.dstEndTime = 2 * 3600;
    KYSmartSearch *dialog = open(record);
    // The window is not shown in this test, so isVisible() would be false for the box in either
    // case. isHidden() tells whether the box itself was hidden.
    QVERIFY(dialog->form()->ckBoxDST->isHidden()); // 3 May
    clickDay(dialog, QDate(2012, 5, 2));
    QVERIFY(!dialog->form()->ckBoxDST->isHidden());
    QVERIFY(dialog->form()->ckBoxDST->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().contains(QStringLiteral("from %1 to %2 interval 1800 dst 1")
                                                           .arg(unitTime(wall(2012, 5, 2)))
                                                           .arg(unitTime(wall(2012, 5, 3)))),
                             15000);
    clickDay(dialog, QDate(2012, 5, 1));
    QVERIFY(dialog->form()->ckBoxDST->isHidden());
    QVERIFY(!dialog->form()->ckBoxDST->isChecked());

    QSignalSpy playback(dialog, &KYSmartSearch::sigSetPlayback);
    KYPreviewer *grid = dialog->form()->view;
    // Two times within the repeated stretch: 02:00:30 must be played with offset 0 and 02:30 with
    // offset -1. Clearing the grid leaves one picture for the button to act on.
    for (const QDateTime &t : {wall(2012, 5, 2, 2, 0, 30), wall(2012, 5, 2, 2, 30)}) {
        grid->clear();
        grid->addItem(jpeg(Qt::red), t, t.toString(kDateTimeFormat), true, nullptr, true, false);
        dialog->form()->pushPlayback->click();
    }
    QCOMPARE(playback.count(), 2);
    QCOMPARE(playback.at(0).at(1).toDateTime(), wall(2012, 5, 2, 2, 0, 30));
    QCOMPARE(playback.at(0).at(2).toBool(), true);
    QCOMPARE(playback.at(0).at(3).toInt(), 0);
    QCOMPARE(playback.at(1).at(3).toInt(), -1);
}

void TestSmartSearch::channelChangeStartsOver()
{
    KYSmartSearch *dialog = openCharted(false);
    QVERIFY(dialog);
    // Sets the cell directly instead of clicking on the tile, then chooses a half hour, so that
    // there is something for the channel change to clear.
    dialog->tile()->gridCells[2][3] = 1;
    dialog->slotClickedPointX(5);
    dialog->form()->comboBoxCh->setCurrentIndex(1);
    QCOMPARE(dialog->tile()->channel(), 1);
    QVERIFY(!dialog->tile()->hasSearchArea());
    QVERIFY(dialog->form()->labelSelectedFromTime->text().isEmpty());
    // Channels count from 0 in the request, so the second entry of the list asks for ch 1. The
    // chosen day is kept.
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator.log().contains(QStringLiteral("smart search data: ch 1 from %1")
                                                           .arg(unitTime(wall(2012, 5, 3)))),
                             15000);
}

void TestSmartSearch::savingPictures()
{
    // The suggested path lies in this folder, so it has to exist before the file dialog opens.
    // mkpath() also succeeds when the folder is already there.
    QVERIFY(QDir::home().mkpath(QStringLiteral("Downloads")));
    siteInfo record = site(1, wall(2012, 5, 1, 8), wall(2012, 5, 3, 18));
    KYSmartSearch *dialog = open(record);
    KYPreviewer *grid = dialog->form()->view;
    const QByteArray picture = jpeg(Qt::darkYellow);
    grid->addItem(picture, wall(2012, 5, 3, 10, 5), QStringLiteral("x"), true, nullptr, false, false);
    const QString normal = m_dir.filePath(QStringLiteral("normal.jpg"));
    QString suggested;
    QVERIFY(withModalDialog<QFileDialog>([&] { dialog->slotSaveJpeg(); },
                                         [&](QFileDialog *files) {
                                             // Read before chooseFile() puts its own path into the
                                             // dialog, as the suggestion would be lost afterwards.
                                             // The list's value(0) gives an empty text instead of
                                             // failing when nothing is selected.
                                             suggested = files->selectedFiles().value(0);
                                             chooseFile(files, normal);
                                         }));
    // Channel 0 is written as CH1, the way the channel list shows it.
    QCOMPARE(suggested, QDir::homePath() + QStringLiteral("/Downloads/Lobby_CH1_20120503_100500.jpg"));
    QFile file(normal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds the same bytes as the picture passed in, so saving must not decode and encode
    // it again.
    QCOMPARE(file.readAll(), picture);
    // A thumbnail without image is saved as a grey picture of 352 x 240.
    grid->clear();
    // The same bytes as before, but the last argument now marks the thumbnail as one without
    // image.
    grid->addItem(picture, wall(2012, 5, 3, 10, 5), QStringLiteral("x"), true, nullptr, false, true);
    // PNG keeps colours exactly, so the pixel below can be compared without a tolerance.
    const QString blank = m_dir.filePath(QStringLiteral("blank.png"));
    QVERIFY(withModalDialog<QFileDialog>([&] { dialog->slotSaveJpeg(); },
                                         [&](QFileDialog *files) {
                                             chooseFile(files, blank);
                                         }));
    const QImage saved(blank);
    QCOMPARE(saved.size(), QSize(352, 240));
    QCOMPARE(saved.pixelColor(100, 100), QColor(Qt::gray));
}

void TestSmartSearch::printingAPictureWithoutImage()
{
    const double dpi = screenPrinterDpi();
    siteInfo record = site(1, wall(2012, 5, 1, 8), wall(2012, 5, 3, 18));
    KYSmartSearch *dialog = open(record);
    // The print dialog is to be answered by ModalAnswer below, so the watcher for message boxes is
    // taken away first. cleanup() resets the pointer once more, which does nothing when it is
    // null.
    m_boxes.reset();
    QTest::qWait(50); // the first day's request has been made
    dialog->form()->view->addItem(jpeg(Qt::red), wall(2012, 5, 3, 10, 5), QStringLiteral("x"), true, nullptr,
                                  false, true);
    const QString pdf = m_dir.filePath(QStringLiteral("blank.pdf"));
    bool printed = false;
    ModalAnswer answers;
    answers.setDialogHandler([&](QDialog *shown) {
        // The handler is given whatever dialog appears and passes over those that are not print
        // dialogs.
        if (auto *print = qobject_cast<QPrintDialog *>(shown))
            printed = printToPdf(print, pdf, QSize(600, 800), dpi);
    });
    dialog->slotPrintJpeg();
    QVERIFY(printed);
    QString error;
    // Rendered at the same resolution as it was printed, so the pixel positions below match the
    // page of 600 x 800.
    const QList<QImage> pages = renderPdfPages(pdf, dpi, &error);
    QVERIFY2(pages.size() == 1, qPrintable(error));
    // Grey, not the red of the bytes: a thumbnail without image.
    const QColor gray(Qt::gray);
    int grey = 0;
    // The area lies inside the printed picture: x from 20 to 349 and y from 90 to 309, which is
    // 330 * 220 = 72600 pixels. A difference of up to 4 per colour channel is accepted, and a
    // single pixel outside that makes the comparison fail.
    for (int x = 20; x < 350; ++x)
        for (int y = 90; y < 310; ++y) {
            const QColor c = pages.first().pixelColor(x, y);
            grey += qAbs(c.red() - gray.red()) <= 4 && qAbs(c.green() - gray.green()) <= 4 &&
                            qAbs(c.blue() - gray.blue()) <= 4
                        ? 1
                        : 0;
        }
    QCOMPARE(grey, 330 * 220);
}

void TestSmartSearch::noReplyTellsTheOperator()
{
    // A unit that never answers: the wait goes and the operator is told.
    siteInfo record = site(1, wall(2012, 5, 1, 8), wall(2012, 5, 3, 18));
    open(record);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{QStringLiteral("No response from \"Lobby\"")}, 10000);
    QCOMPARE(m_boxes->seen.first().title, QStringLiteral("Network"));
    // The override cursor belongs to the whole application, so one left behind by the wait would
    // stay over the other windows too.
    QVERIFY(!QApplication::overrideCursor());
}

TESSIV_TEST_MAIN(TestSmartSearch)
#include "tst_smartsearch.moc"
