// Remote playback end to end, under the test's own X server: the main
// window built and logged in as the program does it, the emulator's units
// holding a search table, every recorded hour played as a colour of its own.
// Through the X server: the unit clicked live, the Playback tab, a recorded
// day in the month grid, pause, forward and fast forward, a click on the
// time line in another hour, the event log's search, a text hit's double
// click, and the Live tab again. The grabbed tiles show the colour of the
// hour their time text names; the time line's cursor follows.
#include "emulatedprogram.h"
#include "tilepictures.h"
#include "x11input.h"

#include "client/clientglobals.h"
#include "client/forms/kytextsearchform.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/playback/kytextsearch.h"
#include "client/playback/kywgcalendarbox.h"
#include "client/playback/kywgcalendarpanel.h"
#include "client/videowindow.h"
#include "common/shell/cpuloadwatch.h"
#include "common/sites/kysitemanager.h"
#include "common/sites/siteinfo.h"
#include "common/tiles/zarimcanvas.h"
#include "tests/support/threadcount.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimeZone>
#include <QToolBar>
#include <QTreeWidget>
#include <QTest>

namespace {

constexpr int kWaitMs = 60000;
const char kEmulatorFps[] = "8";
const QString kUnit = QString::fromLatin1(emulatedUuid(0));
// The emulator's colour of an hour: the hue advances 105 degrees an hour.
constexpr int kHourHueStep = 105;
// The screen shows the solid pictures' hue within some 15 degrees (range
// and colour conversions); the hours the test visits (11, 0, 15, 16) are
// 60 degrees apart at least.
constexpr int kHueTolerance = 25;

qint64 utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch();
}

QJsonObject recording(int channel, const char *from, const char *to, int type)
{
    return {{"channel", channel}, {"from", from}, {"to", to}, {"type", type}};
}

QByteArray searchTable()
{
    QJsonArray tenth, fourteenth;
    for (int ch = 0; ch < 4; ++ch) {
        tenth.append(recording(ch, "00:00", "24:00", 1));
        fourteenth.append(recording(ch, "06:00", "12:00", 1));
    }
    fourteenth.append(recording(1, "10:00", "10:30", 4));
    fourteenth.append(recording(2, "11:00", "11:10", 16));
    const QJsonArray days{QJsonObject{{"date", "2026-03-10"}, {"recordings", tenth}},
                          QJsonObject{{"date", "2026-03-14"}, {"recordings", fourteenth}}};
    const QJsonArray events{
        QJsonObject{{"time", "2026-03-10 00:05:00"}, {"channel", 0}, {"code", 1}},
        QJsonObject{{"time", "2026-03-10 00:10:00"}, {"channel", 1}, {"code", 4}},
        QJsonObject{{"time", "2026-03-10 00:20:00"}, {"channel", 2}, {"code", 64}},
        QJsonObject{{"time", "2026-03-10 00:30:00"}, {"channel", 3}, {"code", 16}},
        QJsonObject{{"time", "2026-03-10 00:45:00"}, {"channel", 0}, {"code", 2}},
        QJsonObject{{"time", "2026-03-10 02:00:00"}, {"channel", 0}, {"code", 1}},
    };
    const QJsonArray texts{
        QJsonObject{{"time", "2026-03-10 15:40:00"}, {"channel", 0}, {"text", "PUMP 7 START"}},
        QJsonObject{{"time", "2026-03-10 16:20:00"}, {"channel", 1}, {"text", "pump 7 stop"}},
    };
    return QJsonDocument(QJsonObject{{"days", days}, {"events", events}, {"texts", texts}}).toJson();
}

// The average colour of a region of the screen.
QColor averageOf(const QImage &image, const QRect &region)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    const QRect area = region.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

int hueDistance(int a, int b)
{
    const int d = qAbs(a - b) % 360;
    return std::min(d, 360 - d);
}

} // namespace

class TestPlaybackEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void playbackTabPlaysTheLiveUnit();
    void recordedDayFromTheMonthGrid();
    void pauseForwardAndFastForward();
    void timeLineClickInAnotherHour();
    void eventLogListsTheDay();
    void textHitDoubleClickJumps();
    void backOnLiveNoPlaybackThreads();

private:
    VideoWindow *playback() const { return g_videoWindows[VIDEO_WINDOW_PLAYBACK]; }
    // Each tile of the page shows the colour of `hour` on the screen, and its
    // time text names that hour.
    void checkTilesShowHour(int hour, const QString &shot);
    void click(QWidget *widget, const QPoint &local);

    QTemporaryDir m_tables;
    EmulatedProgram m_program;
    MainWindow *m_window = nullptr;
    X11Input m_input;
};

void TestPlaybackEndToEnd::initTestCase()
{
    QVERIFY(m_tables.isValid());
    const QString table = m_tables.filePath(QStringLiteral("table.json"));
    QFile file(table);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(searchTable());
    file.close();
    m_program.emulatorArguments = {"--search-table", table, "--playback-hour-colours", "--event-batch", "20"};
    // A loaded test machine must not lower the stream level in the middle of
    // the test: a watch without processor figures runs no timer.
    const QString noStat = m_tables.filePath(QStringLiteral("no-such-stat"));
    m_program.beforeShow = [noStat](MainWindow &window) { window.startCpuWatch(new CpuLoadWatch(noStat)); };
    const QString error = m_program.start(QLatin1String(kEmulatorFps));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_window = m_program.window.get();
    QVERIFY(m_input.ready());
    QTRY_COMPARE_WITH_TIMEOUT(qint64(m_program.site(kUnit)->recEnd), utc(2026, 3, 14, 12), kWaitMs);
}

void TestPlaybackEndToEnd::cleanupTestCase()
{
    m_window = nullptr;
    m_program.stop();
}

void TestPlaybackEndToEnd::click(QWidget *widget, const QPoint &local)
{
    QVERIFY(widget->isVisible());
    QVERIFY(m_input.click(widget->mapToGlobal(local)));
}

void TestPlaybackEndToEnd::checkTilesShowHour(int hour, const QString &shot)
{
    // The pictures of the new position reach every tile.
    for (int ch = 0; ch < 4; ++ch) {
        ZarimCanvas *tile = playback()->canvasAt(ch);
        // "10 Mar 2026 15:31:11": the hour right after the year.
        QTRY_VERIFY2_WITH_TIMEOUT(tile->timeText().contains(QStringLiteral("2026 %1:").arg(hour, 2, 10, QLatin1Char('0'))),
                                  qPrintable(tile->timeText()), kWaitMs);
    }
    // A tile decodes the new hour from its next key frame on.
    const int hue = (hour * kHourHueStep) % 360;
    QString wrong;
    const auto allShowTheHour = [&] {
        const QImage screen = grabScreen();
        wrong.clear();
        for (int ch = 0; ch < 4; ++ch) {
            const QRect picture = pictureOnScreen(playback()->canvasAt(ch), screen);
            const QColor seen = picture.width() > 40 && picture.height() > 30 ? averageOf(screen, picture) : QColor();
            if (!seen.isValid() || seen.hsvSaturation() <= 150 || hueDistance(seen.hsvHue(), hue) > kHueTolerance)
                wrong += QStringLiteral("tile %1 shows %2 (hue %3); ").arg(ch).arg(seen.name()).arg(seen.hsvHue());
        }
        screen.save(QStringLiteral(TESSIV_BINARY_DIR "/tests/client/playbackendtoend-") + shot +
                    QStringLiteral(".png"));
        return wrong.isEmpty();
    };
    if (!QTest::qWaitFor(allShowTheHour, kWaitMs))
        qDebug().noquote() << m_program.emulator.log().right(6000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QStringLiteral("hour %1 is hue %2").arg(hour).arg(hue)));
}

void TestPlaybackEndToEnd::playbackTabPlaysTheLiveUnit()
{
    // The unit clicked live, then the Playback tab: that unit plays.
    siteInfo *unit = m_program.site(kUnit);
    QTreeWidget *tree = m_window->ui->treeRSite;
    tree->scrollToItem(unit->treeItem);
    click(tree->viewport(), tree->visualItemRect(unit->treeItem).center());
    QTRY_VERIFY_WITH_TIMEOUT(g_videoWindows[VIDEO_WINDOW_MAIN]->canvasAt(0)->hasView(), kWaitMs);
    QTabBar *tabs = m_window->ui->tabWidget->tabBar();
    click(tabs, tabs->tabRect(KY_PAGE_PLAYBACK).center());
    QTRY_COMPARE_WITH_TIMEOUT(m_window->currentTabIndex(), int(KY_PAGE_PLAYBACK), kWaitMs);
    QVERIFY(m_window->playbackRunning);
    QCOMPARE(m_window->playbackSite, kUnit);
    QCOMPARE(playback()->division, 4);
    QVERIFY(m_window->ui->dockPlayback->isVisible());
    // A minute before the recorded end, and the calendar of that month.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime >= utc(2026, 3, 14, 11, 59) && m_window->playTime < utc(2026, 3, 15),
                             kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->shownMonth, 3, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->dayCalendarReceived, kWaitMs);
    QCOMPARE(m_window->ui->comboMonth->currentText(), QStringLiteral("MARCH"));
    // The dock has grown to show the calendar and the time line: its
    // contents scroll only in a smaller dock.
    QTRY_VERIFY(m_window->ui->dockPlayback->widget()->height() >= KYPlaybackTimeBar::kPanelMinimumHeight);
    QTRY_VERIFY(m_window->calendarBox->height() > 100);
    QVERIFY(m_window->calendarPanel->isVisible());
}

void TestPlaybackEndToEnd::recordedDayFromTheMonthGrid()
{
    // 1 March 2026 is a Sunday: the 10th stands in row 2, column 2.
    KYWGCalendarPanel *grid = m_window->calendarPanel;
    QCOMPARE(grid->cellText(2, 2), QStringLiteral("10"));
    QCOMPARE(grid->cellMark(2, 2), int(KY_DAY_MARK_RECORDED));
    QCOMPARE(grid->cellMark(2, 6), int(KY_DAY_MARK_RED)); // the 14th
    click(grid, KYWGCalendarPanel::cellOrigin(2, 2) + QPoint(10, 10));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime >= utc(2026, 3, 10) && m_window->playTime < utc(2026, 3, 10, 1), kWaitMs);
    QCOMPARE(m_window->eventLogDay, QDate(2026, 3, 10));
    // The whole day recorded on every channel: the time line is yellow.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->calendarBox->minute(15 * 60, 3), uint8_t(1), kWaitMs);
    checkTilesShowHour(0, QStringLiteral("day"));
    if (QTest::currentTestFailed())
        return;
}

void TestPlaybackEndToEnd::pauseForwardAndFastForward()
{
    Ui_MainWindow *ui = m_window->ui;
    click(ui->btnPlayPause, ui->btnPlayPause->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(ui->labelPlaySpeed->text(), QStringLiteral("||"), kWaitMs);
    QVERIFY(ui->btnPlayGoToTime->isEnabled());
    QTest::qWait(1000);
    // Paused: the pictures and their time stand still.
    const QString shown = playback()->canvasAt(0)->timeText();
    const qint64 played = m_window->playTime;
    QTest::qWait(1500);
    QCOMPARE(playback()->canvasAt(0)->timeText(), shown);
    QCOMPARE(m_window->playTime, played);

    click(ui->btnPlayForward, ui->btnPlayForward->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(ui->labelPlaySpeed->text(), QStringLiteral("1x"), kWaitMs);
    const QLatin1String twice("playback control 0xc speed 2 forward");
    const int asked = m_program.emulator.log().count(twice);
    click(ui->btnPlayFastForward, ui->btnPlayFastForward->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(ui->labelPlaySpeed->text(), QStringLiteral("2x"), kWaitMs);
    // The unit is asked for twice the speed, and the pictures' time runs on
    // (how fast it runs is the unit's pace, and a busy machine's).
    const qint64 from = m_window->playTime;
    QTRY_COMPARE_WITH_TIMEOUT(m_program.emulator.log().count(twice), asked + 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime - from >= 4, kWaitMs);
}

void TestPlaybackEndToEnd::timeLineClickInAnotherHour()
{
    KYWGCalendarBox *box = m_window->calendarBox;
    QCOMPARE(box->timeStart(), 0);
    QCOMPARE(box->timeEnd(), 24);
    const int x = box->xOfTime(15, 30, 0);
    click(box, QPoint(x, box->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime >= utc(2026, 3, 10, 15, 29) && m_window->playTime < utc(2026, 3, 10, 16),
                             kWaitMs);
    checkTilesShowHour(15, QStringLiteral("timeline"));
    if (QTest::currentTestFailed())
        return;
    // The cursor stands at the played time.
    QVERIFY(box->timeCursorShown());
    QVERIFY2(qAbs(box->timeCursorX() - x) <= 3, qPrintable(QStringLiteral("%1 %2").arg(box->timeCursorX()).arg(x)));
    QVERIFY(m_window->ui->labelPlaybackCurrent->text().endsWith(QStringLiteral("  00:00 ~ 23:59")));
    // Zoomed in to the played hour, it moves with the pictures.
    QPushButton *zoomIn = m_window->ui->btnPlayZoomInScale;
    for (int i = 0; i < 3; ++i)
        click(zoomIn, zoomIn->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(box->timeStart(), 15, kWaitMs);
    QCOMPARE(box->timeEnd(), 16);
    QVERIFY(!zoomIn->isEnabled());
    QVERIFY(m_window->ui->labelPlaybackCurrent->text().endsWith(QStringLiteral("  15:00 ~ 15:59")));
    const int cursor = box->timeCursorX();
    QTRY_VERIFY_WITH_TIMEOUT(box->timeCursorX() > cursor + 2, kWaitMs);
}

void TestPlaybackEndToEnd::eventLogListsTheDay()
{
    Ui_MainWindow *ui = m_window->ui;
    ui->dockPlaybackEventView->show();
    ui->dockPlaybackEventView->raise();
    QTRY_VERIFY(ui->butLog->isVisible());
    QCOMPARE(ui->logFrom->time(), QTime(0, 0));
    QCOMPARE(ui->logTo->time(), QTime(1, 0));
    click(ui->butLog, ui->butLog->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(ui->tableLogView->rowCount(), 5, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(ui->butLog->text(), QStringLiteral("Search"), kWaitMs);
    QStringList texts;
    for (int r = 0; r < 5; ++r)
        texts << ui->tableLogView->item(r, 1)->text();
    QCOMPARE(texts, QStringList({"Motion 1 On", "Alarm 2 On", "Video 3 Loss", "Text-In 4", "Motion 1 Off"}));
    QVERIFY(ui->tableLogView->item(0, 0)->text().contains(QStringLiteral("00:05")));
}

void TestPlaybackEndToEnd::textHitDoubleClickJumps()
{
    Ui_MainWindow *ui = m_window->ui;
    QWidget *button = ui->tbPlayback->widgetForAction(ui->actionTextSearch);
    QVERIFY(button);
    click(button, button->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->textSearchDialog && m_window->textSearchDialog->isVisible(), kWaitMs);
    KYTextSearch *dialog = m_window->textSearchDialog;
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTRY_COMPARE_WITH_TIMEOUT(ui->labelPlaySpeed->text(), QStringLiteral("||"), kWaitMs);
    dialog->form->ch[1]->setChecked(true);
    dialog->form->editFind1->setText(QStringLiteral("pump 7"));
    click(dialog->form->butSearch, dialog->form->butSearch->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isSearching() && dialog->form->tableText->rowCount() == 2, kWaitMs);
    QTableWidget *hits = dialog->form->tableText;
    QCOMPARE(hits->item(1, 2)->text(), QStringLiteral("2"));
    QCOMPARE(hits->item(1, 3)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("pump 7 stop"));
    hits->scrollToItem(hits->item(1, 0));
    QVERIFY(m_input.click(hits->viewport()->mapToGlobal(hits->visualItemRect(hits->item(1, 0)).center()), 2));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime >= utc(2026, 3, 10, 16, 20) && m_window->playTime < utc(2026, 3, 10, 16, 30),
                             kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(ui->labelPlaySpeed->text(), QStringLiteral("1x"), kWaitMs);
    // Closed while playing: it covered the tiles, and playback goes on.
    dialog->close();
    QCOMPARE(ui->labelPlaySpeed->text(), QStringLiteral("1x"));
    checkTilesShowHour(16, QStringLiteral("texthit"));
}

void TestPlaybackEndToEnd::backOnLiveNoPlaybackThreads()
{
    QTabBar *tabs = m_window->ui->tabWidget->tabBar();
    click(tabs, tabs->tabRect(KY_PAGE_LIVE).center());
    QTRY_COMPARE_WITH_TIMEOUT(m_window->currentTabIndex(), int(KY_PAGE_LIVE), kWaitMs);
    QVERIFY(!m_window->playbackRunning);
    QVERIFY(!m_window->textSearchDialog);
    QTRY_COMPARE_WITH_TIMEOUT(threadCount("ZarimPbCtrl"), 0, kWaitMs);
    // The played unit is shown live again: only its four live views run.
    QTRY_COMPARE_WITH_TIMEOUT(threadCount("ZarimView"), 4, kWaitMs);
    m_window->ui->actionAllClose->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(threadCount("ZarimView"), 0, kWaitMs);
}

QTEST_MAIN(TestPlaybackEndToEnd)
#include "tst_playbackendtoend.moc"
