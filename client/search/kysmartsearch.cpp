/*
 * Shows one channel's events of a day as a half-hour chart and fetches pictures from a chosen time
 * on. A calendar click queues slotSetSearching, the canvas sends the request, and slotResData
 * keeps the counts and draws them. A chart click goes through requestPictures, and slotResJpeg
 * takes the pictures one by one. Both kinds of request share the cursor and timer of setWaiting.
 * The canvas also shows the live picture and holds the marked motion area, so it must exist before
 * the first request runs.
 */
#include "client/search/kysmartsearch.h"

#include "client/search/chartxy.h"
#include "client/search/kypreviewer.h"
#include "client/search/kysearchpicture.h"
#include "client/search/kysearchspan.h"
#include "client/shell/settingsapplicationname.h"
#include "platform/log/tracelog.h"
#include "common/search/kysearchtimes.h"
#include "common/tiles/zarimcanvas.h"

#include "ui_kysmartsearch.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QTimer>

#include <cstring>

namespace {

// Picture interval of each comboBoxInterval index.
constexpr int kIntervals[] = {3600, 600, 60, 10, 1};
constexpr int kDefaultInterval = 600;
// The index of 600 in kIntervals; it has to move with that table and with the entries of
// comboBoxInterval.
constexpr int kTenMinutesIndex = 1;
constexpr int kQuarterHour = 900;
// Row 48 stands at 23:45, the middle of the last half hour; from it a quarter hour leads to
// midnight.
constexpr int kLastHalfHourRow = 48;
constexpr int kFewCountsLimit = 150;   // up to here a main line per 10 counts
constexpr int kManyCountsLimit = 2000; // up to here a main line per 100 counts
constexpr int kManyCountsLines = 6;
constexpr int kValueSubSteps = 6;
constexpr int kTimeMainLines = 25;     // the hours of the day, both ends
constexpr int kTimeSubSteps = 3;       // a line every half hour
constexpr int kEmptyLines = 2;

struct Category
{
    int column;
    Qt::GlobalColor color;
    const char *header;
};
// initModel sets the headers in this order after "Time", while fillChart writes by column number,
// so the entries must follow the order of the Column values.
constexpr Category kCategories[] = {{KYSmartSearch::ColumnMotion, Qt::green, "Motion"},
                                    {KYSmartSearch::ColumnAlarm, Qt::red, "Alarm"},
                                    {KYSmartSearch::ColumnVideoLoss, Qt::yellow, "Video Loss"},
                                    {KYSmartSearch::ColumnBookmark, Qt::white, "Bookmark"},
                                    {KYSmartSearch::ColumnTextIn, Qt::blue, "Text-In"}};

} // namespace

// siteRecord is dereferenced at once and must not be null. The dialog then works on its own site
// member, so the narrowed bounds and live flags set here are written to that member.
KYSmartSearch::KYSmartSearch(siteInfo *siteRecord, QString dateTimeFormatText, QString dateFormatText,
                             QString timeFormatText, QWidget *parent)
    : QDialog(parent), ui(new Ui_KYSmartSearch), site(siteCopyWithoutNames(*siteRecord))
{
    ui->setupUi(this);
    // Closing also deletes the dialog, so it has to be created with new, and a plain pointer to it
    // must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    model = new QStandardItemModel(this);
    initModel();
    initChart();
    createActions();

    // If the span cannot be narrowed, the bounds stay as received and showEvent judges them.
    uint32_t start = 0, end = 0;
    if (narrowRecordedSpan(site.recStart, site.recEnd, &start, &end)) {
        site.recStart = start;
        site.recEnd = end;
    }
    setWindowTitle(tr("Smart Search - %1").arg(siteText(site.name)));
    dateTimeFormat = dateTimeFormatText;
    // A two-digit hour after two blanks.
    dateTimeFormat.replace(QStringLiteral(" AP h:mm:ss"), QStringLiteral("  AP hh:mm:ss"));
    dateFormat = dateFormatText;
    timeFormat = timeFormatText;

    // Runs before the signals are connected. Filling comboBoxCh changes its index, and
    // slotChangedCh would then use a canvas that does not exist yet.
    initForm();
    slotSetDateTime();
    ui->cal->setSelectedDate(ui->cal->maximumDate());
    ui->cal->setFocus(Qt::OtherFocusReason);
    // setSelectedDate() does not emit clicked(), so the slot is called by hand. It only queues the
    // request, which goes out from the event loop, after the canvas and responseTimer below have
    // been made.
    slotClickedCal(ui->cal->selectedDate());

    queryTimer = new QTimer(this);
    connect(queryTimer, &QTimer::timeout, this, &KYSmartSearch::sigQueryInfo);
    queryTimer->start(kQueryIntervalMs);
    responseTimer = new QTimer(this);
    responseTimer->setSingleShot(true);
    connect(responseTimer, &QTimer::timeout, this, &KYSmartSearch::slotResTimeOut);

    canvas = new ZarimCanvas(nullptr, ui->widgetLive, false);
    canvas->setVideoMode(true);
    placeCanvas(0, 0, ui->widgetLive->width(), ui->widgetLive->height());
    canvas->areaMode = true;
    canvas->gridShown = false;
    initAreaGrid();
    startLive();
    // initForm ticked the box before toggled() was connected, so the state of the grid is brought
    // in line here.
    if (ui->checkBoxMotion->isChecked())
        slotCheckedMotion(true);
    // Zero means that no picture is on the page; the next and previous buttons do nothing then.
    firstTime = lastTime = 0;
    // The tile follows the live widget's size.
    ui->widgetLive->installEventFilter(this);

    connect(ui->pushClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->pushSearch, &QPushButton::clicked, this, &KYSmartSearch::slotSelectedSearching);
    connect(ui->pushPlayback, &QPushButton::clicked, this, &KYSmartSearch::slotPlayback);
    connect(ui->pushBtnNext, &QPushButton::clicked, this, &KYSmartSearch::slotNextSearching);
    connect(ui->pushBtnPrev, &QPushButton::clicked, this, &KYSmartSearch::slotPrevSearching);
    connect(ui->comboBoxCh, &QComboBox::currentIndexChanged, this, &KYSmartSearch::slotChangedCh);
    connect(ui->chart, &ChartXY::sigPointIndex, this, &KYSmartSearch::slotClickedPointX);
    connect(ui->checkBoxMotion, &QCheckBox::toggled, this, &KYSmartSearch::slotCheckedMotion);
    // clicked() comes from the operator and not from setChecked(), while toggled() comes from
    // both. A click on the motion box therefore runs slotCheckedMotion as well as
    // slotClickedEvent.
    for (QCheckBox *box : {ui->checkBoxMotion, ui->checkBoxAlarm, ui->checkBoxVideoLoss, ui->checkBoxBookmark,
                           ui->checkBoxTextIn})
        connect(box, &QCheckBox::clicked, this, &KYSmartSearch::slotClickedEvent);
    connect(ui->cal, &QCalendarWidget::clicked, this, &KYSmartSearch::slotClickedCal);
    connect(canvas, &ZarimCanvas::resizeCanvas, this, &KYSmartSearch::slotResizeCanvas);
    connect(canvas, &ZarimCanvas::sigSmartSearchData, this, &KYSmartSearch::slotResData);
    connect(canvas, &ZarimCanvas::sigSmartSearchJpeg, this, &KYSmartSearch::slotResJpeg);
    connect(ui->view, &KYPreviewer::sigSelectedItem, this, &KYSmartSearch::slotSelectedItem);
}

KYSmartSearch::~KYSmartSearch()
{
    queryTimer->stop();
    // The override cursor belongs to the whole application and would outlive the dialog if a
    // request were still waiting.
    setWaiting(false);
    ui->view->clear();
    // The tile's view thread ends before the dialog's parts go.
    canvas->stopView();
    // The canvas was given the address of site. Members are destroyed before QWidget deletes its
    // children, so leaving the canvas to its parent would let it outlive the record it points to.
    delete canvas;
    canvas = nullptr;
    delete ui;
}

// Sets the size of the motion grid from the site and starts with no cell marked. A size of 0 takes
// the default first, and the upper limits are applied after that, so they hold for the defaults
// too.
void KYSmartSearch::initAreaGrid()
{
    int width = site.motionW, height = site.motionH;
    KY_LOG << "Motion of site info. X:" << width << "Y:" << height;
    if (width == 0) {
        KY_LOG << "Motion x of site info is 0. default x:" << kDefaultGridColumns;
        width = kDefaultGridColumns;
    }
    if (height == 0) {
        KY_LOG << "Motion y of site info is 0. default y:" << kDefaultGridRows;
        height = kDefaultGridRows;
    }
    canvas->gridColumns = std::min(width, kMaxGridColumns);
    canvas->gridRows = std::min(height, kMaxGridRows);
    std::memset(canvas->gridCells, 0, sizeof canvas->gridCells);
}

// Search and Playback share their slots with the buttons, while Save and Print are offered through
// the menu. slotResJpeg hands this menu to each thumbnail, so it must be made before the first
// picture arrives.
void KYSmartSearch::createActions()
{
    actSearch = new QAction(QIcon(QStringLiteral(":/img/22X22_penel toolbar/22X22_find.png")), tr("Search"), this);
    actPlayback = new QAction(QIcon(QStringLiteral(":/img/menu_toolbar/playback remote.png")), tr("Playback"), this);
    actSave = new QAction(QIcon(QStringLiteral(":/img/menu_toolbar/menu_save screen.png")), tr("Save"), this);
    actPrint = new QAction(QIcon(QStringLiteral(":/img/menu_toolbar/print screen image.png")), tr("Print"), this);
    connect(actSearch, &QAction::triggered, this, &KYSmartSearch::slotSelectedSearching);
    connect(actPlayback, &QAction::triggered, this, &KYSmartSearch::slotPlayback);
    connect(actSave, &QAction::triggered, this, &KYSmartSearch::slotSaveJpeg);
    connect(actPrint, &QAction::triggered, this, &KYSmartSearch::slotPrintJpeg);
    menu = new QMenu(this);
    menu->addActions({actSearch, actPlayback, actSave, actPrint});
}

void KYSmartSearch::initForm()
{
    // A camera count out of range is cut to 0 up to KY_MAX_CHANNELS. Without cameras the box stays
    // empty with index -1, which channelIndex turns into 0.
    const int cameras = std::clamp(site.camera, 0, KY_MAX_CHANNELS);
    for (int i = 1; i <= cameras; ++i)
        ui->comboBoxCh->addItem(QStringLiteral("CH%1").arg(i));
    ui->comboBoxCh->setCurrentIndex(cameras > 0 ? 0 : -1);
    // slotSelectedItem enables both buttons once a thumbnail is chosen, and clearPage disables
    // them again.
    ui->pushSearch->setEnabled(false);
    ui->pushPlayback->setEnabled(false);
    ui->checkBoxMotion->setChecked(true);
    ui->checkBoxAlarm->setChecked(true);
    ui->checkBoxVideoLoss->setChecked(true);
    ui->checkBoxBookmark->setChecked(false);
    ui->checkBoxTextIn->setChecked(false);
    // Program-wide from now on: every thumbnail grid uses it.
    ui->view->setGridGeometry(198, 135, 1000, 0, 12, 41, 58);
    clearSelectedTime();
}

void KYSmartSearch::clearSelectedTime()
{
    ui->labelSelectedFromTime->setText(QString());
    ui->labelSelectedInTime->setText(QString());
    ui->labelSelectedToTime->setText(QString());
}

// Needed again after each model->clear(), which drops the rows, columns and headers along with the
// values.
void KYSmartSearch::initModel()
{
    model->setRowCount(kChartRows);
    model->setColumnCount(kChartColumns);
    QStringList headers{tr("Time")};
    for (const Category &c : kCategories)
        headers << tr(c.header);
    model->setHorizontalHeaderLabels(headers);
}

void KYSmartSearch::initChart()
{
    ChartXY *chart = ui->chart;
    chart->setModel(model);
    ChartXYBorder *border = chart->getSetting()->getBorder();
    border->setTop(3);
    border->setRight(8);
    border->setBottom(26);
    border->setLeft(42);
    border->setColor(QColor(255, 255, 255, 255));
    ChartXYGrid *grid = chart->getSetting()->getGrid();
    grid->getTickX().setTickCount(kTimeMainLines);
    grid->getTickX().setSubTickCount(kTimeSubSteps);
    // Without counts the value axis has no scale of its own; setChart replaces these numbers when
    // counts are drawn.
    grid->getTickY().setTickCount(kEmptyLines);
    grid->getTickY().setSubTickCount(kEmptyLines);
    QLinearGradient background(0, 0, 0, 1);
    // Makes the gradient's coordinates run from 0 to 1 over the filled area, so the shading
    // stretches with the chart. Without it the gradient would be one pixel high.
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, Qt::white);
    background.setColorAt(0.5, QColor(204, 204, 255));
    background.setColorAt(1, Qt::white);
    grid->setBackground(QBrush(background));
    grid->setGridColor(QColor(0, 0, 0, 255));
    grid->setAxisColor(QColor(0, 0, 0, 255));
    chart->getSetting()->getScale()->setAutoLimit(true);
    chart->getSetting()->getScale()->setNiceScale(true);
    chart->updateChart();
}

void KYSmartSearch::slotSetDateTime()
{
    const QDateTime from = recordedBound(site.recStart);
    const QDateTime to = recordedBound(site.recEnd);
    ui->labelRecStart->setText(from.toString(dateTimeFormat));
    ui->labelRecEnd->setText(to.toString(dateTimeFormat));
    ui->cal->setDateRange(from.date(), to.date());
}

// A span that narrowRecordedSpan refuses is dropped and the earlier bounds stay in force.
void KYSmartSearch::setRecTime(uint recStart, uint recEnd)
{
    uint32_t start = 0, end = 0;
    if (!narrowRecordedSpan(recStart, recEnd, &start, &end))
        return;
    site.recStart = start;
    site.recEnd = end;
    // The bounds are new at once, but the labels and the calendar range follow from the event
    // loop. With this as the context object, the call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, this, &KYSmartSearch::slotSetDateTime);
}

// The base class goes first. An unusable span closes the dialog after the operator has answered
// the message, and closing deletes it.
void KYSmartSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!KYSearchSpan::usable(this, site))
        close();
}

// ---- The live tile ----------------------------------------------------------------

int KYSmartSearch::channelIndex() const
{
    // An empty box has index -1, which would make the bit shift in startLive undefined; it counts
    // as channel 0.
    return std::max(0, ui->comboBoxCh->currentIndex());
}

void KYSmartSearch::placeCanvas(int x, int y, int width, int height)
{
    // A QRect made from two points includes both corners, hence the -1. Without it
    // slotResizeCanvas, which feeds the cell's size back in, would enlarge the cell by a pixel on
    // each call.
    canvas->cellRect = QRect(QPoint(x, y), QPoint(x + width - 1, y + height - 1));
    // One pixel stays free on each side. For a 642 x 302 cell and a widthPerHeight of 1.5, w is
    // 640 and h is 300; the picture becomes 450 wide and x moves by (640 - 450) / 2 = 95. With
    // both ratios at 0 the picture fills the cell.
    int w = width - 2, h = height - 2;
    const double a = canvas->widthPerHeight, b = canvas->heightPerWidth;
    // Keeps the picture's shape, centred in the cell.
    if (a > 0 && int(a * h) < w) {
        x += (w - int(a * h)) / 2;
        w = int(a * h);
    } else if (b > 0 && int(b * w) < h) {
        y += (h - int(b * w)) / 2;
        h = int(b * w);
    }
    // A cell less than 2 pixels wide or high would give a negative size.
    canvas->resize(std::max(w, 0), std::max(h, 0));
    canvas->move(x + 1, y + 1);
}

void KYSmartSearch::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeCanvas(0, 0, ui->widgetLive->width(), ui->widgetLive->height());
}

// A layout can resize widgetLive without the dialog changing its size, which resizeEvent would
// miss. The event is only watched and still reaches the widget.
bool KYSmartSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->widgetLive && event->type() == QEvent::Resize && canvas)
        placeCanvas(0, 0, ui->widgetLive->width(), ui->widgetLive->height());
    return QDialog::eventFilter(watched, event);
}

// Places the tile again in the cell it already has, so that the canvas's present ratios take
// effect.
void KYSmartSearch::slotResizeCanvas()
{
    const QRect cell = canvas->cellRect;
    placeCanvas(cell.x(), cell.y(), cell.width(), cell.height());
}

// Status, mask and curChannel are set before startView, so the view starts with them in place.
// stopLive later relies on curChannel to find the bit set here.
void KYSmartSearch::startLive()
{
    const int c = channelIndex();
    site.status |= KY_SITE_STATUS_LIVE;
    // Channel 3 sets bit 3, the value 8. The 64-bit one is needed because shifting a plain int by
    // 32 or more is undefined.
    if (c < KY_MAX_CHANNELS)
        site.liveMask |= uint64_t(1) << c;
    canvas->setPriStream();
    site.curChannel = c;
    canvas->setSite(&site, c);
    canvas->startView();
}

// Clears the bit of site.curChannel and not that of the box: when slotChangedCh calls this, the
// box already shows the new channel.
void KYSmartSearch::stopLive()
{
    canvas->stopView();
    if (site.curChannel >= 0 && site.curChannel < KY_MAX_CHANNELS)
        site.liveMask &= ~(uint64_t(1) << site.curChannel);
    site.status &= ~KY_SITE_STATUS_LIVE;
}

void KYSmartSearch::slotChangedCh(int)
{
    stopLive();
    startLive();
    clearSelectedTime();
    std::memset(canvas->gridCells, 0, sizeof canvas->gridCells);
    canvas->update();
    // Also empties the time column, so a chart click before the new counts arrive finds no valid
    // time in row 0 and asks for nothing.
    fillChart(true);
    ui->cal->setFocus(Qt::OtherFocusReason);
    // Not a day: the counts of the selected day are asked for again.
    requestedDay = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    QMetaObject::invokeMethod(this, &KYSmartSearch::slotSetSearching, Qt::QueuedConnection);
}

// The marked area is dropped in both directions, so ticking the box again starts with an empty
// area to be marked anew.
void KYSmartSearch::slotCheckedMotion(bool on)
{
    canvas->gridShown = on;
    std::memset(canvas->gridCells, 0, sizeof canvas->gridCells);
    canvas->update();
}

// ---- Waiting for the unit ------------------------------------------------------------

void KYSmartSearch::setWaiting(bool on)
{
    // Qt stacks override cursors, and each one set needs its own restore. m_waitCursor keeps it to
    // one however many requests follow each other, while start() gives each new request the full
    // waiting time.
    if (on) {
        if (!m_waitCursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
        responseTimer->start(m_responseWaitMs);
        return;
    }
    // Turning off when nothing waits does no harm, which slotResJpeg needs, as it does so for each
    // picture.
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
    m_waitCursor = false;
    if (responseTimer->isActive())
        responseTimer->stop();
}

void KYSmartSearch::slotResTimeOut()
{
    // Comes first, or the message box would stand under the wait cursor until it is answered.
    setWaiting(false);
    QMessageBox::information(this, tr("Network"), tr("No response from \"%1\"").arg(siteText(site.name)));
}

// ---- Day counts ------------------------------------------------------------------------

void KYSmartSearch::slotClickedCal(const QDate &date)
{
    // The day daylight saving ends has one hour twice, and the box says which of them is meant. On
    // other days it is unticked as well as hidden, because the day and chart requests read its
    // state without asking whether it is visible.
    if (isDstEndDay(site, date)) {
        ui->ckBoxDST->show();
        ui->ckBoxDST->setChecked(true);
    } else {
        ui->ckBoxDST->hide();
        ui->ckBoxDST->setChecked(false);
    }
    // Queued, so the calendar finishes with the click first. If several calls are queued for one
    // day, the first sends the request and the others end at the test in slotSetSearching.
    QMetaObject::invokeMethod(this, &KYSmartSearch::slotSetSearching, Qt::QueuedConnection);
}

void KYSmartSearch::slotSetSearching()
{
    ui->cal->setFocus(Qt::OtherFocusReason);
    const QDateTime from = unitDateTime(ui->cal->selectedDate(), QTime(0, 0));
    const QDateTime to = from.addDays(1);
    // The same day is not asked for twice. slotChangedCh gets past this test by setting
    // requestedDay to the start of 1970.
    if (requestedDay.isValid() && requestedDay == from) {
        KY_LOG << "Request same date";
        return;
    }
    requestedDay = from;
    ui->view->clear();
    setWaiting(true);
    canvas->requestSmartSearchData(channelIndex(), int(unitSeconds(from)), int(unitSeconds(to)), kHalfHour,
                                   ui->ckBoxDST->isChecked());
}

// Each text keeps its place, because the position tells the half hour: "3", "x", "5" gives 3, 0,
// 5.
static QList<int> countsOf(const QStringList &texts)
{
    QList<int> counts;
    counts.reserve(texts.size());
    for (const QString &text : texts)
        counts.append(text.toInt()); // not a number: 0
    return counts;
}

void KYSmartSearch::slotResData(int channel, int dayStart, int interval, const QStringList &motion,
                                const QStringList &alarm, const QStringList &videoLoss, const QStringList &bookmark,
                                const QStringList &textIn)
{
    KY_LOG << "Response Data." << channel << unitDateTime(uint32_t(dayStart)) << interval;
    setWaiting(false);
    ui->cal->setFocus(Qt::OtherFocusReason);
    if (channel != ui->comboBoxCh->currentIndex())
        KY_WARN << "Wrong channel:" << ui->comboBoxCh->currentIndex() << "Res ch:" << channel;
    const uint32_t expected = unitSeconds(unitDateTime(ui->cal->selectedDate(), QTime(0, 0)));
    if (uint32_t(dayStart) != expected)
        KY_WARN << "Wrong date time:" << expected << "Res dt:" << uint32_t(dayStart);
    if (interval != kHalfHour)
        KY_WARN << "Wrong interval:" << kHalfHour << "Res interval:" << interval;
    fillChart(true);
    // All five lists are replaced together, ticked or not, so slotClickedEvent can later draw
    // another choice of kinds without a new request.
    motionCounts = countsOf(motion);
    alarmCounts = countsOf(alarm);
    videoLossCounts = countsOf(videoLoss);
    bookmarkCounts = countsOf(bookmark);
    textInCounts = countsOf(textIn);
    fillChart(false);
}

void KYSmartSearch::slotClickedEvent()
{
    ui->cal->setFocus(Qt::OtherFocusReason);
    // The kept counts are drawn only while the selected day is the one last asked for.
    if (requestedDay.isValid() && requestedDay.date() == ui->cal->selectedDate()) {
        // fillChart(false) skips the unticked kinds, so without clearing first a kind just
        // unticked would keep its old values in the model.
        fillChart(true);
        fillChart(false);
    }
}

bool KYSmartSearch::isTicked(int column) const
{
    switch (column) {
    case ColumnMotion: return ui->checkBoxMotion->isChecked();
    case ColumnAlarm: return ui->checkBoxAlarm->isChecked();
    case ColumnVideoLoss: return ui->checkBoxVideoLoss->isChecked();
    case ColumnBookmark: return ui->checkBoxBookmark->isChecked();
    case ColumnTextIn: return ui->checkBoxTextIn->isChecked();
    default: return false;
    }
}

// With clear set it only empties the model and the labels; otherwise it writes the kept counts of
// the ticked kinds. Both ways end in setChart, which fits the value axis to maxValue.
void KYSmartSearch::fillChart(bool clear)
{
    // Today's hours as the chart's times, in UTC so that every day has 24
    // even hours (a daylight-saving change on the PC never shifts the labels).
    QDateTime t = unitDateTime(QDate::currentDate(), QTime(0, 0));
    maxValue = 0;
    if (clear) {
        model->clear();
        initModel();
        clearSelectedTime();
    } else {
        // Indexed by column number, so the order must match the Column values; the null entry
        // stands for the time column and is not read.
        const QList<int> *counts[] = {nullptr, &motionCounts, &alarmCounts, &videoLossCounts, &bookmarkCounts,
                                      &textInCounts};
        for (int r = 0; r < kChartRows; ++r) {
            model->setData(model->index(r, ColumnTime), t, Qt::EditRole);
            // The points stand in the middle of their half hours: row 0 is 0:00, row 1 is 0:15,
            // row 2 is 0:45 and row 48 is 23:45, and a last quarter hour leads to 24:00.
            t = t.addSecs(r == 0 || r >= kLastHalfHourRow ? kQuarterHour : kHalfHour);
            for (const Category &c : kCategories) {
                if (!isTicked(c.column))
                    continue;
                const bool edge = r == 0 || r == kChartRows - 1;
                // The two edge rows have no count and hold 0, so the curves start and end at zero.
                // Row r shows entry r - 1, and an entry missing from a short list counts as 0.
                const int v = edge ? 0 : counts[c.column]->value(r - 1, 0);
                model->setData(model->index(r, c.column), v, Qt::EditRole);
                model->setData(model->index(r, c.column), QColor(c.color), Qt::DecorationRole);
                maxValue = std::max(maxValue, v);
            }
        }
    }
    setChart(clear);
}

void KYSmartSearch::setChart(bool empty)
{
    ChartXYGridTick &ticks = ui->chart->getSetting()->getGrid()->getTickY();
    if (empty) {
        ticks.setTickCount(kEmptyLines);
        ticks.setSubTickCount(kEmptyLines);
    } else {
        KY_LOG << "MAX Value:" << maxValue;
        const int m = maxValue;
        // The spacing grows with the maximum to keep the lines apart: 0 gives 2 lines, 37 gives 3
        // + 2 = 5, 850 gives 8 + 1 = 9, and 2500 gives the fixed 6.
        const int lines = m <= kFewCountsLimit ? m / 10 + 2 : m <= kManyCountsLimit ? m / 100 + 1 : kManyCountsLines;
        ticks.setTickCount(unsigned(std::max(lines, 0)));
        ticks.setSubTickCount(kValueSubSteps);
    }
    ui->chart->updateChart();
}

// ---- Pictures ------------------------------------------------------------------------------

int KYSmartSearch::intervalSeconds() const
{
    const int index = ui->comboBoxInterval->currentIndex();
    // No choice (-1) or an index past the table falls back to 600 seconds.
    return index >= 0 && index < int(std::size(kIntervals)) ? kIntervals[index] : kDefaultInterval;
}

// Shared by the chart click, Search, Next and Previous; direction is 0 for the page before from
// and 1 otherwise. Both refusals return before clearPage, so the pictures on show stay when
// nothing is asked for.
void KYSmartSearch::requestPictures(const QDateTime &from, bool dst, int direction)
{
    int mask = (ui->checkBoxAlarm->isChecked() ? MaskAlarm : 0) |
               (ui->checkBoxVideoLoss->isChecked() ? MaskVideoLoss : 0) |
               (ui->checkBoxBookmark->isChecked() ? MaskBookmark : 0) |
               (ui->checkBoxTextIn->isChecked() ? MaskTextIn : 0);
    if (ui->checkBoxMotion->isChecked()) {
        // Motion counts only with an area marked. Ticked without one, it is left out while other
        // kinds are searched, and only when it is the sole kind is the operator told to mark an
        // area.
        if (canvas->hasSearchArea()) {
            mask |= MaskMotion;
        } else if (mask == 0) {
            QMessageBox::information(this, tr("Motion"), tr("Check motion area."));
            return;
        }
    } else if (mask == 0) {
        QMessageBox::information(this, tr("Event"), tr("Check event."));
        return;
    }
    // Clears firstTime and lastTime, from which Next and Previous work out their start. Their
    // values were already copied into from and dst, so the request keeps them.
    clearPage();
    setWaiting(true);
    canvas->requestSmartSearchJpeg(channelIndex(), int(unitSeconds(from)), intervalSeconds(), kPicturesPerPage, mask,
                                   dst, direction != 0);
}

void KYSmartSearch::clearPage()
{
    ui->view->clear();
    ui->pushSearch->setEnabled(false);
    ui->pushPlayback->setEnabled(false);
    firstTime = lastTime = 0;
    firstDst = lastDst = false;
    m_pagePictures = 0;
    // With 0 here, a picture numbered 1 is not taken for the start of yet another answer.
    m_lastIndex = 0;
}

void KYSmartSearch::slotClickedPointX(int point)
{
    ui->cal->setFocus(Qt::OtherFocusReason);
    // Point 0 is the opening edge row, which has no half hour, and a chart without a time in row 0
    // has no counts yet.
    if (point <= 0 || !model->data(model->index(0, ColumnTime)).isValid())
        return;
    // Undoes the row numbering of fillChart: point 19 gives 18 half hours, so 9:00 to 9:30. For
    // point 48 the end wraps round to 0:00.
    const QTime start = QTime(0, 0).addSecs((point - 1) * kHalfHour);
    const QTime end = start.addSecs(kHalfHour);
    KY_LOG << "Point Time:" << start << "~" << end;
    QString format = timeFormat;
    format.remove(QStringLiteral(":ss"));
    ui->labelSelectedFromTime->setText(start.toString(format));
    ui->labelSelectedInTime->setText(QStringLiteral("~"));
    ui->labelSelectedToTime->setText(end.toString(format));
    // Must come before requestPictures, which reads the interval from this box. It replaces the
    // operator's own choice on each chart click.
    ui->comboBoxInterval->setCurrentIndex(kTenMinutesIndex);
    requestPictures(unitDateTime(ui->cal->selectedDate(), start), ui->ckBoxDST->isChecked(), 1);
}

void KYSmartSearch::slotSelectedSearching()
{
    // The chosen picture's time as a value: any date format works.
    const QDateTime chosen = ui->view->selectedTime();
    if (!chosen.isValid())
        return;
    // Starts one interval after the chosen picture, so that it is not the first one found again:
    // 10:00:00 with an interval of 600 asks from 10:10:00.
    requestPictures(chosen.addSecs(intervalSeconds()), ui->view->selectedDst(), 1);
}

void KYSmartSearch::slotNextSearching()
{
    if (lastTime == 0)
        return;
    // Goes on one interval after the last picture of the page, with the daylight-saving flag that
    // came with it.
    requestPictures(unitDateTime(lastTime + uint(intervalSeconds())), lastDst, 1);
}

void KYSmartSearch::slotPrevSearching()
{
    if (firstTime == 0)
        return;
    // The first picture's own time is passed, with no interval taken off; the direction of 0 asks
    // for what lies before it.
    requestPictures(unitDateTime(firstTime), firstDst, 0);
}

void KYSmartSearch::slotResJpeg(int word0, int found, int index, int time, char dst, int size,
                                const QByteArray &jpeg)
{
    // Times travel as int and are read back unsigned, so one above 2147483647 keeps its value.
    const uint32_t when = uint32_t(time);
    KY_LOG << "Response Jpeg." << word0 << found << index << unitDateTime(when) << size;
    setWaiting(false);
    ui->cal->setFocus(Qt::OtherFocusReason);
    // The unit answers requests in order and numbers each answer's pictures
    // from 1, but the answer to a request the operator has since replaced can
    // still be arriving. A picture numbered no higher than the last one shown
    // (or an answer of nothing found) begins a newer answer, and the page
    // starts over with it, so what stays is the newest answer alone.
    if (found == 0 || index <= m_lastIndex)
        clearPage();
    if (found == 0) {
        QMessageBox::information(this, tr("Search"), tr("Not found relevant image"));
        return;
    }
    // Noted before the page limit is tested, so a dropped picture counts as received too.
    m_lastIndex = index;
    // A page holds the pictures asked for; more from the unit are not shown.
    if (m_pagePictures >= kPicturesPerPage) {
        KY_WARN << "More pictures than asked for; dropped:" << unitDateTime(when);
        return;
    }
    ++m_pagePictures;
    const QDateTime t = unitDateTime(when);
    ui->view->addItem(jpeg, t, t.toString(dateTimeFormat), false, menu, dst == 1, false);
    // True for the first picture after clearPage. Later ones move only lastTime and lastDst, so
    // Previous starts from the top of the page and Next from its end.
    if (firstTime == 0 && !firstDst) {
        firstTime = when;
        firstDst = dst != 0;
        if (index != 1)
            KY_LOG << "Not found index(1)" << index;
    }
    lastTime = when;
    lastDst = dst != 0;
}

// The text passed in is not needed: the search and playback slots read the time from the view
// itself.
void KYSmartSearch::slotSelectedItem(const QString &)
{
    ui->pushSearch->setEnabled(true);
    ui->pushPlayback->setEnabled(true);
    ui->cal->setFocus(Qt::OtherFocusReason);
}

void KYSmartSearch::slotPlayback()
{
    ui->cal->setFocus(Qt::OtherFocusReason);
    const QDateTime t = ui->view->selectedTime();
    if (!t.isValid()) {
        KY_LOG << "Not found date & time";
        return;
    }
    // The channel goes out as the box index, counted from 0. The flag and the offset go along
    // because the clock time alone does not tell the two passes of a repeated hour apart.
    emit sigSetPlayback(ui->comboBoxCh->currentIndex(), t, ui->view->selectedDst(), dstPlaybackOffset(site, t));
}

void KYSmartSearch::slotSaveJpeg()
{
    // Saving and printing take the channel as the operator sees it, counted from 1, hence the + 1.
    KYSearchPicture::save(this, *ui->view, siteText(site.name), ui->comboBoxCh->currentIndex() + 1);
}

void KYSmartSearch::slotPrintJpeg()
{
    KYSearchPicture::print(this, *ui->view, siteText(site.name), ui->comboBoxCh->currentIndex() + 1);
}
