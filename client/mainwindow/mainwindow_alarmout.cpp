// The alarm-out dock's buttons, which switch a relay of the selected tile's
// unit through the tile's stream connection, and the pins of the event and
// system views, which keep a log's current row where it is.
#include "client/events/kyeventlogview.h"
#include "client/forms/mainwindowform.h"
#include "client/mainwindow/mainwindow.h"
#include "common/tiles/zarimcanvas.h"
#include "common/tiles/zarimtileoptions.h"

#include <QIcon>
#include <QPushButton>

namespace {

const char kPinnedIcon[] = ":/img/etc/pin-icon.png";
const char kUnpinnedIcon[] = ":/img/etc/unpin-icon.png";

// Flips a pin and shows its state on the button.
void togglePin(bool *pinned, QPushButton *button)
{
    *pinned = !*pinned;
    button->setIcon(QIcon(QLatin1String(*pinned ? kPinnedIcon : kUnpinnedIcon)));
}

} // namespace

void MainWindow::alarmOut(int relay, bool on)
{
    // The relay count and the connection are the unit's business; the
    // request is dropped by a tile without a running view.
    ZarimCanvas *tile = g_selectedCanvas;
    if (!tile || !tile->hasSite())
        return;
    if (on)
        tile->alarmOutOn(relay);
    else
        tile->alarmOutOff(relay);
}

void MainWindow::alarmOutOn1() { alarmOut(0, true); }
void MainWindow::alarmOutOn2() { alarmOut(1, true); }
void MainWindow::alarmOutOn3() { alarmOut(2, true); }
void MainWindow::alarmOutOn4() { alarmOut(3, true); }
void MainWindow::alarmOutOff1() { alarmOut(0, false); }
void MainWindow::alarmOutOff2() { alarmOut(1, false); }
void MainWindow::alarmOutOff3() { alarmOut(2, false); }
void MainWindow::alarmOutOff4() { alarmOut(3, false); }

void MainWindow::setPin()
{
    togglePin(&eventViewPinned, ui->btnPin);
    // The view keeps its current row while pinned.
    if (eventView)
        eventView->pinned = eventViewPinned;
}

void MainWindow::setSPin()
{
    togglePin(&systemViewPinned, ui->btnSPin);
    if (systemView)
        systemView->pinned = systemViewPinned;
}

void MainWindow::connectAlarmOutSignals()
{
    const struct { QPushButton *button; void (MainWindow::*slot)(); } buttons[] = {
        {ui->btnAlarmOutOn1, &MainWindow::alarmOutOn1},   {ui->btnAlarmOutOn2, &MainWindow::alarmOutOn2},
        {ui->btnAlarmOutOn3, &MainWindow::alarmOutOn3},   {ui->btnAlarmOutOn4, &MainWindow::alarmOutOn4},
        {ui->btnAlarmOutOff1, &MainWindow::alarmOutOff1}, {ui->btnAlarmOutOff2, &MainWindow::alarmOutOff2},
        {ui->btnAlarmOutOff3, &MainWindow::alarmOutOff3}, {ui->btnAlarmOutOff4, &MainWindow::alarmOutOff4},
        {ui->btnPin, &MainWindow::setPin},                {ui->btnSPin, &MainWindow::setSPin},
    };
    for (const auto &entry : buttons)
        connect(entry.button, &QPushButton::clicked, this, entry.slot);
}
