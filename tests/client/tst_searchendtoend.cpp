// Preview search and smart search end to end: the program as main starts it,
// one emulated unit playing back from its search table, driven through the
// X server. Preview Search at "1 hour" shows the unit's pictures and "No
// Video" tiles, Down goes to "10 mins" around the chosen picture, a double
// click plays from there; Smart Search charts the last recorded day, two
// cells marked on its live tile and a click on a half hour give four
// pictures; stopping playback closes both dialogs. Then the launchers' own
// rules: one dialog of each, the pause and the resume, the span questions.
// The smart search changes every thumbnail grid's geometry for the rest of
// the process: this test runs in a process of its own.

#include "emulatedprogram.h"
#include "tilepictures.h"
#include "x11input.h"

#include "client/clientglobals.h"
#include "client/forms/mainwindowform.h"
#include "client/search/chartxy.h"
#include "client/search/kypreviewer.h"
#include "client/search/kypreviewsearch.h"
#include "client/search/kysmartsearch.h"
#include "client/videowindow.h"
#include "common/tiles/zarimcanvas.h"
#include "tests/support/modalboxes.h"

#include "ui_kypreviewsearch.h"
#include "ui_kysmartsearch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGraphicsSimpleTextItem>
#include <QTimeEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTimeZone>
#include <QToolBar>
#include <QTreeWidget>
#include <QTest>

#include <cmath>

namespace {

constexpr int kWaitMs = 60000;

qint64 utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch();
}

QDateTime wall(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// Channel 1 recorded the 13th whole and the 14th from 06:00 to 12:00, with
// motion in the cells (2, 3) and (5, 5) every ten minutes from 10:05 and one
// in the unmarked cell (7, 7).
const QByteArray kTable = R"({
  "days": [{"date": "2026-03-13", "recordings": [{"channel": 0, "from": "00:00", "to": "24:00"}]},
           {"date": "2026-03-14", "recordings": [{"channel": 0, "from": "06:00", "to": "12:00"}]}],
  "events": [{"time": "2026-03-14 10:05:00", "channel": 0, "code": 1, "cells": [[2, 3]]},
             {"time": "2026-03-14 10:15:00", "channel": 0, "code": 1, "cells": [[2, 3]]},
             {"time": "2026-03-14 10:25:00", "channel": 0, "code": 1, "cells": [[5, 5]]},
             {"time": "2026-03-14 10:35:00", "channel": 0, "code": 1, "cells": [[2, 3]]},
             {"time": "2026-03-14 10:45:00", "channel": 0, "code": 1, "cells": [[5, 5]]},
             {"time": "2026-03-14 10:50:00", "channel": 0, "code": 1, "cells": [[7, 7]]}]
})";

const qint64 kRecEnd = utc(2026, 3, 14, 12);

} // namespace

class TestSearchEndToEnd : public QObject
{
    Q_OBJECT

private:
    EmulatedProgram m_program;
    X11Input m_input;
    MainWindow *m_window = nullptr;

    QString uuid() const { return QString::fromLatin1(emulatedUuid(0)); }
    Ui_MainWindow *ui() const { return m_window->ui; }

    // A click through the X server on a widget that the operator sees on top.
    void click(QWidget *widget, QPoint at = QPoint(), int count = 1)
    {
        QVERIFY(widget->isVisible());
        if (at.isNull())
            at = widget->rect().center();
        const QPoint global = widget->mapToGlobal(at);
        QTRY_VERIFY2(QApplication::widgetAt(global) == widget, qPrintable(widget->objectName() + " is covered"));
        QVERIFY(m_input.click(global, count));
    }
    // An action through its tool button when a tool bar shows it.
    void trigger(QAction *action)
    {
        if (QWidget *button = shownToolButton(m_window, action))
            click(button);
        else
            action->trigger();
    }
    // An entry of a combo box chosen from its opened list.
    void choose(QComboBox *combo, int index)
    {
        click(combo);
        QAbstractItemView *list = combo->view();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex entry = list->model()->index(index, combo->modelColumn());
        list->scrollTo(entry);
        click(list->viewport(), list->visualRect(entry).center());
        QTRY_COMPARE(combo->currentIndex(), index);
    }
    // A thumbnail clicked (or double clicked) where the grid shows it.
    void clickPicture(KYPreviewer *grid, int index, int count = 1)
    {
        ImageItem *item = grid->itemAt(index);
        QVERIFY(item);
        grid->ensureVisible(item);
        click(grid->viewport(), grid->mapFromScene(item->sceneBoundingRect().center()), count);
    }
    // The unit's item clicked, then the Playback tab; playback runs.
    void startPlayback()
    {
        siteInfo *unit = m_program.site(uuid());
        QTreeWidget *tree = ui()->treeRSite;
        tree->scrollToItem(unit->treeItem);
        click(tree->viewport(), tree->visualItemRect(unit->treeItem).center());
        QTRY_VERIFY(tree->currentItem() == unit->treeItem ||
                    (tree->currentItem() && tree->currentItem()->parent() == unit->treeItem));
        QTabBar *tabs = ui()->tabWidget->tabBar();
        if (m_window->currentTabIndex() == KY_PAGE_PLAYBACK) {
            click(tabs, tabs->tabRect(KY_PAGE_LIVE).center());
            QTRY_COMPARE(m_window->currentTabIndex(), int(KY_PAGE_LIVE));
        }
        click(tabs, tabs->tabRect(KY_PAGE_PLAYBACK).center());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->playbackRunning && m_window->playbackSite == uuid(), kWaitMs);
        // The recorded pictures come once the unit took the start time.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime >= utc(2026, 3, 13) && m_window->playTime <= kRecEnd, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ui()->labelPlaySpeed->text(), QStringLiteral("1x"), kWaitMs);
    }
    QString speed() const { return ui()->labelPlaySpeed->text(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_input.ready(), "no XTEST");
        QVERIFY(m_program.home.isValid());
        const QString table = m_program.home.filePath(QStringLiteral("table.json"));
        QFile file(table);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kTable) == kTable.size());
        file.close();
        m_program.emulatorArguments = {QStringLiteral("--search-table"), table};
        const QString error = m_program.start(QStringLiteral("5"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_window = m_program.window.get();
        m_window->setGeometry(0, 0, 1280, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(qint64(m_program.site(uuid())->recEnd), kRecEnd, kWaitMs);
    }

    void cleanupTestCase()
    {
        m_window = nullptr;
        m_program.stop();
    }

    void previewAndSmartSearch()
    {
        ModalBoxes boxes;
        startPlayback();

        // Preview Search from the playback tool bar: the last recorded day
        // at "1 hour", playback paused meanwhile.
        trigger(ui()->actionPreviewSearch);
        QTRY_VERIFY(m_window->previewSearchDialog);
        QPointer<KYPreviewSearch> preview = m_window->previewSearchDialog;
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QTRY_COMPARE_WITH_TIMEOUT(speed(), QStringLiteral("||"), kWaitMs);
        QCOMPARE(preview->windowTitle(), QStringLiteral("Preview Search - Lobby DVR"));
        choose(preview->form()->comboBoxInterval, KYPreviewSearch::LevelHour);
        QCOMPARE(preview->form()->comboBoxInterval->currentText(), QStringLiteral("1 hour"));
        QCOMPARE(preview->form()->dateEdit->date(), QDate(2026, 3, 14));
        QCOMPARE(preview->form()->timeEdit->time(), QTime(0, 0));
        click(preview->form()->pushBtnSearch);
        KYPreviewer *grid = preview->grid();
        // 49 hours asked for; the steps past the recorded end stay out.
        QTRY_COMPARE_WITH_TIMEOUT(grid->count(), 12, kWaitMs);
        QVERIFY(m_program.emulator.log().contains(QStringLiteral("&interval=3600&count=49 HTTP/1.1")));
        QTRY_VERIFY(!preview->thumbnailConnection());
        QCOMPARE(grid->count(), 12);
        // 06:00 to 11:00 recorded: the unit's pictures; before: "No Video".
        for (int hour = 0; hour < 12; ++hour) {
            const bool recorded = hour >= 6 && hour < 12;
            QCOMPARE(grid->itemAt(hour)->time(), wall(2026, 3, 14, hour));
            QVERIFY2((grid->itemAt(hour)->size == KYPreviewer::kNoVideoJpegSize) != recorded, qPrintable(QString::number(hour)));
        }
        // On the screen: the recorded picture's colour bars, the no-video
        // tile plain with its words.
        grid->ensureVisible(grid->itemAt(5));
        const auto onScreen = [grid](int index) {
            const QRect r = grid->mapFromScene(grid->itemAt(index)->sceneBoundingRect()).boundingRect();
            return QRect(grid->viewport()->mapToGlobal(r.topLeft()), r.size()).adjusted(4, 4, -4, -4);
        };
        // The screen is taken until the scrolled grid has been drawn.
        QImage screen;
        QTRY_VERIFY2(coloursOf(screen = grabScreen(), onScreen(6)).sectors >= 3, "no colour bars in a recorded picture");
        QVERIFY(coloursOf(screen, onScreen(5)).sectors <= 1);
        int noVideoWords = 0;
        for (QGraphicsItem *item : grid->scene()->items())
            if (auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(item))
                noVideoWords += text->text() == QLatin1String("No Video") ? 1 : 0;
        QCOMPARE(noVideoWords, 6);

        // 08:00 chosen, Down: "10 mins" from 07:00 to 09:00.
        clickPicture(grid, 8);
        QTRY_COMPARE(preview->chosenTime(), wall(2026, 3, 14, 8));
        click(preview->form()->pushBtnDown);
        QTRY_COMPARE(preview->form()->comboBoxInterval->currentText(), QStringLiteral("10 mins"));
        QTRY_COMPARE_WITH_TIMEOUT(grid->count(), 13, kWaitMs);
        QCOMPARE(grid->itemAt(0)->time(), wall(2026, 3, 14, 7));
        QCOMPARE(grid->itemAt(12)->time(), wall(2026, 3, 14, 9));
        // A double click on 08:30 plays from there, forward.
        clickPicture(grid, 9, 2);
        const qint64 jump = utc(2026, 3, 14, 8, 30);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->playTime >= jump && m_window->playTime < jump + 60, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(speed(), QStringLiteral("1x"), kWaitMs);
        QVERIFY(preview);

        // Smart Search (no menu offers it; its action is wired): the last
        // recorded day charted per half hour.
        QVERIFY(ui()->actionSmartSearch->isEnabled());
        ui()->actionSmartSearch->trigger();
        QPointer<KYSmartSearch> smart = m_window->smartSearchDialog;
        QVERIFY(smart);
        QVERIFY(QTest::qWaitForWindowExposed(smart));
        QTRY_COMPARE_WITH_TIMEOUT(speed(), QStringLiteral("||"), kWaitMs);
        QCOMPARE(smart->form()->cal->selectedDate(), QDate(2026, 3, 14));
        QStandardItemModel *model = smart->chartModel();
        QTRY_COMPARE_WITH_TIMEOUT(model->data(model->index(21, KYSmartSearch::ColumnMotion)).toInt(), 3, kWaitMs);
        QCOMPARE(model->data(model->index(22, KYSmartSearch::ColumnMotion)).toInt(), 3);
        QCOMPARE(model->data(model->index(20, KYSmartSearch::ColumnMotion)).toInt(), 0);
        QVERIFY(m_program.emulator.log().contains(
            QStringLiteral("from %1 to %2 interval 1800 dst 0").arg(utc(2026, 3, 14)).arg(utc(2026, 3, 15))));

        // Two cells marked on the live tile, then the half hour from 10:00.
        ZarimCanvas *tile = smart->tile();
        QTRY_VERIFY(tile->isVisible() && tile->width() > 100);
        const int cw = tile->width() / tile->gridColumns, rh = tile->height() / tile->gridRows;
        click(tile, QPoint(2 * cw + cw / 2, 3 * rh + rh / 2));
        QTRY_VERIFY(tile->gridCells[2][3]);
        click(tile, QPoint(5 * cw + cw / 2, 5 * rh + rh / 2));
        QTRY_VERIFY(tile->gridCells[5][5]);
        ChartXY *chart = smart->form()->chart;
        chart->viewport()->repaint();
        const QList<double> marks = chart->getRender()->markPositions();
        QVERIFY(marks.size() > 21);
        const int x = int(std::lround((marks.at(20) + marks.at(21)) / 2));
        click(chart->viewport(), QPoint(x, chart->viewport()->height() / 2));
        QTRY_COMPARE_WITH_TIMEOUT(smart->form()->view->count(), 4, kWaitMs);
        QCOMPARE(smart->form()->labelSelectedFromTime->text(), QStringLiteral("10:00"));
        const QList<QDateTime> times{wall(2026, 3, 14, 10, 5), wall(2026, 3, 14, 10, 15), wall(2026, 3, 14, 10, 25),
                                     wall(2026, 3, 14, 10, 35)};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(smart->form()->view->itemAt(i)->time(), times.at(i));
        QVERIFY(m_program.emulator.log().contains(QStringLiteral("area 0 0 0 4 0 20")));

        // The stop button ends playback and takes both dialogs away.
        m_window->raise();
        click(ui()->btnPlayStop);
        QTRY_VERIFY(!m_window->playbackRunning);
        QVERIFY(!m_window->previewSearchDialog && !m_window->smartSearchDialog);
        QTRY_VERIFY(!preview && !smart);
        QVERIFY(boxes.seen.isEmpty());
    }

    void launchersKeepOneDialogAndResume()
    {
        startPlayback();
        m_window->slotDoPreviewSearch();
        QPointer<KYPreviewSearch> preview = m_window->previewSearchDialog;
        QVERIFY(preview && preview->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(speed(), QStringLiteral("||"), kWaitMs);
        // Launched again: the same dialog, shown again when hidden.
        preview->hide();
        m_window->slotDoPreviewSearch();
        QCOMPARE(m_window->previewSearchDialog, preview.data());
        QVERIFY(preview->isVisible());
        m_window->slotDoPreviewSearch();
        QCOMPARE(m_window->previewSearchDialog, preview.data());

        // Asked for the span: the playback site's recorded span, narrowed.
        siteInfo *unit = m_program.site(uuid());
        const uint recEnd = unit->recEnd;
        unit->recEnd = recEnd - 3600;
        emit preview->sigQueryInfo();
        QTRY_COMPARE(preview->form()->recEnd->text(),
                     QDateTime::fromSecsSinceEpoch(recEnd - 3600 - 60, QTimeZone::utc()).toString(g_dateTimeFormat));
        unit->recEnd = recEnd;

        // Closed while paused: forward play at 1x again.
        preview->close();
        QTRY_VERIFY(!preview);
        QVERIFY(!m_window->previewSearchDialog);
        QTRY_COMPARE_WITH_TIMEOUT(speed(), QStringLiteral("1x"), kWaitMs);

        // Closed while fast forward runs: the speed stays.
        m_window->slotDoSmartSearch();
        QPointer<KYSmartSearch> smart = m_window->smartSearchDialog;
        QVERIFY(smart);
        QTRY_COMPARE_WITH_TIMEOUT(speed(), QStringLiteral("||"), kWaitMs);
        ui()->btnPlayFastForward->click();
        QTRY_COMPARE_WITH_TIMEOUT(speed(), QStringLiteral("2x"), kWaitMs);
        smart->close();
        QTRY_VERIFY(!smart);
        QVERIFY(!m_window->smartSearchDialog);
        QTest::qWait(500);
        QCOMPARE(speed(), QStringLiteral("2x"));

        // Stopped: nothing opens, and a late question gets nothing.
        m_window->slotDoPreviewSearch();
        QPointer<KYPreviewSearch> kept = m_window->previewSearchDialog;
        ui()->btnPlayStop->click();
        QTRY_VERIFY(!kept);
        m_window->slotDoPreviewSearch();
        m_window->slotDoSmartSearch();
        QVERIFY(!m_window->previewSearchDialog && !m_window->smartSearchDialog);
        m_window->slotResRecTime();
    }
};

QTEST_MAIN(TestSearchEndToEnd)
#include "tst_searchendtoend.moc"
